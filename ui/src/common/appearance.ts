// Appearance values as the overlay pages receive them in "app-state", and the glass surfaces
// and shadows made from them. Pure functions; the pages recompute surfaces on every rendering.
import { basePalette } from "./palette";

export const APPEARANCES = ["dark", "light"] as const;
export const GLASS_STYLES = ["tinted", "clear", "solid"] as const;
export const FACE_AVATARS = ["classic", "glow", "sparkle", "pixel", "beads"] as const;
export const FACE_COLORS = ["white", "mint", "sky", "lavender", "pink", "amber"] as const;
export const FACE_MOODS = ["happy", "playful", "calm", "sassy"] as const;

export type Appearance = (typeof APPEARANCES)[number];
export type GlassStyle = (typeof GLASS_STYLES)[number];
export type FaceAvatar = (typeof FACE_AVATARS)[number];
export type FaceColorName = (typeof FACE_COLORS)[number];
export type FaceMood = (typeof FACE_MOODS)[number];

export type GlassValue = { style: GlassStyle; clarity: number };
export type FaceLook = { avatar: FaceAvatar; color: FaceColorName; mood: FaceMood };
export type AppearanceValues = { appearance: Appearance; glass: GlassValue; face: FaceLook };

export const defaultAppearanceValues: AppearanceValues = {
  appearance: "dark",
  glass: { style: "tinted", clarity: 0.55 },
  face: { avatar: "classic", color: "white", mood: "happy" },
};

export type GlassSurface = {
  backgroundColor: string;
  textColor: string;
  useBlur: boolean;
  boxShadow: string;
};

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

function pick<T extends string>(allowed: readonly T[], value: unknown, previous: T): T {
  return allowed.find((entry) => entry === value) ?? previous;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function mergeGlass(previous: GlassValue, raw: unknown): GlassValue {
  if (!isRecord(raw)) return previous;
  const clarity =
    typeof raw.clarity === "number" && Number.isFinite(raw.clarity) ? clamp01(raw.clarity) : previous.clarity;
  return { style: pick(GLASS_STYLES, raw.style, previous.style), clarity };
}

function mergeFace(previous: FaceLook, raw: unknown): FaceLook {
  if (!isRecord(raw)) return previous;
  return {
    avatar: pick(FACE_AVATARS, raw.avatar, previous.avatar),
    color: pick(FACE_COLORS, raw.color, previous.color),
    mood: pick(FACE_MOODS, raw.mood, previous.mood),
  };
}

// Reads the appearance fields of one "app-state" payload; every field that is missing or
// invalid keeps the previous value, and a clarity outside 0..1 is clamped.
export function mergeAppearanceValues(previous: AppearanceValues, state: unknown): AppearanceValues {
  if (!isRecord(state)) return previous;
  return {
    appearance: pick(APPEARANCES, state.appearance, previous.appearance),
    glass: mergeGlass(previous.glass, state.glass),
    face: mergeFace(previous.face, state.face),
  };
}

const RGB_PATTERN = /^rgb\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)$/;

// rgb(r, g, b) becomes rgba(r, g, b, alpha); any other text is returned unchanged.
export function toRgba(color: string, alpha: number): string {
  const match = RGB_PATTERN.exec(color.trim());
  if (!match) return color;
  return `rgba(${match[1]}, ${match[2]}, ${match[3]}, ${alpha})`;
}

function roundAlpha(value: number): string {
  return String(Math.round(value * 1000) / 1000);
}

type Rgb = [number, number, number];

const DARK_GLASS: Rgb = [40, 40, 44];
const LIGHT_GLASS: Rgb = [250, 250, 252];
const BACKDROP_EXTREMES: Rgb[] = [
  [0, 0, 0],
  [255, 255, 255],
];
const GLASS_TEXT_CONTRAST = 4.5;

// "#rrggbb", "rgb(r, g, b)" or "rgba(r, g, b, a)" as a colour and its alpha.
export function parseColor(color: string): { rgb: Rgb; alpha: number } {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color.trim());
  if (hex) return { rgb: [parseInt(hex[1], 16), parseInt(hex[2], 16), parseInt(hex[3], 16)], alpha: 1 };
  const parts = /^rgba?\(([^)]*)\)$/.exec(color.trim())?.[1].split(",").map(Number) ?? [];
  return { rgb: [parts[0] ?? 0, parts[1] ?? 0, parts[2] ?? 0], alpha: parts[3] ?? 1 };
}

function over(top: Rgb, alpha: number, below: Rgb): Rgb {
  return [0, 1, 2].map((i) => top[i] * alpha + below[i] * (1 - alpha)) as Rgb;
}

function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The WCAG contrast ratio of two opaque colours.
export function contrastRatio(a: Rgb, b: Rgb): number {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

// The lowest contrast that `text` keeps on a surface of `surface` at `alpha` over any backdrop:
// the worst backdrop is pure black or pure white.
export function worstGlassContrast(surface: Rgb, alpha: number, text: string): number {
  const ink = parseColor(text);
  return Math.min(
    ...BACKDROP_EXTREMES.map((backdrop) => {
      const behind = over(surface, alpha, backdrop);
      return contrastRatio(over(ink.rgb, ink.alpha, behind), behind);
    }),
  );
}

// The least alpha (to three decimals, rounded up) at which `text` keeps 4.5:1 on the surface over
// any backdrop. The shell's windows cannot blur the desktop behind them, so what shows through a
// glass surface is only dimmed by it.
function opaqueEnoughAlpha(surface: Rgb, text: string): number {
  let low = 0;
  let high = 1;
  for (let step = 0; step < 30; step++) {
    const middle = (low + high) / 2;
    if (worstGlassContrast(surface, middle, text) >= GLASS_TEXT_CONTRAST) high = middle;
    else low = middle;
  }
  return Math.ceil(high * 1000) / 1000;
}

const MIN_DARK_ALPHA = opaqueEnoughAlpha(DARK_GLASS, basePalette.bubbleGlassDarkText);
const MIN_LIGHT_ALPHA = opaqueEnoughAlpha(LIGHT_GLASS, basePalette.bubbleGlassLightText);

function glassAlpha(style: string, clarity: number, dark: boolean): number {
  if (dark) return Math.max(style === "clear" ? 0.84 * (0.85 - 0.25 * clarity) : 0.84, MIN_DARK_ALPHA);
  return Math.max(style === "clear" ? 0.9 - 0.14 * clarity : 0.86, MIN_LIGHT_ALPHA);
}

export function glassSurface(glass: { style: string; clarity: number }, appearance: string, accent?: string): GlassSurface {
  const dark = appearance === "dark";
  const clarity = clamp01(Number.isFinite(glass.clarity) ? glass.clarity : 0);
  const text = dark ? basePalette.bubbleGlassDarkText : basePalette.bubbleGlassLightText;
  const rim = dark ? basePalette.bubbleGlassDarkRim : basePalette.bubbleGlassLightRim;
  const highlight = dark ? "rgba(255, 255, 255, 0.38)" : "rgba(255, 255, 255, 0.95)";
  const drop = dark
    ? "0 4px 14px rgba(0, 0, 0, 0.32), 0 1px 3px rgba(0, 0, 0, 0.22)"
    : "0 4px 12px rgba(0, 0, 0, 0.14), 0 1px 3px rgba(0, 0, 0, 0.08)";
  const accentRing = accent ? `inset 0 0 0 0.75px ${toRgba(accent, dark ? 0.28 : 0.22)}, ` : "";

  if (glass.style === "solid") {
    return {
      backgroundColor: dark ? basePalette.bubbleGlassDarkSolid : basePalette.bubbleGlassLightSolid,
      textColor: text,
      useBlur: false,
      boxShadow: `${accentRing}inset 0 0 0 0.5px ${rim}, ${drop}`,
    };
  }
  const inner = `${accentRing}inset 0 0.5px 0 ${highlight}, inset 0 0 0 0.5px ${rim}`;
  const alpha = roundAlpha(glassAlpha(glass.style, clarity, dark));
  return {
    backgroundColor: `rgba(${(dark ? DARK_GLASS : LIGHT_GLASS).join(", ")}, ${alpha})`,
    textColor: text,
    useBlur: true,
    boxShadow: `${inner}, ${drop}`,
  };
}

export function userBubbleShadow(appearance: string): string {
  if (appearance === "dark") {
    return `inset 0 0 0 0.5px ${basePalette.bubbleUserDarkBorder}, 0 3px 14px rgba(0, 0, 0, 0.30)`;
  }
  return `inset 0 0 0 0.5px ${basePalette.bubbleUserLightBorder}, 0 3px 14px rgba(0, 0, 0, 0.16)`;
}
