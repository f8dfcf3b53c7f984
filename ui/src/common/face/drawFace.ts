// Draws a whole pose on a 2D canvas: eye layout, the drift towards the gaze and the snore "z"s.
import type { FaceAvatar, FaceColorName, FaceMood } from "../appearance";
import { drawEye, type EyeStyle } from "./drawEye";
import { EXACT_POSE, faceColors, type Pose, type PoseTolerance } from "./faceModel";

export type FaceLookOptions = {
  avatar: FaceAvatar;
  color: FaceColorName;
  mood: FaceMood;
  isLight: boolean;
  tintOverride?: string;
  inkOverride?: string;
};

// Dark ink on white for a white face in the light appearance, unless a tint is forced.
export function eyeColors(options: FaceLookOptions): { eyeColor: string; pupilColor: string } {
  if (options.isLight && options.color === "white" && !options.tintOverride) {
    return { eyeColor: "rgba(0,0,0,0.86)", pupilColor: "#ffffff" };
  }
  return {
    eyeColor: options.tintOverride ?? faceColors[options.color] ?? faceColors.white,
    pupilColor: options.inkOverride ?? "#000000",
  };
}

export type FaceLayout = { x: number; y: number; eyeWidth: number; eyeHeight: number; gap: number };

const EYE_HEIGHT = 1.38;

function eyeWidthOf(width: number, height: number): number {
  return Math.min(0.28 * width, 0.33 * height);
}

export function faceLayout(pose: Pose, width: number, height: number, avatar: FaceAvatar): FaceLayout {
  const e = eyeWidthOf(width, height);
  const h = EYE_HEIGHT * e;
  const u = e / 9;
  const drift = avatar === "glow" || avatar === "beads" ? 0.42 : 0.22;
  const lookX = (pose.left.look.x + pose.right.look.x) / 2;
  const lookY = (pose.left.look.y + pose.right.look.y) / 2;
  return {
    x: width / 2 + pose.offset.x * u + lookX * e * drift,
    y: height / 2 + pose.offset.y * u + lookY * e * drift * 0.75,
    eyeWidth: e,
    eyeHeight: h,
    gap: 0.42 * e,
  };
}

function drawSnore(ctx: CanvasRenderingContext2D, layout: FaceLayout, snore: number, t: number, color: string): void {
  const { x, y, eyeWidth: e, eyeHeight: h, gap: g } = layout;
  for (const i of [0, 1]) {
    const s = (((0.4 * t + 0.5 * i) % 1) + 1) % 1;
    ctx.save();
    ctx.fillStyle = color;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.globalAlpha = 0.8 * snore * Math.sin(Math.PI * s);
    // The font keeps one size, the eye width, and the letter is scaled to its size: a font of a
    // new size is a new font lookup, far dearer than the drawing.
    ctx.font = `800 ${e}px system-ui, sans-serif`;
    ctx.translate(x + g / 2 + e * (0.7 + 0.5 * s), y - h * (0.45 + 0.5 * s));
    ctx.scale(0.6 + 0.4 * s, 0.6 + 0.4 * s);
    ctx.fillText("z", 0, 0);
    ctx.restore();
  }
}

export function drawFace(ctx: CanvasRenderingContext2D, pose: Pose, width: number, height: number, t: number, options: FaceLookOptions): void {
  const layout = faceLayout(pose, width, height, options.avatar);
  const style: EyeStyle = { avatar: options.avatar, mood: options.mood, ...eyeColors(options) };
  const half = (layout.gap + layout.eyeWidth) / 2;
  drawEye(ctx, pose.left, layout.x - half, layout.y, layout.eyeWidth, layout.eyeHeight * pose.stretch, style);
  drawEye(ctx, pose.right, layout.x + half, layout.y, layout.eyeWidth, layout.eyeHeight * pose.stretch, style);
  if (pose.snore > 0) drawSnore(ctx, layout, pose.snore, t, style.eyeColor);
}

// The canvas's pixel size for a CSS size at a device pixel ratio, capped at three times.
export function canvasPixelSize(width: number, height: number, pixelRatio: number | undefined): { scale: number; width: number; height: number } {
  const scale = Math.min(pixelRatio || 1, 3);
  return { scale, width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

// The finest step worth a paint, in device pixels: smaller moves of a slow drift are not seen.
export const DRAWN_STEP = 1 / 8;

// The pose changes that move nothing drawFace draws by `step` device pixels on a canvas of this
// CSS size at `scale` device pixels a CSS pixel. An offset unit is a ninth of the eye width; a
// unit of an eye's openness, look or pupil or of the stretch moves at most the eye's height.
export function drawnTolerance(width: number, height: number, scale: number, step = DRAWN_STEP): PoseTolerance {
  const eye = eyeWidthOf(width, height) * scale;
  if (!(eye > 0)) return EXACT_POSE;
  return {
    offset: Math.max(EXACT_POSE.offset, (9 * step) / eye),
    eye: Math.max(EXACT_POSE.eye, step / (EYE_HEIGHT * eye)),
  };
}

// drawnTolerance at the pixel ratio that `ratio` tells, worked out again only when it changed.
export function toleranceAtPixelRatio(width: number, height: number, ratio: () => number | undefined, step = DRAWN_STEP): () => PoseTolerance {
  let known: number | undefined | null = null;
  let tolerance = EXACT_POSE;
  return () => {
    const now = ratio();
    if (now !== known) {
      known = now;
      tolerance = drawnTolerance(width, height, canvasPixelSize(width, height, now).scale, step);
    }
    return tolerance;
  };
}
