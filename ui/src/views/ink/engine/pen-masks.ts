// A pen stroke's mask is in the page only while it reveals or erases the stroke, or when it cuts
// the stroke's halo. Until its reveal starts the stroke's paths are hidden by a class; once the
// reveal has ended they are unmasked.
import { HIDDEN_INK_CLASS } from "./motion-style";

interface PenMask { mask: Element | null; makeMask: () => Element; inked: Element[]; masked: boolean; kept: boolean }

export class PenMasks {
  readonly #byReveal = new WeakMap<Element, PenMask>();
  readonly #inked = new WeakSet<Element>();

  // `insert` puts a mask into the card's defs.
  constructor(private readonly insert: (mask: Element) => void) {}

  // The stroke whose reveal path is `reveal` (inside the mask `makeMask` makes the first time it is
  // needed) paints `inked`; a waiting one is hidden, and a kept one is never unmasked.
  add(reveal: Element, makeMask: () => Element, inked: Element[], { waiting, kept }: { waiting: boolean; kept: boolean }) {
    this.#byReveal.set(reveal, { mask: null, makeMask, inked, masked: false, kept });
    for (const e of inked) {
      this.#inked.add(e);
      if (waiting) e.setAttribute("class", HIDDEN_INK_CLASS);
    }
  }

  // Whether e is a stroke's own path, which its mask reveals and erases.
  inks(e: Element): boolean {
    return this.#inked.has(e);
  }

  // The stroke shows through its mask, which its reveal path's dash offset draws.
  mask(reveal: Element) {
    const pen = this.#byReveal.get(reveal);
    if (!pen || pen.masked) return;
    pen.masked = true;
    const mask = (pen.mask ??= pen.makeMask());
    this.insert(mask);
    const ref = `url(#${mask.getAttribute("id")})`;
    for (const e of pen.inked) {
      e.setAttribute("mask", ref);
      e.removeAttribute("class");
    }
  }

  // The stroke keeps its mask from now on, for its reveal run backwards.
  erase(reveal: Element) {
    this.mask(reveal);
    const pen = this.#byReveal.get(reveal);
    if (pen) pen.kept = true;
  }

  // The stroke shows whole, without its mask unless its mask is kept.
  unmask(reveal: Element) {
    const pen = this.#byReveal.get(reveal);
    if (!pen) return;
    if (pen.kept) {
      this.mask(reveal);
      return;
    }
    pen.masked = false;
    pen.mask?.remove();
    for (const e of pen.inked) {
      e.removeAttribute("mask");
      e.removeAttribute("class");
    }
  }
}
