// Drawn elements get their animation when its start comes, not when they are drawn: until then
// each shows its animation's first keyframe through the shared rule of its waiting class, so the
// style of a draw resolves no animations. One timer starts what is due within LEAD seconds, each
// with the delay left until its start, and sleeps while nothing waits.
import { fixed2 } from "./geometry";
import { waitingClass } from "./motion-style";

const LEAD = 0.25;

interface Planned { style: string; name: string; dur: number; timing: string; delay: number; start: number }

export class WaitingMotions {
  readonly #planned = new Map<Element, Planned>();
  // Planned in the pass now painting: their delays count from when the pass ends.
  #unstamped: Planned[] = [];
  #timer: ReturnType<typeof setTimeout> | null = null;
  #wakeAt = Infinity;

  constructor(private readonly now: () => number) {}

  // Element e runs animation `name` for `dur` seconds once `delay` seconds have passed from the
  // end of the pass drawing it; `style` is the rest of its inline style.
  plan(e: Element, name: string, dur: number, timing: string, delay: number, style = "") {
    const p: Planned = { style, name, dur: Number(fixed2(dur)), timing, delay: Number(fixed2(delay)), start: NaN };
    this.#planned.set(e, p);
    this.#unstamped.push(p);
    e.setAttribute("class", waitingClass(name));
    if (style) e.setAttribute("style", style);
  }

  // The pass has put its elements into the page: their starts are known now.
  stamp() {
    const t = this.now();
    for (const p of this.#unstamped) p.start = t + p.delay;
    this.#unstamped = [];
    this.#arm();
  }

  // The animation e runs, or will run from its start (its delay counted from the pass drawing it).
  animationOf(e: Element): string {
    const p = this.#planned.get(e);
    if (!p) return (e as SVGElement).style?.animation ?? "";
    return `${p.name} ${fixed2(p.dur)}s ${p.timing} ${fixed2(p.delay)}s both`;
  }

  // Shows e as it is at once, without the animation it has or was to get.
  stop(e: Element) {
    if (this.#planned.delete(e)) e.removeAttribute("class");
    (e as SVGElement).style.animation = "none";
  }

  #arm() {
    let next = Infinity;
    for (const p of this.#planned.values()) if (p.start < next) next = p.start;
    if (next === Infinity) return;
    const at = next - LEAD;
    if (this.#timer !== null && this.#wakeAt <= at) return;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#wakeAt = at;
    this.#timer = setTimeout(() => this.#run(), Math.max(0, (at - this.now()) * 1000));
  }

  #run() {
    this.#timer = null;
    this.#wakeAt = Infinity;
    const t = this.now();
    for (const [e, p] of this.#planned) {
      if (!(p.start <= t + LEAD)) continue;
      this.#planned.delete(e);
      e.removeAttribute("class");
      e.setAttribute("style", `${p.style}animation:${p.name} ${fixed2(p.dur)}s ${p.timing} ${fixed2(p.start - t)}s both`);
    }
    this.#arm();
  }
}
