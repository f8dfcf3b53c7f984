// Written words on the card surface: faces, floors, wrapping, fitting, the card-coloured halo and
// moving short labels off other words and shapes.
import { capsText, charCount, faceOf, FONT, lineHeightOf, MIN_TEXT, MIN_UI_TEXT_POINTS, unitPoints, type Mark } from "./marks";
import { knockoutFor, type MarkGround } from "./contrast";
import type { SurfaceContext } from "./surface";
import { TextBoxes } from "./text-boxes";
import { shapeBox } from "./shape-boxes";
import { WAITING_SELECTOR } from "./motion-style";

export interface Rect { x: number; y: number; width: number; height: number }

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
// The shapes words keep off, halos left out.
const SHAPES = ["path", "circle", "ellipse", "rect", "line", "polyline", "polygon"].map((tag) => `${tag}:not([data-halo="1"])`).join(", ");
const DIRECTIONS: [number, number][] = [[0, 1], [0, -1], [1, 0], [-1, 0], [1, 1], [-1, 1], [1, -1], [-1, -1]];

// The [k, tx, ty] of an element's wrapper group, when an edit gave it one; a layer is never one.
function wrapperOf(e: Element, layers: Element[]): [number, number, number] | null {
  const parent = e.parentElement;
  if (!parent || layers.includes(parent)) return null;
  const t = parent.getAttribute("data-wrap");
  if (!t) return null;
  const v = t.split(" ").map(Number);
  return v.length === 3 && v.every(Number.isFinite) ? [v[0], v[1], v[2]] : null;
}

// Words painted in a pass, fitted and placed when the pass next measures, with where their
// warnings go.
interface Waiting { e: Element; settle: () => string[]; warnAt: number }

// Words' extent across and the middle band of their letters: a text box carries its whole line
// height, so only the middle bands of two lines tell whether they meet.
interface Band { x0: number; x1: number; m0: number; m1: number }
const middleBand = (r: Rect): Band => ({ x0: r.x, x1: r.x + r.width, m0: r.y + 0.2 * r.height, m1: r.y + 0.8 * r.height });

// An element's box and the order it was made in.
interface Boxed { e: Element; seq: number; box: Rect }

// What waiting words are placed among: the words' boxes, kept up as each is placed, and the
// shapes', which placing words never changes.
interface Scene { words: Boxed[]; shapes: Boxed[] | null }

export class Words {
  // Own boxes measured during one painting pass. Within a pass nothing changes an element's own
  // geometry but the writes that forget it, so each element is measured once, not once a look.
  #boxes: Map<Element, Rect | null> | null = null;
  // Words waiting for their size and place, so that a pass lays out once for all of them: where
  // words go depends only on what was painted before them, and painting on no words' place.
  #waiting: Waiting[] = [];
  #scene: Scene | null = null;

  readonly #layers: Element[];
  readonly #texts: TextBoxes;

  constructor(private readonly s: SurfaceContext) {
    this.#layers = [s.wordsLayer, s.main, s.under];
    this.#texts = new TextBoxes(s.doc, s.probe);
  }

  // Runs f as one painting pass: boxes measured in it are kept until it returns.
  pass<T>(f: () => T): T {
    if (this.#boxes) return f();
    this.#boxes = new Map();
    try {
      return f();
    } finally {
      try {
        this.placeWaiting();
      } finally {
        this.#boxes = null;
      }
    }
  }

  // Fits and places the waiting words in the order they were painted, each among what came
  // before it, their warnings where painting them would have given them; then the page takes in
  // what the pass holds. Boxes worked out from attributes need no page, so what is held goes in
  // only once they are placed (or when a box must be laid out): the page then works out the
  // style of the pass's elements once, not once for a font's sample and again for what placing
  // them changed.
  placeWaiting() {
    const waiting = this.#waiting;
    if (waiting.length) {
      this.#waiting = [];
      const words = this.#wordsNow();
      const byElement = new Map(words.map((w) => [w.e, w]));
      this.#scene = { words, shapes: null };
      try {
        let added = 0;
        for (const w of waiting) {
          for (const note of w.settle()) this.s.warnAt(w.warnAt + added++, note);
          const entry = byElement.get(w.e);
          const box = entry && this.#box(w.e);
          if (entry && box) entry.box = box;
        }
      } finally {
        this.#scene = null;
      }
    }
    this.s.flush();
  }

  // Drops the kept box of an element whose geometry was just written.
  forget(e: Element) {
    this.#boxes?.delete(e);
  }

  #ownBox(e: Element): Rect | null {
    const kept = this.#boxes?.get(e);
    if (kept !== undefined) return kept;
    const b = (e.localName === "text" ? this.#texts.box(e) : this.s.pathBox(e) ?? shapeBox(e)) ?? this.#laidOutBox(e);
    this.#boxes?.set(e, b);
    return b;
  }

  // The box the page lays e out in; what waits for its animation is not displayed, so it is laid
  // out as a copy in the probe.
  #laidOutBox(e: Element): Rect | null {
    this.s.flush();
    const copy = e.closest(WAITING_SELECTOR) ? (e.cloneNode(true) as Element) : null;
    if (copy) {
      copy.removeAttribute("class");
      for (const inner of Array.from(copy.querySelectorAll(WAITING_SELECTOR))) inner.removeAttribute("class");
      this.s.probe.appendChild(copy);
    }
    try {
      const { x, y, width, height } = ((copy ?? e) as SVGGraphicsElement).getBBox();
      return { x, y, width, height };
    } catch {
      return null;
    } finally {
      copy?.remove();
    }
  }

  // The element's box with its nudge and wrapper transform, once the waiting labels are placed;
  // null when it cannot be measured.
  measure(e: Element): Rect | null {
    this.placeWaiting();
    return this.#box(e);
  }

  #box(e: Element): Rect | null {
    const b = this.#ownBox(e);
    if (!b) return null;
    const nudge = this.s.metas.get(e)?.nudge ?? [0, 0];
    let r: Rect = { x: b.x + nudge[0], y: b.y + nudge[1], width: b.width, height: b.height };
    const xf = wrapperOf(e, this.#layers);
    if (xf) r = { x: xf[0] * r.x + xf[1], y: xf[0] * r.y + xf[2], width: xf[0] * r.width, height: xf[0] * r.height };
    return r;
  }

  paint(m: Mark, i: number, colour: string, place: MarkGround): number {
    const { s } = this;
    const style = typeof m.style === "string" && m.style in FONT ? m.style : "hand";
    const face = faceOf(style, false);
    const id = m.id != null ? String(m.id) : String(i);
    let size = finite(m.size) ? m.size : face.size;
    const floor = style === "ui" ? MIN_UI_TEXT_POINTS / unitPoints((globalThis as Record<string, unknown>).__canvasUnitPoints) : MIN_TEXT;
    if (size < floor) {
      s.warn(`${id}: text size ${size} is too small to read, used ${Math.round(floor)}`);
      size = floor;
    }
    const raw = String(m.text ?? "");
    const text = face.caps ? capsText(raw) : raw;
    const weight = style === "title" ? 600 : finite(m.weight) ? m.weight : face.caps ? 600 : null;
    const lineStep = (sz: number) => lineHeightOf(m, sz);
    const knockout = knockoutFor(place, s.tints);
    const at = Array.isArray(m.at) ? (m.at as number[]) : [0, 0];
    let lines = text.split("\n");
    const width = Array.isArray(m.fit) && finite(m.fit[0]) ? (m.fit[0] as number) : finite(m.wrap) ? m.wrap : null;
    if (width !== null && lines.length === 1) lines = this.wrap(text, width, face.family, size, weight);
    // The first line's y: lines wrapped to a width are centred on the words' own y.
    const topAt = (sz: number) =>
      at[1] - (lines.length > 1 && width !== null && !m.top && (m.baseline ?? "auto") === "auto" ? ((lines.length - 1) * lineStep(sz)) / 2 : 0);
    const e = s.el("text", {
      x: at[0], y: topAt(size), fill: colour, "font-family": face.family, "font-size": size, "font-weight": weight,
      "text-anchor": m.anchor ?? "start", "dominant-baseline": m.top ? "alphabetic" : m.baseline ?? "auto",
      transform: finite(m.rot) ? `rotate(${m.rot} ${at[0]} ${at[1]})` : null,
      stroke: knockout, "stroke-width": knockout ? Math.max(5, 0.45 * size) : null, "stroke-linejoin": knockout ? "round" : null,
      "paint-order": knockout ? "stroke" : null, "data-knockout": knockout,
      "data-knockout-width": knockout ? Math.max(5, 0.45 * size).toFixed(2) : null,
    }, m.under ? s.under : s.wordsLayer);
    const setLines = (sz: number) => {
      if (lines.length === 1) {
        e.textContent = lines[0];
        return;
      }
      lines.forEach((line, k) => {
        const t = s.doc.createElementNS("http://www.w3.org/2000/svg", "tspan");
        t.setAttribute("x", String(at[0]));
        t.setAttribute("dy", String(k === 0 ? 0 : lineStep(sz)));
        t.textContent = line;
        e.appendChild(t);
      });
    };
    setLines(size);
    const fit = Array.isArray(m.fit) && finite(m.fit[0]) && finite(m.fit[1]) ? (m.fit as number[]) : null;
    const placed = m.place !== false && !m.under && !m.__repaint;
    // Shrinks the words into their fit box, then places them; gives the warnings in order.
    const settle = (): string[] => {
      const notes: string[] = [];
      if (fit) {
        const start = size;
        const least = Math.min(8, floor);
        for (let b = this.#box(e); b && (b.width > fit[0] || b.height > fit[1]) && size > least; b = this.#box(e)) {
          size = Number((size * 0.92).toFixed(1));
          e.setAttribute("font-size", String(size));
          while (e.firstChild) e.removeChild(e.firstChild);
          e.setAttribute("y", String(topAt(size)));
          setLines(size);
          this.forget(e);
        }
        if (size < 0.7 * start) notes.push(`${id}: text shrank to ${Math.round(size)}px to fit, shorten it`);
      }
      const moved = placed ? this.place(e, m, lines.length > 1) : null;
      if (moved) notes.push(moved);
      return notes;
    };
    if (fit || placed) this.#settleLater(e, settle);
    const chars = charCount(lines.join(""));
    s.setAnim(e, "write", 0.4 + 0.015 * chars, s.clock);
    return 0.35 + 0.012 * chars;
  }

  // Greedy wrap with the font's glyph widths, those not worked out from the font measured in the
  // probe group, which gets its measuring element only once such a line is measured.
  wrap(text: string, width: number, family: string, size: number, weight: number | null): string[] {
    let scratch: SVGTextElement | null = null;
    const font = { family, size, weight: weight === null ? null : String(weight), baseline: "auto" };
    const fits = (line: string) => {
      const w = this.#texts.width(font, line);
      if (w !== undefined) return w <= width;
      scratch ??= this.#scratchText(family, size, weight);
      scratch.textContent = line;
      try {
        return scratch.getComputedTextLength() <= width;
      } catch {
        return true;
      }
    };
    const out: string[] = [];
    let line = "";
    for (const word of text.split(/\s+/).filter((w) => w !== "")) {
      const next = line ? `${line} ${word}` : word;
      if (!line || fits(next)) line = next;
      else {
        out.push(line);
        line = word;
      }
    }
    if (line) out.push(line);
    if (scratch) this.s.probe.removeChild(scratch);
    return out.length ? out : [text];
  }

  #scratchText(family: string, size: number, weight: number | null): SVGTextElement {
    const scratch = this.s.doc.createElementNS("http://www.w3.org/2000/svg", "text");
    scratch.setAttribute("font-family", family);
    scratch.setAttribute("font-size", String(size));
    if (weight !== null) scratch.setAttribute("font-weight", String(weight));
    this.s.probe.appendChild(scratch);
    return scratch;
  }

  #settleLater(e: Element, settle: () => string[]) {
    if (this.#boxes) this.#waiting.push({ e, settle, warnAt: this.s.warnings });
    else for (const note of settle()) this.s.warn(note);
  }

  // Every word's box, in document order, with the order each was made in.
  #wordsNow(): Boxed[] {
    const out: Boxed[] = [];
    for (const e of this.s.within(this.s.wordsLayer, "text")) {
      const meta = this.s.metas.get(e);
      if (meta?.gone) continue;
      const box = this.#box(e);
      if (box) out.push({ e, seq: meta?.seq ?? 0, box });
    }
    return out;
  }

  // The boxes of the shapes words keep off, in document order.
  #shapesNow(): Boxed[] {
    const out: Boxed[] = [];
    for (const e of this.s.within(this.s.main, SHAPES)) {
      const meta = this.s.metas.get(e);
      if (meta?.gone || meta?.role === "tie" || meta?.role === "paper") continue;
      const box = this.#box(e);
      if (box) out.push({ e, seq: meta?.seq ?? 0, box });
    }
    return out;
  }

  // The words made before e (elements made outside painting count as before), each as its extent
  // across and its letters' middle band.
  private otherWords(e: Element, seq: number, near: (b: Rect) => boolean): Band[] {
    const words = this.#scene ? this.#scene.words : this.#wordsNow();
    const out: Band[] = [];
    for (const w of words) if (w.e !== e && w.seq < seq && near(w.box)) out.push(middleBand(w.box));
    return out;
  }

  private shapes(seq: number, near: (b: Rect) => boolean): Rect[] {
    const shapes = this.#scene ? (this.#scene.shapes ??= this.#shapesNow()) : this.#shapesNow();
    const out: Rect[] = [];
    for (const w of shapes) if (w.seq < seq && near(w.box)) out.push(w.box);
    return out;
  }

  private hitByWords(others: Band[], box: Rect, dx: number, dy: number): boolean {
    const x0 = box.x + dx, y = box.y + dy;
    const x1 = x0 + box.width, m0 = y + 0.2 * box.height, m1 = y + 0.8 * box.height;
    for (const b of others) {
      if (Math.min(x1, b.x1) - Math.max(x0, b.x0) > 3 && Math.min(m1, b.m1) - Math.max(m0, b.m0) > 1) return true;
    }
    return false;
  }

  // Whether the shapes, each with a margin of 4, cover more than a fifth of the words' middle
  // (shapes that enclose it left out).
  private coveredByShapes(shapes: Rect[], box: Rect, dx: number, dy: number): boolean {
    const bx0 = box.x + dx + 0.1 * box.width, bx1 = box.x + dx + 0.9 * box.width;
    const by0 = box.y + dy + 0.25 * box.height, by1 = box.y + dy + 0.75 * box.height;
    const limit = 0.2 * Math.max(1, (bx1 - bx0) * (by1 - by0));
    let cover = 0;
    for (const b of shapes) {
      if (b.x <= bx0 + 2 && b.y <= by0 + 2 && b.x + b.width >= bx1 - 2 && b.y + b.height >= by1 - 2) continue;
      const w = Math.min(bx1, b.x + b.width + 4) - Math.max(bx0, b.x - 4);
      const h = Math.min(by1, b.y + b.height + 4) - Math.max(by0, b.y - 4);
      if (w > 2 && h > 2 && (cover += w * h) > limit) return true;
    }
    return false;
  }

  // Moves a label into the card and off other words and shapes; gives the warning of a move.
  private place(e: Element, m: Mark, paragraph: boolean): string | null {
    const { W, H } = this.s;
    const box = this.#box(e);
    if (!box || !(box.width > 0)) return null;
    const seq = this.s.metas.get(e)?.seq ?? Infinity;
    let others: Band[] | null = null, shapes: Rect[] | null = null;
    const hit = (dx: number, dy: number) =>
      this.hitByWords((others ??= this.otherWords(e, seq, near)), box, dx, dy) || this.coveredByShapes((shapes ??= this.shapes(seq, near)), box, dx, dy);
    const inside = (dx: number, dy: number) =>
      box.x + dx >= 4 && box.y + dy >= 4 && box.x + dx + box.width <= W - 4 && box.y + dy + box.height <= H - 4;
    const bring = (x: number, w: number, limit: number) => {
      const a = Math.min(Math.max(0, 4 - x), limit - 4 - x - w);
      return a !== 0 ? a : Math.max(4 - x, Math.min(0, limit - 4 - x - w));
    };
    let dx = 0, dy = 0;
    let moved: string | null = null;
    if (!inside(0, 0)) {
      dx = bring(box.x, box.width, W);
      dy = bring(box.y, box.height, H);
    }
    const step = Math.max(10, 0.9 * box.height);
    // Only what lies within reach of the spots tried, their margins included, can stop the words.
    const reachX = 5 * (0.35 * box.width + 6) + 8, reachY = 5 * step + 8;
    const x0 = box.x + dx - reachX, x1 = box.x + dx + box.width + reachX, y0 = box.y + dy - reachY, y1 = box.y + dy + box.height + reachY;
    const near = (b: Rect) => b.x < x1 && b.x + b.width > x0 && b.y < y1 && b.y + b.height > y0;
    if (!paragraph && hit(dx, dy)) {
      const candidates: [number, number, number][] = [];
      for (let k = 1; k <= 5; k++) {
        for (const [ux, uy] of DIRECTIONS) {
          const cx = dx + ux * k * (0.35 * box.width + 6), cy = dy + uy * k * step;
          candidates.push([cx, cy, Math.hypot(cx - dx, 1.6 * (cy - dy))]);
        }
      }
      const order = candidates.map((c, k) => [c, k] as const).sort((a, b) => a[0][2] - b[0][2] || a[1] - b[1]);
      for (const [[cx, cy]] of order) {
        if (inside(cx, cy) && !hit(cx, cy)) {
          dx = cx;
          dy = cy;
          moved = `moved label "${Array.from(String(m.text ?? "")).slice(0, 20).join("")}" off another label or shape`;
          break;
        }
      }
    }
    if (dx !== 0 || dy !== 0) {
      const meta = this.s.metas.get(e);
      if (meta) meta.nudge = [dx, dy];
      const own = e.getAttribute("transform");
      e.setAttribute("transform", `translate(${dx.toFixed(1)} ${dy.toFixed(1)})${own ? " " + own : ""}`);
    }
    return moved;
  }
}
