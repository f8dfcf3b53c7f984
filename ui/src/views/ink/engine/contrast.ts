// Keeping ink readable: the brightness of colours, the ink a mark needs over what lies under it,
// the halo colour of words on a card, and which window a mark is drawn on.
import { shade, tone, type Mark } from "./marks";
import { markBox } from "./sections";

export type Box = [number, number, number, number];

const HEX = /^#[0-9a-fA-F]{6}$/;

// The channels of each colour read so far; callers get their own copy.
const channelsRead = new Map<string, readonly [number, number, number] | null>();

function channels(colour: unknown): [number, number, number] | null {
  const c = tone(colour);
  let v = channelsRead.get(c);
  if (v === undefined) {
    v = HEX.test(c) ? [parseInt(c.slice(1, 3), 16), parseInt(c.slice(3, 5), 16), parseInt(c.slice(5, 7), 16)] : null;
    if (channelsRead.size < 4096) channelsRead.set(c, v);
  }
  return v ? [v[0], v[1], v[2]] : null;
}

// 0 to 1 for a tone name or a six-digit hex; null for anything else.
export function lumaOf(colour: unknown): number | null {
  const c = channels(colour);
  return c ? (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255 : null;
}

export function isChromatic(colour: unknown): boolean {
  const c = channels(colour);
  return c !== null && Math.max(...c) - Math.min(...c) > 40;
}

export function mixToWhite(colour: string, k: number): string {
  const c = channels(colour)!;
  return "#" + c.map((v) => Math.round(v + (255 - v) * k).toString(16).padStart(2, "0")).join("");
}

// Mixes `over` on top of `under` by `alpha`.
export function blend(under: string, over: string, alpha: number): string {
  const a = channels(under), b = channels(over);
  if (!a || !b) return under;
  return "#" + a.map((v, i) => Math.round(v + (b[i] - v) * alpha).toString(16).padStart(2, "0")).join("").toUpperCase();
}

const KEEP_KINDS = new Set(["image", "window", "stage3d", "part3d", "label3d", "highlight", "molecule", "edit", "motion3d", "camera3d", "tick3d"]);

export function keepsColour(m: Mark): boolean {
  return KEEP_KINDS.has(m.do) || m.role === "paper" || m.role === "key";
}

// The ink that reads over a ground of brightness `under`: the colour itself when it differs
// enough, else its hue shaded or lightened, else a plain dark or light ink.
export function readableOver(colour: string, under: number, words: boolean): string {
  const own = lumaOf(colour);
  if (own === null) return colour;
  const bright = under > 0.58;
  const needed = words ? (bright ? 0.3 : 0.45) : 0.2;
  if (Math.abs(own - under) >= needed) return colour;
  if (isChromatic(colour)) {
    for (let step = 2; step <= 17; step++) {
      const k = step * 0.05;
      const c = bright ? String(shade(tone(colour), k)) : mixToWhite(colour, k);
      if (Math.abs(lumaOf(c)! - under) >= needed) return c;
    }
  }
  if (bright) return "#15171C";
  return words && own > 0.35 ? "#C9CDD4" : "#FFFFFF";
}

export type LumProbe = (x: number, y: number, w: number, h: number) => number;

// The screen's brightness in four 8-unit strips just outside a box, by area over the known
// strips; null when the probe knows none.
export function bandBrightness(box: Box, probe: LumProbe): number | null {
  const [x0, y0, x1, y1] = box;
  const w = x1 - x0, h = y1 - y0;
  const strips: Box[] = [
    [x0 - 8, y0 - 8, w + 16, 8], [x0 - 8, y1, w + 16, 8], [x0 - 8, y0, 8, h], [x1, y0, 8, h],
  ];
  let sum = 0, area = 0;
  for (const s of strips) {
    const v = probe(s[0], s[1], s[2], s[3]);
    if (!(typeof v === "number" && v >= 0)) continue;
    const a = s[2] * s[3];
    sum += v * a;
    area += a;
  }
  return area > 0 ? sum / area : null;
}

export interface Ground { box: Box; luma: number; colour: string | null; order: number; window?: Mark }
export interface Tint { box: Box; colour: string; opacity: number; order: number }

const holds = (b: Box, x: number, y: number) => x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
const centre = (b: Box): [number, number] => [(b[0] + b[2]) / 2, (b[1] + b[3]) / 2];

// A ground's live box: a window's current size, as it grows.
export function liveBox(g: Ground): Box {
  const m = g.window;
  if (!m || !Array.isArray(m.at)) return g.box;
  const x = Number((m.at as number[])[0]), y = Number((m.at as number[])[1]);
  return [x, y, x + Number(m.w), y + Number(m.h)];
}

export function windowOf(m: Mark): Box | null {
  if (!Array.isArray(m.at)) return null;
  const x = Number((m.at as number[])[0]), y = Number((m.at as number[])[1]), w = Number(m.w), h = Number(m.h);
  return [x, y, x + w, y + h].every(Number.isFinite) ? [x, y, x + w, y + h] : null;
}

const overlap = (a: Box, b: Box) =>
  Math.max(0, Math.min(a[2], b[2]) - Math.max(a[0], b[0])) * Math.max(0, Math.min(a[3], b[3]) - Math.max(a[1], b[1]));

// Whether a mark of box b is drawn on a window of box w.
export function belongsToWindow(b: Box, w: Box, tagged: boolean): boolean {
  if (tagged) return true;
  const area = (b[2] - b[0]) * (b[3] - b[1]);
  if (area > 0 && overlap(b, w) >= 0.4 * area) return true;
  const [cx, cy] = centre(b);
  if (holds(w, cx, cy)) return true;
  const across = Math.max(0, Math.min(b[2], w[2]) - Math.max(b[0], w[0]));
  return across >= 0.6 * (b[2] - b[0]) && b[1] >= w[1] && b[1] <= w[3] + 48 && b[3] - b[1] <= 120;
}

const sameOrigin = (inner: unknown, onWindow: unknown) =>
  Array.isArray(inner) && Array.isArray(onWindow) &&
  Math.abs(Number(inner[0]) - Number(onWindow[0])) <= 1 && Math.abs(Number(inner[1]) - Number(onWindow[1])) <= 1;

// The ground under a mark of box b: the latest that holds its centre, else the latest window it
// belongs to.
export function groundUnder(b: Box, m: Mark, grounds: Ground[]): Ground | null {
  const [cx, cy] = centre(b);
  for (let k = grounds.length - 1; k >= 0; k--) if (holds(liveBox(grounds[k]), cx, cy)) return grounds[k];
  for (let k = grounds.length - 1; k >= 0; k--) {
    const g = grounds[k];
    if (!g.window || g.window.__erased === true) continue;
    if (belongsToWindow(b, liveBox(g), sameOrigin(g.window.inner, m.onWindow))) return g;
  }
  return null;
}

// A mark's box (from its data unless given) and the ground under it, each found once when first asked.
export class MarkGround {
  #box: Box | null | undefined;
  #ground: Ground | null | undefined;
  constructor(readonly mark: Mark, private readonly grounds: Ground[], box?: Box | null) {
    this.#box = box;
  }

  get box(): Box | null {
    if (this.#box === undefined) this.#box = markBox(this.mark);
    return this.#box;
  }

  get ground(): Ground | null {
    if (this.#ground === undefined) this.#ground = this.box ? groundUnder(this.box, this.mark, this.grounds) : null;
    return this.#ground;
  }
}

// The halo colour of words on a card: the ground's colour with the tints drawn over it since.
export function knockoutFor(place: MarkGround, tints: Tint[]): string | null {
  const { mark: m, box: b } = place;
  if (m.do !== "text" || m.under || m.knockout === false || m.role === "cheer" || !b) return null;
  const ground = place.ground;
  if (!ground || !ground.colour) return null;
  const [cx, cy] = centre(b);
  let colour = ground.colour;
  for (const t of tints) {
    if (t.order <= ground.order || !holds(t.box, cx, cy)) continue;
    colour = t.opacity >= 0.99 ? t.colour : blend(colour, t.colour, t.opacity);
  }
  return colour;
}

// The ink of a mark on the screen overlay over what lies under it.
export function readableColour(place: MarkGround, colour: string, probe: LumProbe | null): string {
  const { mark: m, box: b } = place;
  if (keepsColour(m) || !b || lumaOf(colour) === null) return colour;
  const ground = place.ground;
  const under = ground ? ground.luma : probe ? bandBrightness(b, probe) : null;
  if (under === null) return colour;
  return readableOver(colour, under, m.do === "text");
}
