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

function glassAlpha(style: string, clarity: number, dark: boolean): number {
  if (dark) return style === "clear" ? 0.84 * (0.85 - 0.25 * clarity) : 0.84;
  return style === "clear" ? 0.9 - 0.14 * clarity : 0.86;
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
    backgroundColor: dark ? `rgba(40, 40, 44, ${alpha})` : `rgba(250, 250, 252, ${alpha})`,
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
