// The rules of the ink editor's changes: colours, styles, which marks an op names, which marks
// belong together, and where a move or scale puts a group.
import { normColor, realTone, tone, type Mark } from "./marks";
import type { Box } from "./sections";

// A mark's changeable fields, saved before a recolour or restyle and put back by undo.
export const FIELDS = ["tone", "fill", "fillAlpha", "outline", "style", "size", "weight", "dash", "__dash", "brush", "alpha"] as const;

export type Saved = Record<string, { had: boolean; value: unknown }>;

export function saveFields(m: Mark): Saved {
  const out: Saved = {};
  for (const f of FIELDS) out[f] = { had: Object.prototype.hasOwnProperty.call(m, f), value: m[f] };
  return out;
}

export function restoreFields(m: Mark, saved: Saved) {
  for (const [f, { had, value }] of Object.entries(saved)) {
    if (had) m[f] = value;
    else delete m[f];
  }
}

const DARKER: Record<string, string> = {
  butter: "orange", sun: "orange", orange: "brown", peach: "coral", coral: "red", red: "#A32A2E", pink: "coral",
  lilac: "violet", violet: "#4A3AA8", sky: "blue", blue: "#173F8A", mint: "leaf", leaf: "#2A6E40", brown: "#5E3A1F",
  tan: "brown", cream: "tan", white: "grey", grey: "ink", ink: "ink",
};

export function darker(colour: unknown): unknown {
  const c = typeof colour === "string" ? colour : "";
  if (Object.prototype.hasOwnProperty.call(DARKER, c)) return DARKER[c];
  const hex = tone(c);
  if (!/^#[0-9a-fA-F]{6}$/.test(hex)) return colour;
  return "#" + [1, 3, 5].map((i) => Math.round(parseInt(hex.slice(i, i + 2), 16) * 0.62).toString(16).padStart(2, "0")).join("").toUpperCase();
}

const given = (v: unknown) => v !== undefined && v !== null && v !== "";
const FILLABLE = new Set(["circle", "ellipse", "rect", "poly", "path"]);

export function recolorMark(m: Mark, op: Record<string, unknown>) {
  if (m.do === "part3d") {
    const c = [op.color, op.fill, op.line, op.tone].find(given);
    if (c === undefined) return;
    const word = normColor(c);
    m.material = { ...((m.material as object) ?? {}), color: m.three === true ? realTone(word) : tone(word) };
    return;
  }
  const fill = given(op.fill) ? normColor(op.fill) : null;
  const line = given(op.line) ? normColor(op.line) : given(op.tone) ? normColor(op.tone) : null;
  if (fill !== null && m.do !== "text" && m.do !== "line" && m.do !== "arrow") m.fill = fill;
  if (line !== null) m.tone = line;
  if (fill !== null || line !== null || !given(op.color)) return;
  const colour = normColor(op.color);
  const filled = FILLABLE.has(m.do) && given(m.fill) && m.fill !== "none";
  if (!filled) {
    m.tone = colour;
    return;
  }
  const ownOutline = given(m.tone) && m.tone !== m.fill && m.outline !== false;
  m.fill = colour;
  if (ownOutline) m.tone = darker(colour);
}

const FACES: Record<string, string> = {
  handwriting: "hand", handwritten: "hand", rounded: "title", bold: "title", plain: "body", sans: "body", typewriter: "mono", code: "mono",
};
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

export function restyleMark(m: Mark, op: Record<string, unknown>) {
  if (m.do === "label3d") {
    if (positive(op.size)) m.size = clamp(op.size, 15, 28);
  } else if (m.do === "text") {
    const face = given(op.font) ? op.font : op.style;
    if (given(face)) m.style = FACES[String(face)] ?? face;
    if (positive(op.size)) m.size = clamp(op.size, 13, 72);
    if (given(op.weight)) m.weight = op.weight === "bold" ? 700 : op.weight === "normal" ? 400 : op.weight;
  } else {
    const width = positive(op.width) ? op.width : positive(op.size) ? op.size : null;
    if (width !== null) m.size = clamp(width, 1, 14);
    if (op.dash !== undefined) {
      const off = op.dash === false || op.dash === "none";
      const key = m.do === "line" || m.do === "arrow" ? "dash" : FILLABLE.has(m.do) ? "__dash" : null;
      if (key) {
        if (off) delete m[key];
        else m[key] = op.dash;
      }
    }
    if (op.brush === "pen" || op.brush === "marker" || op.brush === "pencil" || op.brush === "brush") m.brush = op.brush;
  }
  if (given(op.color) || given(op.fill) || given(op.line)) recolorMark(m, op);
}

export interface NamedPart { id: string; vis?: number[] }
export interface Resolved { marks: number[]; touched: string[]; unknown: string[] }

// The marks an id list names: part ids, "m{a}-m{b}" ranges (en dash too, second "m" optional)
// and single "m{n}"; only marks that exist, are not erased and are not edits.
export function resolveIds(ids: unknown, parts: NamedPart[], mark: (i: number) => Mark | null | undefined, keep: (i: number) => boolean = () => true): Resolved {
  const list = Array.isArray(ids) ? ids.map(String) : String(ids ?? "").split(/[\s,]+/);
  const marks: number[] = [];
  const touched: string[] = [];
  const unknown: string[] = [];
  const take = (i: number) => {
    const m = mark(i);
    if (m && m.__erased !== true && m.do !== "edit" && keep(i) && !marks.includes(i)) marks.push(i);
  };
  for (const raw of list) {
    const id = raw.trim();
    if (id === "") continue;
    const part = parts.find((p) => p.id === id);
    const range = /^m(\d+)\s*[-–]\s*m?(\d+)$/.exec(id);
    const single = /^m(\d+)$/.exec(id);
    if (part) {
      touched.push(part.id);
      for (const i of part.vis ?? []) take(i);
    } else if (range) {
      const a = Number(range[1]), b = Number(range[2]);
      for (let i = Math.min(a, b); i <= Math.max(a, b); i++) take(i);
      touched.push(id);
    } else if (single) {
      take(Number(single[1]));
      touched.push(id);
    } else {
      unknown.push(id);
    }
  }
  return { marks, touched, unknown };
}

// Marks whose boxes touch, with a slack of max(10, 0.06 × the diagonal of them all), joined
// transitively.
export function clusters(marks: number[], boxOf: (i: number) => Box | null): number[][] {
  const boxed = marks.map((i) => [i, boxOf(i)] as const).filter((e): e is readonly [number, Box] => e[1] !== null);
  if (!boxed.length) return [];
  const all = boxed.reduce<Box>((u, [, b]) => [Math.min(u[0], b[0]), Math.min(u[1], b[1]), Math.max(u[2], b[2]), Math.max(u[3], b[3])], [...boxed[0][1]] as Box);
  const slack = Math.max(10, 0.06 * Math.hypot(all[2] - all[0], all[3] - all[1]));
  const parent = boxed.map((_, k) => k);
  const find = (k: number): number => (parent[k] === k ? k : (parent[k] = find(parent[k])));
  const touch = (a: Box, b: Box) => a[0] - slack <= b[2] + slack && b[0] - slack <= a[2] + slack && a[1] - slack <= b[3] + slack && b[1] - slack <= a[3] + slack;
  for (let a = 0; a < boxed.length; a++) for (let b = a + 1; b < boxed.length; b++) if (touch(boxed[a][1], boxed[b][1])) parent[find(a)] = find(b);
  const groups = new Map<number, number[]>();
  boxed.forEach(([i], k) => groups.set(find(k), [...(groups.get(find(k)) ?? []), i]));
  return [...groups.values()];
}

// A fragment without the code fence a model may wrap it in.
export function stripFences(code: string): string {
  return code.replace(/^\s*```(?:js|javascript)?[^\S\n]*\n?/, "").replace(/\n?```\s*$/, "");
}

// A fragment's marks take a missing tone from color, stroke or a string line, and a missing size
// from a positive width (not for words).
export function forgive(m: Mark): Mark {
  if (!given(m.tone)) {
    const c = [m.color, m.stroke, typeof m.line === "string" ? m.line : undefined].find(given);
    if (c !== undefined) m.tone = c;
  }
  if (!given(m.size) && m.do !== "text" && positive(m.width)) m.size = m.width;
  return m;
}

export function scaleFactor(op: Record<string, unknown>): number {
  const k = positive(op.k) ? op.k : positive(op.factor) ? op.factor : 1;
  return clamp(k, 0.25, 4);
}

export interface Placement { k: number; dx: number; dy: number; note: string | null }

// How a group of box `b` moves and scales: the shift and factor, limited to the card.
export function placeGroup(b: Box, op: Record<string, unknown>, factor: number, W: number, H: number): Placement {
  const cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
  let dx = Number.isFinite(op.dx as number) ? Number(op.dx) : 0;
  let dy = Number.isFinite(op.dy as number) ? Number(op.dy) : 0;
  if (op.op === "moveTo") {
    dx = Number.isFinite(op.x as number) ? Number(op.x) - cx : 0;
    dy = Number.isFinite(op.y as number) ? Number(op.y) - cy : 0;
  }
  let k = factor;
  let note: string | null = null;
  const bw = b[2] - b[0], bh = b[3] - b[1];
  if (k > 1) {
    const fit = Math.max(1, Math.min((W - 8) / (bw || 1), (H - 8) / (bh || 1)));
    if (fit < k) {
      k = fit;
      note = `scale limited to ${k.toFixed(2)} so it stays on the card`;
    }
  }
  const nw = bw * k, nh = bh * k;
  const keep = (lo: number, size: number, limit: number) => (size > limit - 8 ? 0 : lo < 4 ? 4 - lo : lo + size > limit - 4 ? limit - 4 - (lo + size) : 0);
  dx += keep(cx - nw / 2 + dx, nw, W);
  dy += keep(cy - nh / 2 + dy, nh, H);
  return { k, dx, dy, note };
}

// A mark's transform [a, b, c] after a scale k about (cx, cy) and a shift (dx, dy).
export function composeTransform(xf: unknown, k: number, cx: number, cy: number, dx: number, dy: number): [number, number, number] {
  const [a, b, c] = Array.isArray(xf) && xf.length === 3 ? (xf as number[]) : [1, 0, 0];
  return [a * k, k * b + cx * (1 - k) + dx, k * c + cy * (1 - k) + dy];
}

