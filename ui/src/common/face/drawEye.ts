// Draws one eye of a pose on a 2D canvas in one of the five avatar styles.
import type { FaceAvatar, FaceMood } from "../appearance";
import { CLOSED_BELOW, clamp, moodTable, type EyePose } from "./faceModel";

export type EyeStyle = { avatar: FaceAvatar; mood: FaceMood; eyeColor: string; pupilColor: string };

type Box = { left: number; top: number; width: number; height: number };

const HEART_COLOR = "#ff5c80";

function ellipsePath(ctx: CanvasRenderingContext2D, cx: number, cy: number, width: number, height: number): void {
  ctx.beginPath();
  ctx.ellipse(cx, cy, width / 2, height / 2, 0, 0, Math.PI * 2);
}

function circle(ctx: CanvasRenderingContext2D, left: number, top: number, diameter: number, color: string): void {
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.arc(left + diameter / 2, top + diameter / 2, diameter / 2, 0, Math.PI * 2);
  ctx.fill();
}

// Clips the eye by its lid: a flat upper lid (sassy), a relaxed curved upper lid (calm) or
// smiling cheeks from below (happy, playful).
function clipLid(ctx: CanvasRenderingContext2D, box: Box, open: number, mood: FaceMood, snap: number): void {
  const cheek = moodTable[mood].cheek;
  if (open >= 1 && cheek === 0) return;
  const depth = box.height * Math.max(1 - open, cheek);
  if (depth <= 0) return;
  const pad = box.width;
  const left = box.left - pad;
  const right = box.left + box.width + pad;
  const top = box.top - pad;
  const bottom = box.top + box.height + pad;
  const middle = box.left + box.width / 2;
  ctx.beginPath();
  if (mood === "sassy") {
    const lid = Math.round((box.top + depth) / snap) * snap;
    ctx.rect(left, lid, right - left, bottom - lid);
  } else if (mood === "calm") {
    const lid = box.top + depth;
    ctx.moveTo(left, lid + 0.6 * depth);
    ctx.quadraticCurveTo(middle, lid - 0.9 * depth, right, lid + 0.6 * depth);
    ctx.lineTo(right, bottom);
    ctx.lineTo(left, bottom);
  } else {
    const lid = box.top + box.height - depth;
    ctx.moveTo(left, top);
    ctx.lineTo(right, top);
    ctx.lineTo(right, lid + 0.7 * depth);
    ctx.quadraticCurveTo(middle, lid - 1.1 * depth, left, lid + 0.7 * depth);
  }
  ctx.closePath();
  ctx.clip();
}

function drawHeart(ctx: CanvasRenderingContext2D, cx: number, cy: number, e: number): void {
  const q = 1.2 * e;
  const at = (x: number, y: number): [number, number] => [cx + x * q, cy + y * q];
  ctx.fillStyle = HEART_COLOR;
  ctx.beginPath();
  ctx.moveTo(...at(0, 0.45));
  ctx.bezierCurveTo(...at(-0.15, 0.3), ...at(-0.5, 0.15), ...at(-0.5, -0.1));
  ctx.bezierCurveTo(...at(-0.5, -0.45), ...at(-0.05, -0.45), ...at(0, -0.25));
  ctx.bezierCurveTo(...at(0.05, -0.45), ...at(0.5, -0.45), ...at(0.5, -0.1));
  ctx.bezierCurveTo(...at(0.5, 0.15), ...at(0.15, 0.3), ...at(0, 0.45));
  ctx.fill();
}

function drawGlow(ctx: CanvasRenderingContext2D, eye: EyePose, cx: number, cy: number, e: number, h: number, color: string): void {
  const width = 0.92 * e;
  const height = Math.max(0.45 * width, h * eye.open);
  const x = cx + 0.12 * e * eye.look.x - width / 2;
  const y = cy + 0.1 * e * eye.look.y - height / 2;
  ctx.shadowColor = color;
  ctx.shadowBlur = 0.8 * e;
  ctx.beginPath();
  ctx.roundRect(x, y, width, height, Math.min(width, height) / 2);
  ctx.fill();
}

function drawPixel(ctx: CanvasRenderingContext2D, eye: EyePose, o: number, cx: number, cy: number, e: number, style: EyeStyle): void {
  const p = Math.max(1, Math.round(e / 4));
  const width = 4 * p;
  const height = Math.round(5 * p * Math.max(1, o));
  const box = { left: Math.round(cx - width / 2), top: Math.round(cy - height / 2), width, height };
  ctx.save();
  clipLid(ctx, box, o, style.mood, p);
  ctx.beginPath();
  ctx.rect(box.left, box.top, width, height);
  ctx.fill();
  ctx.clip();
  const side = eye.pupil < 0.8 ? p : 2 * p;
  const cellLeft = box.left + p + Math.round(eye.look.x * p);
  const cellTop = box.top + height / 2 - p + Math.round(1.5 * eye.look.y * p);
  ctx.fillStyle = style.pupilColor;
  ctx.fillRect(cellLeft + (2 * p - side) / 2, cellTop + (2 * p - side) / 2, side, side);
  ctx.restore();
}

function drawBead(ctx: CanvasRenderingContext2D, eye: EyePose, o: number, cx: number, cy: number, e: number, mood: FaceMood): void {
  const width = 0.82 * e;
  const height = width * Math.max(1, o);
  const x = cx + 0.14 * e * eye.look.x;
  const y = cy + 0.12 * e * eye.look.y;
  ctx.save();
  clipLid(ctx, { left: x - width / 2, top: y - height / 2, width, height }, o, mood, 1);
  ellipsePath(ctx, x, y, width, height);
  ctx.fill();
  circle(ctx, x - 0.28 * width, y - 0.3 * height, 0.18 * e, "rgba(255,255,255,0.6)");
  ctx.restore();
}

function drawRound(ctx: CanvasRenderingContext2D, eye: EyePose, o: number, cx: number, cy: number, e: number, h: number, style: EyeStyle): void {
  const sparkle = style.avatar === "sparkle";
  const width = sparkle ? 1.2 * e : e;
  const height = (sparkle ? 1.2 * e : h) * Math.max(1, o);
  ctx.save();
  clipLid(ctx, { left: cx - width / 2, top: cy - height / 2, width, height }, o, style.mood, 1);
  ellipsePath(ctx, cx, cy, width, height);
  ctx.fill();
  ctx.clip();
  const radius = 0.3 * e * eye.pupil;
  const roomX = Math.max(0, width / 2 - radius - 0.05 * width);
  const roomY = Math.max(0, height / 2 - radius - 0.05 * width);
  const px = cx + eye.look.x * roomX;
  const py = cy + eye.look.y * roomY;
  ctx.fillStyle = style.pupilColor;
  ctx.beginPath();
  ctx.arc(px, py, Math.max(0, radius), 0, Math.PI * 2);
  ctx.fill();
  if (sparkle) {
    circle(ctx, px - 0.95 * radius, py - 1.05 * radius, 0.28 * e, "#ffffff");
    circle(ctx, px + 0.35 * radius, py + 0.3 * radius, 0.14 * e, "rgba(255,255,255,0.85)");
  }
  ctx.restore();
}

export function drawEye(ctx: CanvasRenderingContext2D, eye: EyePose, cx: number, cy: number, e: number, h: number, style: EyeStyle): void {
  ctx.save();
  ctx.lineWidth = Math.max(1.4, 0.26 * e);
  ctx.lineCap = style.avatar === "pixel" ? "square" : "round";
  ctx.lineJoin = "round";
  ctx.strokeStyle = style.eyeColor;
  ctx.fillStyle = style.eyeColor;
  const o = clamp(eye.open, 0, 1.4);
  if (eye.shape === "happy") {
    ctx.beginPath();
    ctx.moveTo(cx - e / 2, cy + 0.12 * h);
    ctx.quadraticCurveTo(cx, cy - 0.42 * h, cx + e / 2, cy + 0.12 * h);
    ctx.stroke();
  } else if (eye.shape === "cross") {
    const s = 0.42 * e;
    ctx.beginPath();
    ctx.moveTo(cx - s, cy - s);
    ctx.lineTo(cx + s, cy + s);
    ctx.moveTo(cx + s, cy - s);
    ctx.lineTo(cx - s, cy + s);
    ctx.stroke();
  } else if (eye.shape === "heart") {
    drawHeart(ctx, cx, cy, e);
  } else if (o < CLOSED_BELOW) {
    ctx.beginPath();
    ctx.moveTo(cx - e / 2, cy);
    ctx.quadraticCurveTo(cx, cy + 0.22 * h, cx + e / 2, cy);
    ctx.stroke();
  } else if (style.avatar === "glow") {
    drawGlow(ctx, eye, cx, cy, e, h, style.eyeColor);
  } else if (style.avatar === "pixel") {
    drawPixel(ctx, eye, o, cx, cy, e, style);
  } else if (style.avatar === "beads") {
    drawBead(ctx, eye, o, cx, cy, e, style.mood);
  } else {
    drawRound(ctx, eye, o, cx, cy, e, h, style);
  }
  ctx.restore();
}
