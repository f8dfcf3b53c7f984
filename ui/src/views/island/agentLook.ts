// A coding agent's generated face: a fixed look per agent key, never in the assistant's own
// colour family, and the extras its SVG overlay draws.
import type { FaceAvatar, FaceMood } from "../../common/appearance";
import type { IslandPromptItem } from "./islandState";

type Swatch = { name: string; rgb: [number, number, number]; resembles: string | null };

export const AGENT_SWATCHES: readonly Swatch[] = [
  { name: "coral", rgb: [255, 107, 97], resembles: null },
  { name: "cyan", rgb: [51, 230, 250], resembles: "sky" },
  { name: "lime", rgb: [163, 245, 77], resembles: null },
  { name: "tangerine", rgb: [255, 143, 46], resembles: "amber" },
  { name: "violet", rgb: [173, 117, 255], resembles: "lavender" },
  { name: "magenta", rgb: [255, 87, 194], resembles: "pink" },
  { name: "emerald", rgb: [56, 235, 153], resembles: "mint" },
  { name: "gold", rgb: [255, 224, 61], resembles: "amber" },
];

const AVATARS: readonly FaceAvatar[] = ["classic", "glow", "sparkle", "pixel", "beads"];
const MOODS: readonly FaceMood[] = ["happy", "playful", "calm", "sassy"];
const PROPORTIONS = [
  { name: "balanced", scaleX: 1, scaleY: 1 },
  { name: "wide", scaleX: 1.14, scaleY: 0.9 },
  { name: "tall", scaleX: 0.88, scaleY: 1.12 },
  { name: "petite", scaleX: 0.88, scaleY: 0.88 },
  { name: "bold", scaleX: 1.08, scaleY: 1.06 },
] as const;
export type PupilStyle = "classic" | "tinted" | "brightDot" | "ring";
const PUPIL_STYLES: readonly PupilStyle[] = ["classic", "tinted", "brightDot", "ring"];
export type Accessory = "none" | "brows" | "glasses" | "monocle" | "antenna" | "spark" | "lashes";
const ACCESSORIES: readonly Accessory[] = ["none", "brows", "glasses", "monocle", "antenna", "spark", "lashes"];

export type AgentLook = {
  id: string;
  swatch: string;
  colorCss: string;
  pupilInkCss: string;
  avatar: FaceAvatar;
  mood: FaceMood;
  proportion: { scaleX: number; scaleY: number };
  pupilStyle: PupilStyle;
  accessory: Accessory;
};

const MASK = (1n << 64n) - 1n;

function fnv1a64(key: string): bigint {
  let hash = 0xcbf29ce484222325n;
  for (const byte of new TextEncoder().encode(key)) {
    hash ^= BigInt(byte);
    hash = (hash * 0x100000001b3n) & MASK;
  }
  return hash;
}

function splitMix64(seed: bigint): () => bigint {
  let state = seed;
  return () => {
    state = (state + 0x9e3779b97f4a7c15n) & MASK;
    let z = state;
    z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & MASK;
    z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & MASK;
    return z ^ (z >> 31n);
  };
}

const pick = <T>(list: readonly T[], value: bigint): T => list[Number(value % BigInt(list.length))];
const rgbCss = ([r, g, b]: readonly number[]) => `rgb(${r}, ${g}, ${b})`;

export function agentLook(key: string, avoidingZanvelColor = "white"): AgentLook {
  const next = splitMix64(fnv1a64(key));
  const allowed = AGENT_SWATCHES.filter((s) => s.resembles !== avoidingZanvelColor);
  const swatch = pick(allowed.length > 0 ? allowed : AGENT_SWATCHES, next());
  const avatar = pick(AVATARS, next());
  const mood = pick(MOODS, next());
  const proportion = pick(PROPORTIONS, next());
  const pupilStyle = pick(PUPIL_STYLES, next());
  next();
  const accessory = pick(ACCESSORIES, next());
  const [r, g, b] = swatch.rgb;
  const dark = pupilStyle === "classic" || pupilStyle === "brightDot";
  return {
    id: key,
    swatch: swatch.name,
    colorCss: rgbCss(swatch.rgb),
    pupilInkCss: dark ? "#000000" : rgbCss([Math.round(0.14 * r), Math.round(0.14 * g), Math.round(0.18 * b)]),
    avatar,
    mood,
    proportion: { scaleX: proportion.scaleX, scaleY: proportion.scaleY },
    pupilStyle,
    accessory,
  };
}

export const agentKey = (prompt: IslandPromptItem) => (prompt.sessionID.trim() !== "" ? prompt.sessionID.trim() : prompt.id);

// One shape of the overlay: a line, a circle (filled or stroked) or a rounded rectangle.
export type ExtraShape =
  | { kind: "line"; x1: number; y1: number; x2: number; y2: number; color: string; opacity: number; width: number }
  | { kind: "circle"; cx: number; cy: number; r: number; fill?: string; stroke?: string; opacity: number; width?: number }
  | { kind: "rect"; x: number; y: number; width: number; height: number; rx: number; color: string; opacity: number; strokeWidth: number };

// The extras of a look drawn over a w × h face: highlight dots or rings, then the accessory.
export function lookExtras(look: AgentLook, w: number, h: number): ExtraShape[] {
  const c = Math.min(0.28 * w, 0.33 * h);
  const e = c * look.proportion.scaleX;
  const k = 1.38 * c * look.proportion.scaleY;
  const g = 0.42 * e;
  const mx = w / 2;
  const my = h / 2;
  const lx = mx - (g + e) / 2;
  const rx = mx + (g + e) / 2;
  const s = Math.max(1, 0.15 * e);
  const color = look.colorCss;
  const shapes: ExtraShape[] = [];
  const line = (x1: number, y1: number, x2: number, y2: number, stroke: string, opacity: number, width: number) =>
    shapes.push({ kind: "line", x1, y1, x2, y2, color: stroke, opacity, width });
  if (look.pupilStyle === "brightDot" && (look.avatar === "classic" || look.avatar === "pixel")) {
    const r = Math.max(1.3, 0.17 * e) / 2;
    for (const eye of [lx, rx]) shapes.push({ kind: "circle", cx: eye - 0.18 * e + r, cy: my - 0.24 * k + r, r, fill: "white", opacity: 0.92 });
  }
  if (look.pupilStyle === "ring" && look.avatar === "classic") {
    for (const eye of [lx, rx]) shapes.push({ kind: "circle", cx: eye, cy: my, r: 0.34 * e, stroke: "white", opacity: 0.42, width: Math.max(0.75, 0.08 * e) });
  }
  switch (look.accessory) {
    case "brows":
      line(lx - 0.46 * e, my - 0.64 * k, lx + 0.42 * e, my - 0.78 * k, color, 0.88, s);
      line(rx - 0.42 * e, my - 0.78 * k, rx + 0.46 * e, my - 0.64 * k, color, 0.88, s);
      break;
    case "glasses": {
      const width = Math.max(0.85, 0.11 * e);
      for (const eye of [lx, rx]) {
        shapes.push({ kind: "rect", x: eye - 0.72 * e, y: my - 0.66 * k, width: 1.44 * e, height: 1.32 * k, rx: 0.32 * e, color: "white", opacity: 0.72, strokeWidth: width });
      }
      line(lx + 0.72 * e, my - 0.1 * k, rx - 0.72 * e, my - 0.1 * k, "white", 0.72, width);
      break;
    }
    case "monocle": {
      const m = Math.max(e, k);
      shapes.push({ kind: "circle", cx: rx, cy: my, r: 0.66 * m, stroke: "white", opacity: 0.76, width: Math.max(0.9, 0.12 * e) });
      line(rx + 0.475 * m, my + 0.475 * m, rx + 0.61 * m, my + 0.76 * m, color, 0.6, Math.max(0.9, 0.12 * e));
      break;
    }
    case "antenna": {
      const t = Math.max(2, my - 1.08 * k);
      line(mx, my - 0.66 * k, mx, t + 1.5, color, 0.75, Math.max(0.9, 0.12 * e));
      shapes.push({ kind: "circle", cx: mx, cy: t, r: Math.max(1.5, 0.18 * e), fill: color, opacity: 1 });
      break;
    }
    case "spark": {
      const arm = Math.max(2.2, 0.28 * e);
      const x = rx + 0.66 * e;
      const y = my - 0.56 * k;
      const width = Math.max(1, 0.12 * e);
      line(x - arm, y, x + arm, y, color, 0.95, width);
      line(x, y - arm, x, y + arm, color, 0.95, width);
      break;
    }
    case "lashes":
      line(lx - 0.46 * e, my - 0.36 * k, lx - 0.76 * e, my - 0.58 * k, color, 0.88, s);
      line(rx + 0.46 * e, my - 0.36 * k, rx + 0.76 * e, my - 0.58 * k, color, 0.88, s);
      break;
    case "none":
      break;
  }
  return shapes;
}
