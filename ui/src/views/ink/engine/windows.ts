// Grounds and windows on the card surface: what words and lines are read against, windows that
// grow to hold what is drawn on them, credits lined up with a window's content, and tie arrows
// that leave the end of their row of words.
import { tone, type Mark } from "./marks";
import { belongsToWindow, lumaOf, type Box } from "./contrast";
import { markBox } from "./sections";
import { pointsAtScreen } from "./marks";
import type { SurfaceContext } from "./surface";
import type { Rect } from "./words";

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const HEX = /^#[0-9a-fA-F]{6}$/;
const FILLED = new Set(["poly", "rect", "circle", "ellipse", "path"]);

interface DrawnWindow { mark: Mark; el: Element; contentLeft?: number; contentBottom?: number }

const sameOrigin = (a: unknown, b: unknown) =>
  Array.isArray(a) && Array.isArray(b) && Math.abs(Number(a[0]) - Number(b[0])) <= 1 && Math.abs(Number(a[1]) - Number(b[1])) <= 1;

function boxOfWindow(m: Mark): Box {
  const at = m.at as number[];
  return [at[0], at[1], at[0] + Number(m.w), at[1] + Number(m.h)];
}

export class Windows {
  private drawn: DrawnWindow[] = [];
  private aligned = new WeakSet<Mark>();
  private snapped = new WeakSet<Mark>();

  constructor(private readonly s: SurfaceContext) {}

  noteGround(m: Mark, order: number) {
    if (m.do === "window") {
      const luma = lumaOf(m.bg);
      if (luma !== null && Array.isArray(m.at)) this.s.grounds.push({ box: boxOfWindow(m), luma, colour: tone(m.bg), order, window: m });
      return;
    }
    if (!FILLED.has(m.do) || m.fill == null || m.fill === "") return;
    const box = markBox(m);
    if (!box) return;
    const opacity = finite(m.fillAlpha) ? m.fillAlpha : 1;
    const fill = tone(m.fill);
    if (m.role !== "paper" && HEX.test(fill) && opacity >= 0.08) this.s.tints.push({ box, colour: fill, opacity, order });
    const luma = lumaOf(fill);
    if (opacity >= 0.8 && luma !== null) {
      this.s.grounds.push({ box, luma, colour: m.role === "paper" && opacity >= 0.99 ? fill : null, order });
    }
  }

  register(m: Mark, el: Element) {
    this.drawn.push({ mark: m, el });
  }

  // A stage standing in a drawn window's writing area makes that window's board plain.
  plainBoardFor(m: Mark) {
    if (!Array.isArray(m.cardWindow)) return;
    for (const w of this.drawn) {
      if (!sameOrigin(w.mark.inner, m.cardWindow)) continue;
      w.mark.board = "plain";
      w.el.setAttribute("data-board", "plain");
    }
  }

  private elementBox(i: number): Box | null {
    let box: Box | null = null;
    for (const e of this.s.nodesOf(i)) {
      if (e.getAttribute("data-halo") === "1") continue;
      const b = this.s.measure(e);
      if (!b || !(b.width > 0 || b.height > 0)) continue;
      const r: Box = [b.x, b.y, b.x + b.width, b.y + b.height];
      box = box ? [Math.min(box[0], r[0]), Math.min(box[1], r[1]), Math.max(box[2], r[2]), Math.max(box[3], r[3])] : r;
    }
    return box;
  }

  // Windows grow to hold a mark drawn on them, never closer than 2 units to the card's edge.
  fitWindowsTo(m: Mark, i: number) {
    if (m.do === "window" || m.do === "edit" || m.role === "tie" || m.role === "photo" || m.role === "paper") return;
    if (m.stage !== undefined || m.do.endsWith("3d") || pointsAtScreen(m) || !this.drawn.length) return;
    const b = this.elementBox(i) ?? markBox(m);
    if (!b) return;
    const { W, H } = this.s;
    for (const w of this.drawn) {
      const wm = w.mark;
      if (wm.__erased === true) continue;
      let mb = b;
      const xf = wm.__xf as number[] | undefined;
      if (Array.isArray(xf) && xf[0]) mb = [(b[0] - xf[1]) / xf[0], (b[1] - xf[2]) / xf[0], (b[2] - xf[1]) / xf[0], (b[3] - xf[2]) / xf[0]];
      const box = boxOfWindow(wm);
      const tagged = sameOrigin(wm.inner, m.onWindow);
      if (!belongsToWindow(mb, box, tagged)) continue;
      if (!tagged) {
        w.contentLeft = Math.min(w.contentLeft ?? Infinity, mb[0]);
        w.contentBottom = Math.max(w.contentBottom ?? -Infinity, mb[3]);
      }
      const pad = finite(wm.pad) ? wm.pad : 0;
      const header = finite(wm.header) ? wm.header : 0;
      const next: Box = [
        Math.max(2, Math.min(box[0], mb[0] - pad)),
        Math.max(2, Math.min(box[1], mb[1] - pad - header)),
        Math.min(W - 2, Math.max(box[2], mb[2] + pad)),
        Math.min(H - 2, Math.max(box[3], mb[3] + pad)),
      ];
      if (next.some((v, k) => Math.abs(v - box[k]) > 0.5)) {
        wm.at = [next[0], next[1]];
        wm.w = next[2] - next[0];
        wm.h = next[3] - next[1];
        w.el.setAttribute("x", String(next[0]));
        w.el.setAttribute("y", String(next[1]));
        w.el.setAttribute("width", String(wm.w));
        w.el.setAttribute("height", String(wm.h));
        this.s.forget(w.el);
        return;
      }
    }
  }

  // A credits line moves right to the window's content and down below it, once.
  alignCredits(m: Mark) {
    if (!Array.isArray(m.onWindow) || !Array.isArray(m.at) || this.aligned.has(m)) return;
    this.aligned.add(m);
    const w = this.drawn.find((d) => sameOrigin(d.mark.inner, m.onWindow));
    if (!w) return;
    const origin = w.mark.inner as number[];
    const at = m.at as number[];
    let dx = 0, dy = 0;
    if (w.contentLeft !== undefined && w.contentLeft > origin[0] + 1) dx = w.contentLeft - origin[0];
    if (w.contentBottom !== undefined && finite(m.sourceLine)) {
      const top = m.sourceLine - 0.82 * (finite(m.sourceSize) ? m.sourceSize : 13);
      const pad = finite(w.mark.pad) ? w.mark.pad : 0;
      const below = w.contentBottom + Math.max(24, pad);
      if (below > top) dy = below - top;
    }
    if (dx || dy) m.at = [at[0] + dx, at[1] + dy];
  }

  // A tie arrow leaves the end of its row of words, at the row's height, toward its box.
  snapTieOnce(m: Mark) {
    if ((m.do !== "line" && m.do !== "arrow") || !Array.isArray(m.tieTo) || this.snapped.has(m)) return;
    this.snapped.add(m);
    const pts = m.pts as number[][];
    const [x, y, w, h, gapIn, padIn] = m.tieTo as number[];
    if (!Array.isArray(pts) || pts.length < 2 || ![x, y, w, h].every(finite) || !pts[0] || !finite(pts[0][0]) || !finite(pts[0][1])) return;
    const gap = finite(gapIn) && gapIn !== 0 ? gapIn : 6;
    const pad = finite(padIn) && padIn !== 0 ? padIn : 8;
    const [px, py] = pts[0];
    const right = x + w / 2 > px;
    let best: Rect | null = null;
    this.s.flush();
    for (const e of Array.from(this.s.wordsLayer.querySelectorAll("text"))) {
      const meta = this.s.metas.get(e);
      if (meta?.gone || meta?.role === "photo" || meta?.role === "tie" || meta?.role === "source") continue;
      const b = this.s.measure(e);
      if (!b) continue;
      if (Math.abs(b.y + b.height / 2 - py) > Math.max(b.height, 20)) continue;
      if (right) {
        if (b.x > px + 20 || b.x + b.width >= x - gap) continue;
        if (!best || b.x + b.width > best.x + best.width) best = b;
      } else {
        if (b.x + b.width < px - 20 || b.x <= x + w + gap) continue;
        if (!best || b.x < best.x) best = b;
      }
    }
    if (!best) return;
    const start: [number, number] = [right ? best.x + best.width + pad : best.x - pad, best.y + best.height / 2];
    const gx0 = x - gap, gy0 = y - gap, gx1 = x + w + gap, gy1 = y + h + gap;
    if (start[0] >= gx0 && start[0] <= gx1 && start[1] >= gy0 && start[1] <= gy1) return;
    const cx = x + w / 2, cy = y + h / 2;
    const dx = cx - start[0], dy = cy - start[1];
    // Where the line toward the centre first enters the grown box.
    let t = 1;
    for (const [edge, d, from] of [[gx0, dx, start[0]], [gx1, dx, start[0]], [gy0, dy, start[1]], [gy1, dy, start[1]]] as const) {
      if (d === 0) continue;
      const k = (edge - from) / d;
      if (k < 0 || k > 1) continue;
      const px2 = start[0] + dx * k, py2 = start[1] + dy * k;
      if (px2 >= gx0 - 1e-9 && px2 <= gx1 + 1e-9 && py2 >= gy0 - 1e-9 && py2 <= gy1 + 1e-9) t = Math.min(t, k);
    }
    m.pts = [start, [start[0] + dx * t, start[1] + dy * t]];
  }
}
