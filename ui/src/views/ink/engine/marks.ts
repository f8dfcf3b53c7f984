// The drawing vocabulary every part of the engine shares: tones, brushes, faces, the mark record.

export const VERSION = "1.6";
export const HAND = 1;
export const MARQUEE_DUR = 0.55;
export const LIMIT = 2000;
export const EDIT_BASE = 2000;
export const LINE_HEIGHT = 1.3;
export const MIN_TEXT = 13;
export const MIN_UI_TEXT_POINTS = 8;
export const DEFAULT_W = 400;
export const DEFAULT_H = 300;
export const DEFAULT_STEP_BUDGET = 2.6;

export type Point = [number, number];

// Any mark: `do` names the kind, every other field is optional plain data.
export interface Mark {
  do: string;
  id?: string;
  step?: number;
  turn?: number;
  say?: string;
  role?: string;
  piece?: string;
  [field: string]: unknown;
}

export interface SayLine {
  text: string;
  at: number;
  step: number;
  turn?: number;
}

export interface DrawSpec {
  w?: number;
  h?: number;
  surface?: "card" | "sky" | "none";
  code?: string;
  marks?: Mark[];
  layout?: boolean;
  schedule?: [number, number][];
  stepBudget?: number;
}

// name: [drawing tone, real tone]
export const TONE_TABLE: Record<string, [string, string]> = {
  ink: ["#30333A", "#2C2E33"],
  white: ["#FFFFFF", "#E8E6E1"],
  grey: ["#7E838D", "#8B8E93"],
  butter: ["#FFD84D", "#E0C477"],
  sun: ["#FFB930", "#D6A83C"],
  orange: ["#FF9A3C", "#C9692E"],
  peach: ["#FFB59A", "#D8A287"],
  coral: ["#F2706B", "#C1604F"],
  red: ["#E5484D", "#A8352D"],
  pink: ["#F59AB5", "#C7848F"],
  lilac: ["#A897F5", "#9E92C0"],
  violet: ["#6E5BD8", "#5D4D90"],
  sky: ["#5AA8F5", "#8AAFCC"],
  blue: ["#1F5FCC", "#2F5689"],
  mint: ["#7ED6A0", "#94BCA2"],
  leaf: ["#3E9E5C", "#53794A"],
  brown: ["#A0673D", "#6D4A2F"],
  tan: ["#D9A877", "#B9946F"],
  cream: ["#FFF3D6", "#E4D9C2"],
};

export const TONE_NAMES: string[] = Object.keys(TONE_TABLE);
export const TONES: Record<string, string> = Object.fromEntries(TONE_NAMES.map((n) => [n, TONE_TABLE[n][0]]));
export const REAL_TONES: Record<string, string> = Object.fromEntries(TONE_NAMES.map((n) => [n, TONE_TABLE[n][1]]));

function resolve(table: Record<string, string>, value: unknown, fallback?: string): string {
  const text = value == null ? "" : String(value);
  if (text === "") return fallback === undefined ? table.ink : resolve(table, fallback);
  return Object.prototype.hasOwnProperty.call(table, text) ? table[text] : text;
}

export function tone(value: unknown, fallback?: string): string {
  return resolve(TONES, value, fallback);
}

export function realTone(value: unknown, fallback?: string): string {
  return resolve(REAL_TONES, value, fallback);
}

const COLOR_WORDS: Record<string, string> = {
  yellow: "sun", gold: "sun", golden: "sun",
  purple: "violet", lavender: "lilac",
  green: "leaf", darkgreen: "leaf", lightgreen: "mint", lime: "mint",
  lightblue: "sky", skyblue: "sky", darkblue: "blue", navy: "blue",
  black: "ink", gray: "grey", lightgrey: "grey", lightgray: "grey",
  beige: "cream", rose: "pink", magenta: "pink", salmon: "peach",
  teal: "#2A9D8F", turquoise: "#2EC4B6",
};

export function normColor(value: unknown): string {
  const raw = value == null ? "" : String(value);
  const word = raw.toLowerCase().replace(/[\s_-]+/g, "");
  if (Object.prototype.hasOwnProperty.call(TONES, word)) return word;
  if (Object.prototype.hasOwnProperty.call(COLOR_WORDS, word)) return COLOR_WORDS[word];
  return raw.trim();
}

export function shade(hex: unknown, k: number): unknown {
  if (typeof hex !== "string" || !/^#[0-9a-fA-F]{6}$/.test(hex)) return hex;
  const channel = (i: number) => {
    const v = Math.round(parseInt(hex.slice(i, i + 2), 16) * (1 - k));
    return Math.max(0, Math.min(255, v)).toString(16).padStart(2, "0");
  };
  return ("#" + channel(1) + channel(3) + channel(5)).toUpperCase();
}

export interface Brush { width: number; alpha: number }
export const BRUSH: Record<string, Brush> = {
  pen: { width: 2.8, alpha: 1 },
  marker: { width: 8, alpha: 0.9 },
  pencil: { width: 1.8, alpha: 0.85 },
  brush: { width: 6, alpha: 0.95 },
};

export function brushOf(name: unknown): Brush {
  return typeof name === "string" && Object.prototype.hasOwnProperty.call(BRUSH, name) ? BRUSH[name] : BRUSH.pen;
}

const HAND_FACE = "'Zanvel Hand', ui-monospace, monospace";
export interface Face { family: string; size: number; weight?: number; caps?: boolean; points?: boolean }
export const FONT: Record<string, Face> = {
  hand: { family: HAND_FACE, size: 20 },
  title: { family: HAND_FACE, size: 24, weight: 600 },
  body: { family: HAND_FACE, size: 17 },
  mono: { family: HAND_FACE, size: 20 },
  caps: { family: HAND_FACE, size: 14, weight: 600, caps: true },
  ui: { family: "'Zanvel Hand', system-ui, sans-serif", size: 20, points: true },
  serif: { family: "Georgia, 'Times New Roman', serif", size: 20 },
};
export const CARD_FACE = "'Barlow', sans-serif";

// The face a text mark is set in; the card face replaces all but `ui` when the card asks for it.
export function faceOf(style: unknown, cardType: unknown): Face {
  const face = typeof style === "string" && Object.prototype.hasOwnProperty.call(FONT, style) ? FONT[style] : FONT.hand;
  if (cardType === true && face !== FONT.ui) return { ...face, family: CARD_FACE };
  return face;
}

// The characters of a text as Array.from counts them: code points, a lone surrogate as one.
export function charCount(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++, n++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i++;
    }
  }
  return n;
}

// Caps are spaced with hair spaces only for wholly Latin, Greek or Cyrillic text.
export function capsText(text: string): string {
  const upper = text.toUpperCase();
  for (const ch of upper) {
    const cp = ch.codePointAt(0) ?? 0;
    if (!(cp <= 0x52f || (cp >= 0x2000 && cp <= 0x2bff))) return upper;
  }
  return Array.from(upper).join("\u200A");
}

export function unitPoints(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 1;
}

export interface TextSize { size: number; warning?: string }

// Drawn size of a text: the style's default, floored at 13 units (8 points for `ui`).
export function textSize(mark: Mark, canvasUnitPoints: unknown): TextSize {
  const face = faceOf(mark.style, false);
  const given = typeof mark.size === "number" && Number.isFinite(mark.size) ? mark.size : face.size;
  const floor = face === FONT.ui ? MIN_UI_TEXT_POINTS / unitPoints(canvasUnitPoints) : MIN_TEXT;
  if (given >= floor) return { size: given };
  return { size: floor, warning: `text size ${given} is too small to read; drawn at ${Math.round(floor * 10) / 10}` };
}

export function lineHeightOf(mark: Mark, size: number): number {
  const own = mark.lineHeight;
  return typeof own === "number" && own > 0.8 ? own : size * LINE_HEIGHT;
}

// Radians unless the magnitude says degrees.
export function ellipseRotation(rot: unknown): number {
  if (typeof rot !== "number" || !Number.isFinite(rot)) return 0;
  return Math.abs(rot) > 6.3 ? (rot * Math.PI) / 180 : rot;
}

export function defaultInk(surface: unknown): string {
  return surface === "sky" ? "white" : "ink";
}

// The pen of a mark: tone, width and opacity after the defaults of its kind and brush.
export interface Stroke { tone: string; size: number; alpha: number }
export function strokeOf(mark: Mark, surface?: unknown): Stroke {
  const brush = brushOf(mark.brush);
  const filled = mark.fill != null && mark.fill !== "" && (mark.tone == null || mark.tone === "");
  let color: string;
  if (mark.tone != null && mark.tone !== "") color = tone(mark.tone);
  else if (filled) color = String(shade(tone(mark.fill), 0.32));
  else if (mark.do === "highlight") color = tone("butter");
  else color = tone(defaultInk(surface));
  const size = typeof mark.size === "number" && Number.isFinite(mark.size) ? mark.size : filled ? 1.6 : brush.width;
  const alpha = typeof mark.alpha === "number" && Number.isFinite(mark.alpha) ? mark.alpha : brush.alpha;
  return { tone: color, size, alpha };
}

export function specSize(spec: DrawSpec): { w: number; h: number } {
  const ok = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : d);
  return { w: ok(spec.w, DEFAULT_W), h: ok(spec.h, DEFAULT_H) };
}

export const CARD_ROLES = new Set(["paper", "photo"]);
export const STAY_PUT_ROLES = new Set([
  "source", "tie", "key", "cheer", "button", "copy", "open", "handoff",
  "sfx", "stage", "asknext", "tourjob", "tourtuck", "tourasks", "tournotch", "tourfade",
]);
export const SCREEN_ROLES = new Set([
  "point", "target", "hover", "type", "ring", "frame", "underline", "check", "cross",
  "strike", "scroll", "label", "num", "connect", "trace",
]);

export function isCardMark(mark: Mark): boolean {
  if (mark.stage !== undefined) return true;
  if (mark.role === "paper" || mark.role === "photo") return true;
  return mark.do === "image" && mark.role !== "source";
}

export function pointsAtScreen(mark: Mark): boolean {
  return mark.do === "highlight" || (typeof mark.role === "string" && SCREEN_ROLES.has(mark.role));
}

export function staysPut(mark: Mark): boolean {
  return typeof mark.role === "string" && STAY_PUT_ROLES.has(mark.role);
}

// A mark that may leave a worker or a session: own enumerable fields, no functions or symbols.
export function clean<T extends object>(m: T): T {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(m)) {
    const v = (m as Record<string, unknown>)[key];
    if (typeof v === "function" || typeof v === "symbol") continue;
    out[key] = v;
  }
  return out as T;
}

export const MARK_KINDS = new Set([
  "line", "arrow", "circle", "ellipse", "rect", "poly", "path", "text", "highlight", "dot",
  "image", "window", "molecule", "stage3d", "part3d", "label3d", "motion3d", "camera3d", "tick3d", "edit",
]);
