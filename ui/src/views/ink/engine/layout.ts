// Nudges a labelled box off another labelled box as marks arrive, never looking ahead.
import type { Mark } from "./marks";
import { isRelativePath, pathPoints, stepKey } from "./timing";

type Kind = "box" | "round" | "poly";
interface Bounds { x: number; y: number; w: number; h: number }

interface Shape {
  kind: Kind;
  box: Bounds;
  area: number;
  inside(x: number, y: number): boolean;
}

interface Container extends Shape {
  index: number;
  step: unknown;
  key: unknown;
  labelled: boolean;
  label: string;
  opaque: boolean;
  card: boolean;
}

interface Carry { box: Bounds; dx: number; dy: number; key: unknown; index: number }

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function shapeOf(m: Mark): Shape | null {
  if (m.under) return null;
  const at = Array.isArray(m.at) ? (m.at as number[]) : null;
  if (m.do === "rect" && at && finite(m.w) && finite(m.h)) {
    const b = { x: m.w < 0 ? at[0] + m.w : at[0], y: m.h < 0 ? at[1] + m.h : at[1], w: Math.abs(m.w), h: Math.abs(m.h) };
    return { kind: "box", box: b, area: b.w * b.h, inside: (x, y) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h };
  }
  if ((m.do === "circle" || m.do === "ellipse") && at) {
    let rx = Number(m.r ?? m.rx), ry = Number(m.r ?? m.ry);
    if (!(rx > 0 && ry > 0)) return null;
    if (m.rot) rx = ry = Math.max(rx, ry);
    const [cx, cy] = at;
    return {
      kind: "round", box: { x: cx - rx, y: cy - ry, w: 2 * rx, h: 2 * ry }, area: Math.PI * rx * ry,
      inside: (x, y) => ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
    };
  }
  if (m.do === "window" && at && finite(m.w) && finite(m.h) && m.w > 0 && m.h > 0) {
    const b = { x: at[0], y: at[1], w: m.w, h: m.h };
    return { kind: "poly", box: b, area: b.w * b.h, inside: (x, y) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h };
  }
  if (m.do === "poly" && m.close !== false && Array.isArray(m.pts) && m.pts.length >= 3 && m.pts.every((p) => Array.isArray(p))) {
    const pts = m.pts as number[][];
    const xs = pts.map((p) => p[0]), ys = pts.map((p) => p[1]);
    const b = { x: Math.min(...xs), y: Math.min(...ys), w: Math.max(...xs) - Math.min(...xs), h: Math.max(...ys) - Math.min(...ys) };
    let sum = 0;
    for (let i = 0; i < pts.length; i++) {
      const [a, c] = [pts[i], pts[(i + 1) % pts.length]];
      sum += a[0] * c[1] - c[0] * a[1];
    }
    const inside = (x: number, y: number) => {
      let hit = false;
      for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
        const [pi, pj] = [pts[i], pts[j]];
        if (pi[1] > y !== pj[1] > y && x < ((pj[0] - pi[0]) * (y - pi[1])) / (pj[1] - pi[1]) + pi[0]) hit = !hit;
      }
      return hit;
    };
    return { kind: "poly", box: b, area: Math.abs(sum) / 2, inside };
  }
  return null;
}

function moved(s: Shape, dx: number, dy: number): Shape {
  const inside = s.inside;
  return { ...s, box: { x: s.box.x + dx, y: s.box.y + dy, w: s.box.w, h: s.box.h }, inside: (x, y) => inside(x - dx, y - dy) };
}

function common(a: Bounds, b: Bounds): Bounds | null {
  const x0 = Math.max(a.x, b.x), y0 = Math.max(a.y, b.y);
  const x1 = Math.min(a.x + a.w, b.x + b.w), y1 = Math.min(a.y + a.h, b.y + b.h);
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
}

// Sampled overlap area of two shapes, the first moved by dx, dy.
export function inter(a: Shape, b: Shape, dx = 0, dy = 0): number {
  const am = dx || dy ? moved(a, dx, dy) : a;
  const c = common(am.box, b.box);
  if (!c) return 0;
  let hits = 0;
  for (let i = 0; i < 14; i++) {
    for (let j = 0; j < 14; j++) {
      const x = c.x + ((i + 0.5) * c.w) / 14, y = c.y + ((j + 0.5) * c.h) / 14;
      if (am.inside(x, y) && b.inside(x, y)) hits++;
    }
  }
  return (hits / 196) * c.w * c.h;
}

function boxOverlap(a: Bounds, b: Bounds): number {
  const c = common(a, b);
  return c ? c.w * c.h : 0;
}

function textBox(m: Mark): Bounds | null {
  const at = Array.isArray(m.at) ? (m.at as number[]) : null;
  if (!at || m.text == null || String(m.text) === "") return null;
  const size = finite(m.size) ? m.size : m.style === "title" ? 24 : m.style === "body" ? 17 : 20;
  let w = String(m.text).length * size * (m.style === "title" ? 0.56 : 0.47);
  const fit = m.fit;
  if (Array.isArray(fit) && finite(fit[0])) w = Math.min(w, fit[0]);
  const x = at[0] - (m.anchor === "end" ? w : m.anchor === "middle" ? w / 2 : 0);
  return { x, y: at[1] - 0.8 * size, w, h: 1.05 * size };
}

function pointsOf(m: Mark): number[][] {
  if (Array.isArray(m.pts)) return (m.pts as unknown[]).filter((p): p is number[] => Array.isArray(p));
  const at = Array.isArray(m.at) ? (m.at as number[]) : null;
  if (!at) return [];
  if (["rect", "highlight", "molecule", "stage3d", "image", "window"].includes(m.do) && finite(m.w) && finite(m.h)) {
    return [at, [at[0] + m.w, at[1] + m.h]];
  }
  if (m.do === "circle" || m.do === "ellipse") {
    const rx = Number(m.r ?? m.rx) || 0, ry = Number(m.r ?? m.ry) || 0;
    return [[at[0] - rx, at[1] - ry], [at[0] + rx, at[1] + ry]];
  }
  return [at];
}

function near(p: number[], b: Bounds, d: number): boolean {
  return p[0] >= b.x - d && p[0] <= b.x + b.w + d && p[1] >= b.y - d && p[1] <= b.y + b.h + d;
}

function shiftMark(m: Mark, dx: number, dy: number): void {
  if (m.do === "path") {
    const s = Array.isArray(m.shift) ? (m.shift as number[]) : [0, 0];
    m.shift = [s[0] + dx, s[1] + dy];
    return;
  }
  if (Array.isArray(m.pts)) m.pts = (m.pts as number[][]).map((p) => (Array.isArray(p) ? [p[0] + dx, p[1] + dy] : p));
  if (Array.isArray(m.at)) m.at = [(m.at as number[])[0] + dx, (m.at as number[])[1] + dy];
}

const round = (v: number) => Math.round(v);

export interface LayoutCheck {
  add(m: Mark, index?: number): Mark;
  forget(indices: Iterable<number>): void;
  reset(): void;
  warnings: string[];
  readonly overlaps: number;
  readonly moved: number;
  readonly covered: number;
}

export function Layout(W: number, H: number): LayoutCheck {
  const cardArea = W * H;
  let containers: Container[] = [];
  let texts: { box: Bounds; index: number }[] = [];
  let points: { p: number[]; index: number }[] = [];
  let areas: { box: Bounds; index: number }[] = [];
  let carry: Carry | null = null;
  const warnings: string[] = [];
  let overlaps = 0, movedCount = 0, covered = 0;
  let counter = 0;

  const clash = (a: Shape, b: Shape, dx = 0, dy = 0): boolean => {
    if (a.kind !== b.kind || a.kind === "poly") return false;
    const o = inter(a, b, dx, dy);
    if (o === 0) return false;
    if (o >= 0.8 * a.area || o >= 0.8 * b.area) return false;
    const small = Math.min(a.area, b.area), large = Math.max(a.area, b.area);
    return o >= 0.1 * small && small >= 0.2 * large;
  };

  const occupy = (m: Mark, index: number, shape: Shape | null) => {
    if (m.do === "line" || m.do === "arrow") {
      const pts = pointsOf(m);
      pts.forEach((p, k) => {
        points.push({ p, index });
        if (k === 0) return;
        const a = pts[k - 1];
        const n = Math.floor(Math.hypot(p[0] - a[0], p[1] - a[1]) / 8);
        for (let s = 1; s <= n; s++) points.push({ p: [a[0] + ((p[0] - a[0]) * s * 8) / Math.hypot(p[0] - a[0], p[1] - a[1]), a[1] + ((p[1] - a[1]) * s * 8) / Math.hypot(p[0] - a[0], p[1] - a[1])], index });
      });
      return;
    }
    if (m.do === "dot" && Array.isArray(m.at)) { points.push({ p: m.at as number[], index }); return; }
    if (m.do === "path") {
      if (!isRelativePath(m.d)) {
        const s = Array.isArray(m.shift) ? (m.shift as number[]) : [0, 0];
        for (const p of pathPoints(m.d)) points.push({ p: [p[0] + s[0], p[1] + s[1]], index });
      }
      return;
    }
    if (m.do === "text") return;
    let box: Bounds | null = shape ? shape.box : null;
    if (!box) {
      const pts = pointsOf(m);
      if (pts.length >= 2) box = { x: Math.min(pts[0][0], pts[1][0]), y: Math.min(pts[0][1], pts[1][1]), w: Math.abs(pts[1][0] - pts[0][0]), h: Math.abs(pts[1][1] - pts[0][1]) };
    }
    if (box && box.w * box.h < 0.4 * cardArea) areas.push({ box, index });
  };

  const carryAlong = (m: Mark, shape: Shape | null, isContainer: boolean): void => {
    if (!carry) return;
    if (stepKey(m) !== carry.key) { carry = null; return; }
    const ob = carry.box;
    if (isContainer && shape) {
      const b = shape.box;
      if (!(near([b.x, b.y], ob, 3) && near([b.x + b.w, b.y + b.h], ob, 3))) { carry = null; return; }
    }
    const { dx, dy } = carry;
    if (m.do === "line" || m.do === "arrow") {
      if (Array.isArray(m.pts)) m.pts = (m.pts as number[][]).map((p) => (Array.isArray(p) && near(p, ob, 12) ? [p[0] + dx, p[1] + dy] : p));
      return;
    }
    const pts = pointsOf(m);
    if (pts.length && pts.every((p) => near(p, ob, 3))) shiftMark(m, dx, dy);
  };

  const acceptable = (c: Container, dx: number, dy: number): boolean => {
    const b = { x: c.box.x + dx, y: c.box.y + dy, w: c.box.w, h: c.box.h };
    if (b.x < 6 || b.y < 6 || b.x + b.w > W - 6 || b.y + b.h > H - 6) return false;
    for (const o of containers) {
      if (o.labelled && clash(c, o, dx, dy)) return false;
      const ov = inter(c, o, dx, dy);
      if (ov > 0.12 * c.area && !(ov >= 0.8 * o.area)) return false;
    }
    if (points.some((q) => q.index !== c.index && near(q.p, b, 4))) return false;
    for (const a of areas) {
      if (a.index === c.index) continue;
      const ov = boxOverlap(b, a.box);
      if (ov > 0.08 * c.area) {
        const background = ov >= 0.95 * c.area && boxOverlap(c.box, a.box) >= 0.95 * c.area;
        if (!background) return false;
      }
    }
    return !texts.some((t) => boxOverlap(b, t.box) > 0.3 * t.box.w * t.box.h);
  };

  const candidates = (c: Container, hit: Container): [number, number][] => {
    const out: [number, number][] = [];
    const dirs = [[0, 1], [1, 0], [-1, 0], [0, -1], [1, 1], [-1, 1], [1, -1], [-1, -1]];
    const most = 0.22 * Math.min(W, H);
    for (let r = 8; r <= most; r += 8) for (const [sx, sy] of dirs) out.push([sx * r, sy * r]);
    const b = c.box, h = hit.box;
    out.push([h.x + h.w + 10 - b.x, 0], [h.x - 10 - b.w - b.x, 0], [0, h.y + h.h + 10 - b.y], [0, h.y - 10 - b.h - b.y]);
    const limit = 1.1 * most;
    return out
      .map((s, k) => ({ s, k, d: Math.hypot(s[0], s[1]) }))
      .filter((e) => e.d <= limit)
      .sort((a, b2) => a.d - b2.d || a.k - b2.k)
      .map((e) => e.s);
  };

  const add = (m: Mark, index?: number): Mark => {
    const i = index ?? counter;
    counter = i + 1;
    if (!m || m.do === "edit" || m.__skip) return m;
    let shape = shapeOf(m);
    const isContainer = !!shape && shape.box.w >= 36 && shape.box.h >= 22 && shape.area < 0.4 * cardArea &&
      (m.outline !== false || (m.fill != null && (m.fillAlpha === undefined || Number(m.fillAlpha) >= 0.5)));
    carryAlong(m, shape, isContainer);
    shape = shapeOf(m);
    occupy(m, i, shape);
    if (m.do === "text") {
      const tb = textBox(m);
      if (tb) {
        texts.push({ box: tb, index: i });
        const cx = tb.x + tb.w / 2, cy = tb.y + tb.h / 2;
        for (let k = containers.length - 1; k >= 0; k--) {
          if (containers[k].inside(cx, cy)) {
            const c = containers[k];
            if (!c.labelled) c.label = String(m.text).slice(0, 24);
            c.labelled = true;
            break;
          }
        }
      }
      return m;
    }
    if (!isContainer || !shape) return m;
    const c: Container = {
      ...shape, index: i, step: m.step, key: stepKey(m), labelled: false, label: "",
      opaque: m.fill != null && m.fill !== "none" && (m.fillAlpha === undefined || Number(m.fillAlpha) >= 0.7),
      card: m.do === "window",
    };
    const hit = c.card ? undefined : containers.find((o) => o.labelled && clash(c, o));
    if (hit) {
      const shift = candidates(c, hit).find(([dx, dy]) => acceptable(c, dx, dy));
      if (shift) {
        const [dx, dy] = shift;
        const original = { ...c.box };
        shiftMark(m, dx, dy);
        const movedShape = moved(c, dx, dy);
        c.box = movedShape.box;
        c.inside = movedShape.inside;
        carry = { box: original, dx, dy, key: c.key, index: i };
        movedCount++;
        warn(`moved a box ${round(dx)},${round(dy)} so it no longer covers the box "${hit.label}"`);
      } else {
        overlaps++;
        warn(`the box at ${round(c.box.x)},${round(c.box.y)} overlaps the box "${hit.label}"`);
      }
    } else if (c.opaque) {
      const under = containers.find((o) => {
        if (!o.labelled || o.key === c.key) return false;
        const ov = inter(c, o);
        return ov > 0.2 * o.area && ov < 0.8 * o.area && ov < 0.8 * c.area;
      });
      if (under) {
        covered++;
        warn(`a shape in step ${c.step} covers part of the labelled shape "${under.label}" from step ${under.step}`);
      }
    }
    containers.push(c);
    return m;
  };

  const warn = (text: string) => { warnings.push(text); };

  const forget = (indices: Iterable<number>) => {
    const gone = new Set(indices);
    containers = containers.filter((c) => !gone.has(c.index));
    texts = texts.filter((t) => !gone.has(t.index));
    points = points.filter((p) => !gone.has(p.index));
    areas = areas.filter((a) => !gone.has(a.index));
    if (carry && gone.has(carry.index)) carry = null;
  };

  const reset = () => {
    containers = [];
    texts = [];
    points = [];
    areas = [];
    carry = null;
  };

  return {
    add, forget, reset, warnings,
    get overlaps() { return overlaps; },
    get moved() { return movedCount; },
    get covered() { return covered; },
  };
}

export interface EditPlan { reset?: boolean; forget?: number[] }

export function layoutMarks(marks: Mark[], W: number, H: number, plan?: (m: Mark, i: number) => EditPlan | null | undefined): LayoutCheck {
  const check = Layout(W, H);
  marks.forEach((m, i) => {
    if (m && m.do === "edit") {
      const p = plan ? plan(m, i) : null;
      if (p && p.reset) check.reset();
      else if (p && p.forget) check.forget(p.forget);
    }
    marks[i] = check.add(m, i);
  });
  return check;
}
