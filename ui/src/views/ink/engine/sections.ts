// The parts of a card a model can name (p1, p2, ... in program order; x1, ... added by edits),
// the box of a mark from its data, and the state text that lists them.
import { charCount, TONE_TABLE, type Mark } from "./marks";
import type { StatementSpan } from "./runner";

export type Box = [number, number, number, number];
export type Transform = [number, number, number];

export interface LineEntry { s: number; blank: boolean; full: string | null; tail: string | null }

export const PIECE_CALLS = new Set(["graph", "timeline", "molecule"]);

// Offset of a "//" outside string quotes in one line, or -1.
export function commentAt(line: string): number {
  let quote = "";
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quote) {
      if (c === "\\") i++;
      else if (c === quote) quote = "";
    } else if (c === '"' || c === "'" || c === "`") {
      quote = c;
    } else if (c === "/" && line[i + 1] === "/") {
      return i;
    }
  }
  return -1;
}

export function lineIndex(code: string): LineEntry[] {
  const out: LineEntry[] = [];
  let s = 0;
  for (const line of code.split("\n")) {
    const at = commentAt(line);
    const before = at < 0 ? line : line.slice(0, at);
    const comment = at < 0 ? null : line.slice(at + 2).trim();
    const codeEmpty = before.trim() === "";
    out.push({
      s,
      blank: line.trim() === "",
      full: codeEmpty && comment !== null ? comment : null,
      tail: !codeEmpty && comment !== null ? comment : null,
    });
    s += line.length + 1;
  }
  return out;
}

// The line holding an offset.
export function lineOf(index: LineEntry[], offset: number): number {
  let lo = 0;
  let hi = index.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (index[mid].s <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const num = (v: unknown, d = 0) => (finite(v) ? v : d);

// The box of the points in pts, what is not a point left out, widened by pad; null for none.
export function ptsBox(pts: unknown, pad: number, shift: [number, number] = [0, 0]): Box | null {
  if (!Array.isArray(pts)) return null;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const p of pts) {
    if (!Array.isArray(p) || !finite(p[0]) || !finite(p[1])) continue;
    const x = p[0] + shift[0];
    const y = p[1] + shift[1];
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  return x0 === Infinity ? null : [x0 - pad, y0 - pad, x1 + pad, y1 + pad];
}

function areaBox(m: Mark): Box | null {
  const at = m.at as unknown[];
  if (!Array.isArray(at) || !finite(at[0]) || !finite(at[1])) return null;
  const w = num(m.w);
  const h = num(m.h);
  return [Math.min(at[0], at[0] + w), Math.min(at[1], at[1] + h), Math.max(at[0], at[0] + w), Math.max(at[1], at[1] + h)];
}

export function textMarkSize(m: Mark): number {
  if (finite(m.size)) return m.size;
  return m.style === "title" ? 24 : m.style === "body" ? 17 : 20;
}

function textBox(m: Mark): Box | null {
  const at = m.at as unknown[];
  if (!Array.isArray(at) || !finite(at[0]) || !finite(at[1])) return null;
  const size = textMarkSize(m);
  const lines = String(m.text ?? "").split("\n");
  const perChar = m.style === "title" ? 0.56 : 0.47;
  const estimated = Math.max(...lines.map(charCount)) * size * perChar;
  const fit = Array.isArray(m.fit) && finite(m.fit[0]) ? (m.fit[0] as number) : null;
  const limit = fit ?? (finite(m.wrap) ? m.wrap : null);
  const width = limit !== null ? Math.min(estimated, limit) : estimated;
  let count = lines.length;
  if (limit !== null && width > 0) count = Math.max(count, Math.ceil(estimated / width));
  let x = at[0];
  if (m.anchor === "end") x -= width;
  else if (m.anchor === "middle") x -= width / 2;
  let top = at[1] - 0.8 * size;
  if (limit !== null && count > 1) top -= ((count - 1) * size * 1.3) / 2;
  const height = 1.05 * size + (count - 1) * size * 1.3;
  return [x, top, x + width, top + height];
}

function circleBox(m: Mark, pad: number): Box | null {
  const at = m.at as unknown[];
  if (!Array.isArray(at) || !finite(at[0]) || !finite(at[1])) return null;
  let rx = finite(m.r) ? m.r : num(m.rx);
  let ry = finite(m.r) ? m.r : num(m.ry);
  if (finite(m.rot) && m.rot !== 0) rx = ry = Math.max(rx, ry);
  return [at[0] - rx - pad, at[1] - ry - pad, at[0] + rx + pad, at[1] + ry + pad];
}

function pathBox(m: Mark, pad: number): Box | null {
  const d = typeof m.d === "string" ? m.d : "";
  if (/[a-z]/.test(d.replace(/e-/g, ""))) return null;
  const nums = (d.match(/-?\d*\.?\d+(?:[eE][-+]?\d+)?/g) ?? []).map(Number);
  const pts: [number, number][] = [];
  for (let i = 0; i + 1 < nums.length; i += 2) pts.push([nums[i], nums[i + 1]]);
  const shift = Array.isArray(m.shift) ? [num(m.shift[0]), num(m.shift[1])] as [number, number] : [0, 0] as [number, number];
  return ptsBox(pts, pad, shift);
}

function dataBox(m: Mark): Box | null {
  const pad = (finite(m.size) ? m.size : 3) / 2;
  switch (m.do) {
    case "line": case "arrow": case "poly": return ptsBox(m.pts, pad);
    case "circle": case "ellipse": return circleBox(m, pad);
    case "dot": {
      const at = m.at as unknown[];
      if (!Array.isArray(at) || !finite(at[0]) || !finite(at[1])) return null;
      const r = finite(m.r) ? m.r : 3;
      return [at[0] - r, at[1] - r, at[0] + r, at[1] + r];
    }
    case "rect": case "highlight": case "molecule": case "stage3d": case "image": case "window": return areaBox(m);
    case "text": return textBox(m);
    case "path": return pathBox(m, pad);
    default: return null;
  }
}

// A mark's box from its data, through the transform [k, tx, ty] an edit gave it (`__xf`).
export function markBox(m: Mark | null | undefined): Box | null {
  if (!m) return null;
  const box = dataBox(m);
  const xf = m.__xf as unknown[];
  if (!box || !Array.isArray(xf) || !xf.every(finite)) return box;
  const [k, tx, ty] = xf as Transform;
  const a: Box = [k * box[0] + tx, k * box[1] + ty, k * box[2] + tx, k * box[3] + ty];
  return [Math.min(a[0], a[2]), Math.min(a[1], a[3]), Math.max(a[0], a[2]), Math.max(a[1], a[3])];
}

export function clip(text: unknown, n: number): string {
  const t = String(text ?? "").replace(/\s+/g, " ").trim();
  const chars = Array.from(t);
  return chars.length > n ? chars.slice(0, n - 1).join("") + "…" : t;
}

export function zoneOf(box: Box, W: number, H: number): string {
  const cx = (box[0] + box[2]) / 2 / W;
  const cy = (box[1] + box[3]) / 2 / H;
  const v = cy < 0.34 ? "top" : cy > 0.66 ? "bottom" : "";
  const h = cx < 0.34 ? "left" : cx > 0.66 ? "right" : "";
  if (v && h) return `${v}-${h}`;
  return v || h || "centre";
}

const round2 = (v: number) => String(Math.round(v * 100) / 100);

function paramText(v: unknown): string {
  if (Array.isArray(v)) return "[" + v.map(paramText).join(",") + "]";
  return finite(v) ? round2(v) : String(v);
}

const isVec = (v: unknown): v is number[] => Array.isArray(v) && v.length >= 3 && v.slice(0, 3).every(finite);
const nonZero = (v: unknown) => isVec(v) && v.slice(0, 3).some((x) => x !== 0);

// The tone name of a palette hex, or the text itself.
function toneWord(value: unknown): string {
  const text = String(value);
  for (const [name, pair] of Object.entries(TONE_TABLE)) {
    if (pair[0].toUpperCase() === text.toUpperCase() || pair[1].toUpperCase() === text.toUpperCase()) return name;
  }
  return text;
}

export function describe3dPart(m: Mark, withoutPlace = false): string {
  const params = (m.params && typeof m.params === "object" ? m.params : {}) as Record<string, unknown>;
  const material = (m.material && typeof m.material === "object" ? m.material : {}) as Record<string, unknown>;
  const between = isVec(params.from) && isVec(params.to);
  const words: string[] = [String(m.kind ?? "part")];
  for (const key of ["r", "h", "size", "inner", "outer", "tube", "depth"]) {
    if (key === "h" && between) continue;
    const v = params[key];
    if (v !== undefined && v !== null) words.push(`${key}=${paramText(v)}`);
  }
  if (between && !withoutPlace) words.push(`from ${paramText(params.from)} to ${paramText(params.to)}`);
  if (Array.isArray(params.points)) words.push(`${params.points.length} points`);
  if (Array.isArray(params.profile)) words.push(`profile of ${params.profile.length} points`);
  if (!withoutPlace && !between && ((m.kind !== "group" && isVec(m.pos)) || nonZero(m.pos))) words.push(`at ${paramText((m.pos as number[]).slice(0, 3))}`);
  if (!withoutPlace && nonZero(m.rotate3)) words.push(`rotate ${paramText((m.rotate3 as number[]).slice(0, 3))}`);
  if (material.color != null && material.color !== "") words.push(String(material.color));
  if (m.three === true && typeof material.mat === "string") {
    words.push(material.tint != null && material.tint !== "" ? `${material.mat} ${toneWord(material.tint)}` : material.mat);
  }
  if (m.parent != null && m.parent !== "") words.push(`in ${m.parent}`);
  const text = words.join(" ");
  return m.three === true && typeof m.name === "string" && m.name !== "" ? `${m.name}: ${text}` : text;
}

export function markLabel(m: Mark): string {
  switch (m.do) {
    case "stage3d": return `3D figure ${m.id ?? ""}`.trim();
    case "part3d": return `${m.id ?? ""} ${describe3dPart(m)}`.trim();
    case "label3d": return `3D label "${Array.from(String(m.text ?? "")).slice(0, 30).join("")}"`;
    case "motion3d": {
      const op = (m.op ?? {}) as Record<string, unknown>;
      return `3D motion ${op.kind ?? ""} on ${op.target ?? ""}`;
    }
    case "camera3d": return "3D camera";
    case "tick3d": return "3D tick (runs the mechanism every frame)";
    case "text": {
      const base = `text ${m.style ?? "hand"} ${Math.round(textMarkSize(m))} ${m.tone ?? "ink"}`;
      return m.weight != null ? `${base} weight ${m.weight}` : base;
    }
    case "highlight": return `highlight ${m.tone ?? "butter"}`;
    case "window": {
      const title = m.title != null && m.title !== "" ? ` "${Array.from(String(m.title)).slice(0, 30).join("")}"` : "";
      return `window${title} ${m.board ?? "plain"} board`;
    }
    case "dot": return `dot ${m.tone ?? "ink"}`;
    default: {
      const words = [m.do === "line" && m.smooth === true ? "curve" : m.do];
      const filled = m.fill != null && m.fill !== "";
      if (filled) words.push(`fill ${m.fill}`);
      const outlined = m.tone != null && m.tone !== "";
      if (outlined || !filled) words.push(filled ? `line ${m.tone}` : String(m.tone ?? "ink"));
      if (m.dash) words.push("dashed");
      return words.join(" ");
    }
  }
}

export interface PartStatement { call: string | null; n0: number; n1: number }

export interface ProgramSection {
  id: string;
  marks: number[];
  step: number;
  turn: number;
  desc: string | null;
  text: boolean;
  tail: boolean;
  stmts: PartStatement[];
  piece?: string;
  pieceText?: string;
  added?: boolean;
  replaced?: boolean;
  vis?: number[];
  box?: Box | null;
  pending?: number;
  live?: number;
  kind?: "text" | "mixed" | "shape";
}

export interface Override { marks: number[]; desc?: string | null }

export interface DescribeOptions {
  code: string;
  stmts: StatementSpan[];
  mark(i: number): Mark | null | undefined;
  box?(i: number): Box | null;
  pending?(i: number): boolean;
  over?: Record<string, Override>;
  added?: ProgramSection[];
  W: number;
  H: number;
  from?: number;
  drawnOnly?: boolean;
}

export interface Figure { name: string; stage: string }

export interface Described { parts: ProgramSection[]; helpers: string[]; figures: Figure[] }

function firstCodeAt(code: string, from: number, to: number): number {
  let i = from;
  while (i < to) {
    while (i < to && /\s/.test(code[i])) i++;
    if (code.startsWith("//", i)) {
      const j = code.indexOf("\n", i);
      i = j < 0 ? to : j + 1;
    } else if (code.startsWith("/*", i)) {
      const j = code.indexOf("*/", i + 2);
      i = j < 0 ? to : j + 2;
    } else {
      break;
    }
  }
  return Math.min(i, to);
}

const CALL_HEAD = /^([A-Za-z_$][\w$]*(?:\s*\.\s*[A-Za-z_$][\w$]*)*)\s*\(/;
const NOT_CALLS = new Set(["for", "if", "while", "switch"]);
const DECL = /^(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*/;

// The first string argument outside any braces of a call's text.
function firstString(body: string): string | null {
  let depth = 0;
  for (let i = body.indexOf("(") + 1; i > 0 && i < body.length; i++) {
    const c = body[i];
    if (c === "{") depth++;
    else if (c === "}") depth--;
    else if (c === '"' || c === "'" || c === "`") {
      let j = i + 1;
      let s = "";
      while (j < body.length && body[j] !== c) {
        if (body[j] === "\\" && j + 1 < body.length) j++;
        s += body[j];
        j++;
      }
      if (depth === 0) return s;
      i = j;
    }
  }
  return null;
}

interface HelperFound { listed: string | null; name: string | null }

function helperOf(body: string, listable: boolean): HelperFound {
  const fn = /^function\s*\*?\s*([A-Za-z_$][\w$]*)\s*\(([^)]*)\)/.exec(body);
  if (fn) return { name: fn[1], listed: listable ? `${fn[1]}(${fn[2].replace(/\s+/g, " ").trim()})` : null };
  const decl = DECL.exec(body);
  if (!decl) return { name: null, listed: null };
  const value = body.slice(decl[0].length);
  const arrowParen = /^(?:async\s+)?\(([^)]*)\)\s*=>/.exec(value);
  const arrowOne = /^(?:async\s+)?([A-Za-z_$][\w$]*)\s*=>/.exec(value);
  const named = /^function\b/.test(value) || value.startsWith("(") || arrowOne !== null;
  const params = arrowParen ? arrowParen[1] : arrowOne ? arrowOne[1] : null;
  return {
    name: named ? decl[1] : null,
    listed: listable && params !== null ? `${decl[1]}(${params.replace(/\s+/g, " ").trim()})` : null,
  };
}

interface Walk {
  parts: ProgramSection[];
  current: ProgramSection | null;
  section: string | null;
  carried: string | null;
  count: number;
}

function newSection(walk: Walk, step: number, turn: number): ProgramSection {
  walk.count++;
  const part: ProgramSection = { id: `p${walk.count}`, marks: [], step, turn, desc: null, text: false, tail: false, stmts: [] };
  walk.parts.push(part);
  return part;
}

function headingAbove(lines: LineEntry[], first: number, prevLast: number): { heading: string | null; brk: boolean } {
  const found: string[] = [];
  let i = first - 1;
  while (i > prevLast && lines[i].full !== null) {
    const text = lines[i].full!;
    if (!/^plan\b/i.test(text) && text !== "") found.unshift(text);
    i--;
  }
  let brk = false;
  for (; i > prevLast; i--) if (lines[i].blank) brk = true;
  return { heading: found.length ? found.join(" / ") : null, brk };
}

function lastCodeLine(lines: LineEntry[], first: number, last: number): number {
  let l = last;
  while (l > first && (lines[l].blank || lines[l].full !== null)) l--;
  return l;
}

export function describe(o: DescribeOptions): Described {
  const lines = lineIndex(o.code);
  const from = o.from ?? 0;
  const helpers: string[] = [];
  const helperNames = new Set<string>();
  const figures: Figure[] = [];
  const walk: Walk = { parts: [], current: null, section: null, carried: null, count: 0 };
  let prevLast = -1;

  for (const st of o.stmts) {
    const start = firstCodeAt(o.code, st.s, st.e);
    if (start >= st.e) continue;
    const first = lineOf(lines, start);
    const last = lastCodeLine(lines, first, lineOf(lines, Math.max(start, st.e - 1)));
    const body = o.code.slice(start, st.e).trim();
    const { heading, brk } = headingAbove(lines, first, prevLast);
    prevLast = last;

    const indices: number[] = [];
    for (let i = st.n0; i < st.n1; i++) indices.push(i);
    const marksOf = indices.map((i) => o.mark(i));
    const drawing = indices.filter((_, k) => marksOf[k] && marksOf[k]!.do !== "edit");
    const edits = indices.length - drawing.length;

    const decl = DECL.exec(body);
    if (decl && /^scene3d\s*\(/.test(body.slice(decl[0].length))) {
      const stage = marksOf.find((m) => m && m.do === "stage3d");
      if (stage) figures.push({ name: decl[1], stage: String(stage.id ?? "") });
    }
    const helper = helperOf(body, start >= from);
    if (helper.listed) helpers.push(helper.listed);
    if (helper.name) helperNames.add(helper.name);

    if (brk) {
      walk.section = null;
      walk.carried = null;
      walk.current = null;
    }
    if (drawing.length === 0) {
      if (edits > 0) {
        walk.current = null;
        walk.carried = null;
      } else if (helper.name) {
        walk.carried = null;
      } else if (heading) {
        walk.carried = heading;
      }
      continue;
    }
    if (edits > 0) walk.current = null;
    const own = heading ?? walk.carried;
    walk.carried = null;
    if (own) walk.section = own;
    const tail = lines[last].tail ?? lines[first].tail;
    const firstMark = o.mark(drawing[0])!;
    const step = finite(firstMark.step) ? firstMark.step : 1;
    const turn = finite(firstMark.turn) ? firstMark.turn : 1;

    if (drawing.every((i) => o.mark(i)!.do === "text")) {
      for (const i of drawing) {
        const part = newSection(walk, step, turn);
        part.marks = [i];
        part.text = true;
        part.tail = tail !== null;
        part.stmts.push({ call: null, n0: i, n1: i + 1 });
        walk.current = part;
      }
      continue;
    }

    const head = CALL_HEAD.exec(body);
    const callee = head && !NOT_CALLS.has(head[1]) ? head[1].replace(/\s+/g, "") : null;
    const call = callee ? body.replace(/;\s*$/, "") : null;
    const desc = own ? (tail ? `${own}: ${tail}` : own) : tail ? (walk.section ? `${walk.section}: ${tail}` : tail) : null;
    const record: PartStatement = { call, n0: st.n0, n1: st.n1 };

    if (callee && (helperNames.has(callee) || PIECE_CALLS.has(callee))) {
      const part = newSection(walk, step, turn);
      part.marks = drawing;
      part.desc = desc;
      part.tail = tail !== null;
      part.piece = callee;
      const words = firstString(body);
      if (words !== null) part.pieceText = words;
      part.stmts.push(record);
      walk.current = null;
      continue;
    }

    const cur = walk.current;
    const fresh = !cur || own !== null || tail !== null || cur.text || cur.tail || cur.step !== step || cur.turn !== turn;
    const part = fresh ? newSection(walk, step, turn) : cur!;
    if (fresh) {
      part.desc = desc;
      part.tail = tail !== null;
    }
    part.marks.push(...drawing);
    part.stmts.push(record);
    walk.current = part;
  }

  const all = walk.parts.concat((o.added ?? []).map((p) => ({ ...p, added: true })));
  for (const part of all) finishSection(part, o);
  const texts = all.filter((p) => p.text && p.vis!.length === 1);
  for (const part of all) if (part.desc === null || part.desc === undefined) part.desc = autoDescription(part, texts, o);
  return { parts: all, helpers, figures };
}

function union(a: Box | null, b: Box | null): Box | null {
  if (!a) return b;
  if (!b) return a;
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

function finishSection(part: ProgramSection, o: DescribeOptions) {
  const over = o.over?.[part.id];
  if (over) {
    part.marks = over.marks.slice();
    if (over.desc) part.desc = over.desc;
    part.text = false;
    part.replaced = true;
  }
  const boxOf = o.box ?? ((i: number) => markBox(o.mark(i)));
  const pendingOf = o.pending ?? (() => false);
  const live = part.marks.filter((i) => {
    const m = o.mark(i);
    return m != null && m.__erased !== true;
  });
  part.pending = live.filter((i) => pendingOf(i)).length;
  part.live = live.length;
  part.vis = o.drawnOnly ? live.filter((i) => !pendingOf(i)) : live;
  let box: Box | null = null;
  for (const i of part.vis) box = union(box, boxOf(i));
  part.box = box;
  const written = part.vis.filter((i) => o.mark(i)!.do === "text").length;
  part.kind = written > 0 && written === part.vis.length ? "text" : written > 0 ? "mixed" : "shape";
}

function covers(outer: Box, inner: Box): boolean {
  const w = Math.min(outer[2], inner[2]) - Math.max(outer[0], inner[0]);
  const h = Math.min(outer[3], inner[3]) - Math.max(outer[1], inner[1]);
  return w > 0.4 * (inner[2] - inner[0]) && h > 0.3 * (inner[3] - inner[1]);
}

function autoDescription(part: ProgramSection, texts: ProgramSection[], o: DescribeOptions): string | null {
  const vis = part.vis!;
  const marks = vis.map((i) => o.mark(i)!);
  const zone = part.box ? ", " + zoneOf(part.box, o.W, o.H) : "";
  if (marks.length > 0 && part.box && marks.every((m) => m.do === "highlight")) {
    const behind = texts
      .filter((t) => t !== part && t.box && covers(part.box!, t.box))
      .slice(0, 2)
      .map((t) => `"${clip(o.mark(t.vis![0])!.text, 30)}"`);
    if (behind.length) return `highlight behind ${behind.join(" and ")}`;
  }
  if (part.piece && !part.replaced) {
    const words = part.pieceText !== undefined ? ` "${clip(part.pieceText, 40)}"` : "";
    return `${part.piece}${words}${zone}`;
  }
  if (marks.length === 1 && marks[0].do === "text") return `"${clip(marks[0].text, 48)}"`;
  if (marks.length === 0) return null;
  const kinds: string[] = [];
  for (const m of marks) {
    const k = m.do === "line" && m.smooth === true ? "curve" : m.do;
    if (!kinds.includes(k) && kinds.length < 3) kinds.push(k);
  }
  const firstText = marks.find((m) => m.do === "text");
  const withText = firstText ? ` with "${clip(firstText.text, 30)}"` : "";
  return `${kinds.join(" + ")}${withText}${zone}`;
}

export interface StateOptions {
  W: number;
  H: number;
  mark(i: number): Mark | null | undefined;
  says?: { text: string; step: number; turn?: number }[];
  request?: string | null;
  status?: string | null;
  last?: string | null;
  pointed?: string | null;
  over?: Record<string, Override>;
  maxChars?: number;
  brief?: boolean;
  skip?: number;
}

const THREE_D = new Set(["stage3d", "part3d", "label3d", "motion3d", "camera3d", "tick3d"]);

function range(a: number, b: number): string {
  return a === b ? `m${a}` : `m${a}–m${b}`;
}

function briefMarks(vis: number[]): string {
  const n = vis.length;
  return `${n} ${n === 1 ? "mark" : "marks"} (${range(vis[0], vis[vis.length - 1])})`;
}

function pieceMarks(part: ProgramSection, o: StateOptions): string {
  const vis = part.vis!;
  const others = vis.map((i) => o.mark(i)!).filter((m) => m.do === "text").map((m) => String(m.text ?? ""))
    .filter((t) => t !== part.pieceText);
  let out = briefMarks(vis);
  if (others.length) {
    out += ", also says " + others.slice(0, 4).map((t) => `"${clip(t, 26)}"`).join(", ") + (others.length > 4 ? ", …" : "");
  }
  return out;
}

function callMarks(part: ProgramSection, o: StateOptions): string | null {
  const vis = new Set(part.vis!);
  if (part.stmts.length < 2 || part.vis!.some((i) => THREE_D.has(o.mark(i)!.do))) return null;
  const pieces: string[] = [];
  for (const st of part.stmts) {
    const own: number[] = [];
    for (let i = st.n0; i < st.n1; i++) if (vis.has(i)) own.push(i);
    if (st.call === null || own.length < 3) return null;
    pieces.push(`${clip(st.call, 44)} (${range(own[0], own[own.length - 1])})`);
  }
  return pieces.join(" + ");
}

function runMarks(part: ProgramSection, o: StateOptions): string {
  const vis = part.vis!;
  const several = vis.length > 1;
  const words = (i: number) => {
    const m = o.mark(i)!;
    if (m.do === "part3d") return describe3dPart(m, true);
    const label = markLabel(m);
    return m.do === "text" && several ? `${label} "${clip(m.text, 30)}"` : label;
  };
  const out: string[] = [];
  let k = 0;
  while (k < vis.length) {
    const m = o.mark(vis[k])!;
    const w = words(vis[k]);
    let j = k + 1;
    if (m.do !== "text") {
      while (j < vis.length && vis[j] === vis[j - 1] + 1 && o.mark(vis[j])!.do !== "text" && words(vis[j]) === w) j++;
    }
    const a = vis[k];
    const b = vis[j - 1];
    const n = j - k;
    if (m.do === "part3d" && n > 1) {
      out.push(`${n}× ${o.mark(a)!.id}–${o.mark(b)!.id} ${describe3dPart(m, true)} (${range(a, b)})`);
    } else if (m.do === "part3d") {
      out.push(`${markLabel(m)} (${range(a, b)})`);
    } else {
      out.push(`${n > 1 ? `${n}× ` : ""}${w} (${range(a, b)})`);
    }
    k = j;
  }
  return out.join(" + ");
}

function marksText(part: ProgramSection, o: StateOptions): string {
  const vis = part.vis!;
  if (part.piece && !part.replaced && (o.brief || vis.length > 3 || part.pieceText !== undefined)) return pieceMarks(part, o);
  if (o.brief) return briefMarks(vis);
  return callMarks(part, o) ?? runMarks(part, o);
}

function idRanges(ids: string[]): string {
  const out: string[] = [];
  let k = 0;
  while (k < ids.length) {
    const m = /^([a-z]+)(\d+)$/.exec(ids[k]);
    let j = k + 1;
    if (m) {
      while (j < ids.length) {
        const n = /^([a-z]+)(\d+)$/.exec(ids[j]);
        if (!n || n[1] !== m[1] || Number(n[2]) !== Number(m[2]) + (j - k)) break;
        j++;
      }
    }
    out.push(j - k > 1 ? `${ids[k]}–${ids[j - 1]}` : ids[k]);
    k = j;
  }
  return out.join(", ");
}

function boxText(box: Box | null | undefined): string {
  if (!box) return "[?]";
  const r = Math.round;
  return `[${r(box[0])},${r(box[1])},${r(box[2] - box[0])},${r(box[3] - box[1])}]`;
}

function stateLines(d: Described, o: StateOptions): string[] {
  const out: string[] = [];
  let head = `Card ${o.W} x ${o.H} (x right, y down).`;
  if (o.request) head += ` Asked for: "${clip(o.request, 160)}".`;
  if (o.status) head += ` ${o.status}`;
  out.push(head);
  if (d.helpers.length) out.push("Helpers the program defined (callable in code): " + d.helpers.slice(0, 12).join(", "));
  if (d.figures.length) {
    out.push(
      "3D figures (constants in the code on the card; build on them, never draw a second copy): " +
        d.figures.map((f) => `${f.name} is ${f.stage} (its parts: ${f.stage}p1, ${f.stage}p2, … listed below)`).join("; "),
    );
  }
  const shown = d.parts.filter((p) => p.vis!.length > 0);
  const skip = Math.min(o.skip ?? 0, Math.max(0, shown.length - 1));
  if (skip > 0) out.push(`(${skip} older parts not listed: ${idRanges(shown.slice(0, skip).map((p) => p.id))})`);
  const turns = new Set(d.parts.filter((p) => !p.added).map((p) => p.turn));
  let lastKey = "";
  let addedShown = false;
  for (const part of shown.slice(skip)) {
    if (part.added) {
      if (!addedShown) out.push("Added by edits:");
      addedShown = true;
    } else {
      const key = `${part.turn}/${part.step}`;
      if (key !== lastKey) {
        let line = turns.size > 1 ? `Turn ${part.turn}, step ${part.step}` : `Step ${part.step}`;
        const said = (o.says ?? []).filter((s) => s.step === part.step && (s.turn ?? 1) === part.turn).map((s) => s.text);
        if (said.length) line += ` · Zanvel said: "${clip(said.join(" "), 170)}"`;
        out.push(line);
        lastKey = key;
      }
    }
    let line = `  ${part.id} ${clip(part.desc ?? "", 70)} ${boxText(part.box)}: ${marksText(part, o)}`;
    if (part.pending! > 0) line += part.pending === part.live ? " (not drawn yet)" : ` (${part.pending} not drawn yet)`;
    out.push(line);
  }
  const tail: string[] = [];
  const newest = [...shown].reverse().find((p) => p.pending === 0);
  if (newest) tail.push(`newest part: ${newest.id}`);
  if (o.last) tail.push(`last changed: ${o.last}`);
  if (o.pointed) tail.push(`the user is pointing at: ${o.pointed}`);
  if (tail.length) out.push(tail.join(" · "));
  return out;
}

export function stateText(d: Described, o: StateOptions): string {
  const full = stateLines(d, o).join("\n");
  if (o.brief || o.maxChars === undefined || full.length <= o.maxChars) return full;
  const shown = d.parts.filter((p) => p.vis!.length > 0).length;
  let text = stateLines(d, { ...o, brief: true }).join("\n");
  for (let skip = 1; text.length > o.maxChars && skip < shown; skip++) {
    text = stateLines(d, { ...o, brief: true, skip }).join("\n");
  }
  return text;
}

export function statusText(s: { finished?: boolean; done?: boolean; paused?: boolean }): string {
  if (s.finished || (s.done && !s.paused)) return "The drawing is finished.";
  if (s.paused) return "The drawing is paused mid-way (more may still come).";
  return "The drawing is still being drawn.";
}
