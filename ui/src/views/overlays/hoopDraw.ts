// The hoop's drawing: its wire state, the stage's place and transitions, the net's geometry
// during a basket and the canvas painting of board, bracket, net and rim.
import { basePalette } from "../../common/palette";

export type Rect = { x: number; y: number; width: number; height: number };

export type HoopWireState = {
  visible: boolean;
  edge: "left" | "right";
  panel: Rect;
  board: Rect;
  rim: number;
  front: number;
  back: number;
  face: number;
  streak: number;
  swishTick: number;
  missTick: number;
  reduceMotion: boolean;
};

export const BASKET_SECONDS = 0.85;
const FLASH_SECONDS = 0.45;
const NET_INK = "rgba(255, 255, 255, 0.62)";
const BRACKET_INK = "rgba(255, 138, 41, 0.75)";
const MARK_INK = "rgba(255, 138, 41, 0.85)";
const RIM_SHINE = "rgba(255, 255, 255, 0.38)";

const isRect = (v: unknown): v is Rect =>
  typeof v === "object" && v !== null && ["x", "y", "width", "height"].every((k) => typeof (v as Record<string, unknown>)[k] === "number");

// The "hoop-state" payload, or none when it is not one.
export function readHoopState(payload: unknown): HoopWireState | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  const numbers = ["rim", "front", "back", "face", "streak", "swishTick", "missTick"];
  if (typeof p.visible !== "boolean" || typeof p.reduceMotion !== "boolean") return null;
  if (p.edge !== "left" && p.edge !== "right") return null;
  if (!isRect(p.panel) || !isRect(p.board) || !numbers.every((k) => typeof p[k] === "number")) return null;
  return p as unknown as HoopWireState;
}

export function roundedRectPath(
  ctx: Pick<CanvasRenderingContext2D, "beginPath" | "moveTo" | "lineTo" | "quadraticCurveTo" | "closePath">,
  x: number,
  y: number,
  width: number,
  height: number,
  radius: number,
): void {
  const r = Math.min(radius, width / 2, height / 2);
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + width - r, y);
  ctx.quadraticCurveTo(x + width, y, x + width, y + r);
  ctx.lineTo(x + width, y + height - r);
  ctx.quadraticCurveTo(x + width, y + height, x + width - r, y + height);
  ctx.lineTo(x + r, y + height);
  ctx.quadraticCurveTo(x, y + height, x, y + height - r);
  ctx.lineTo(x, y + r);
  ctx.quadraticCurveTo(x, y, x + r, y);
  ctx.closePath();
}

export type StageLayout = {
  rimCentre: number;
  boardTop: number;
  shift: number;
  opacity: number;
  transition: string;
  badge: { x: number; y: number };
  plusOne: { x: number; y: number };
};

export function stageLayout(state: HoopWireState): StageLayout {
  const right = state.edge === "right";
  const cx = (Math.min(state.front, state.back) + Math.max(state.front, state.back)) / 2 - state.panel.x;
  const by = state.board.y - state.panel.y;
  const away = (state.panel.width + 8) * (right ? 1 : -1);
  let transition: string;
  if (state.reduceMotion) transition = "opacity 160ms ease-out";
  else if (state.visible) transition = "transform 420ms cubic-bezier(0.22, 1.32, 0.36, 1), opacity 220ms ease-out";
  else transition = "transform 320ms cubic-bezier(0.32, 0, 0.67, 0), opacity 260ms ease-out";
  return {
    rimCentre: cx,
    boardTop: by,
    shift: state.visible ? 0 : away,
    opacity: state.visible ? 1 : 0,
    transition,
    badge: { x: Math.min(Math.max(cx, 34), state.panel.width - 34), y: Math.max(22, by - 22) },
    plusOne: { x: cx, y: Math.max(10, by - 54) },
  };
}

export type NetGeometry = {
  topLeft: number;
  topWidth: number;
  topCentre: number;
  bottomLeft: number;
  bottomWidth: number;
  bottomY: number;
  controlY: number;
  controlShift: number;
  sway: number;
};

// The net under a rim from a to b at rimY, `t` seconds into a basket (none when still).
export function netGeometry(a: number, b: number, rimY: number, right: boolean, t: number | null): NetGeometry {
  const topLeft = a + 6;
  const topWidth = b - 6 - topLeft;
  const topCentre = topLeft + topWidth / 2;
  let sway = 0;
  let bulge = 0;
  let stretch = 0;
  if (t !== null) {
    const decay = Math.exp(-4.8 * t);
    sway = Math.sin(20 * t) * decay * (right ? 10 : -10);
    bulge = Math.sin(Math.min(11 * t, Math.PI)) * decay * 14;
    stretch = Math.sin(Math.min(9 * t, Math.PI)) * decay * 9;
  }
  const bottomWidth = 0.58 * topWidth + bulge;
  const bottomY = rimY + 56 + stretch;
  return {
    topLeft,
    topWidth,
    topCentre,
    bottomLeft: topCentre - bottomWidth / 2 + sway,
    bottomWidth,
    bottomY,
    controlY: rimY + 0.55 * (bottomY - rimY),
    controlShift: 0.35 * sway,
    sway,
  };
}

// Seconds into the running basket animation, or none.
export function basketTime(now: number, lastBasket: number, reduceMotion: boolean): number | null {
  const t = now - lastBasket;
  return !reduceMotion && t >= 0 && t < BASKET_SECONDS ? t : null;
}

export function flashLevel(t: number | null): number {
  return t === null ? 0 : Math.max(0, 1 - t / FLASH_SECONDS);
}

function strokeNet(ctx: CanvasRenderingContext2D, net: NetGeometry, rimY: number): void {
  ctx.beginPath();
  const curve = (fromX: number, toX: number) => {
    ctx.moveTo(fromX, rimY + 2);
    ctx.quadraticCurveTo((fromX + toX) / 2 + net.controlShift, net.controlY, toX, net.bottomY);
  };
  for (let k = 0; k <= 5; k += 1) {
    const x = net.topLeft + (k / 5) * net.topWidth;
    if (k < 5) curve(x, net.bottomLeft + Math.min(1, k / 5 + 0.24) * net.bottomWidth);
    if (k > 0) curve(x, net.bottomLeft + Math.max(0, k / 5 - 0.24) * net.bottomWidth);
  }
  for (const f of [0.34, 0.68]) {
    const y = rimY + f * (net.bottomY - rimY);
    const width = net.topWidth + (net.bottomWidth - net.topWidth) * f;
    const centre = net.topCentre + net.sway * f;
    ctx.moveTo(centre - width / 2, y);
    ctx.lineTo(centre + width / 2, y);
  }
  for (let k = 0; k < 5; k += 1) {
    const from = net.bottomLeft + (k / 5) * net.bottomWidth;
    const to = net.bottomLeft + ((k + 1) / 5) * net.bottomWidth;
    ctx.moveTo(from, net.bottomY - 4);
    ctx.quadraticCurveTo((from + to) / 2, net.bottomY + 3, to, net.bottomY - 4);
  }
  ctx.strokeStyle = NET_INK;
  ctx.lineWidth = 1.25;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.stroke();
}

// Paints the hoop in CSS pixels of the panel; `t` is the basket time or none.
export function drawHoop(ctx: CanvasRenderingContext2D, state: HoopWireState, t: number | null): void {
  const right = state.edge === "right";
  const { panel, board } = state;
  const rimY = state.rim - panel.y;
  const a = Math.min(state.front, state.back) - panel.x;
  const b = Math.max(state.front, state.back) - panel.x;
  const faceX = state.face - panel.x;
  const bx = board.x - panel.x;
  const by = board.y - panel.y;
  const flash = flashLevel(t);
  const lit = flash > 0.01;
  ctx.clearRect(0, 0, panel.width, panel.height);

  strokeNet(ctx, netGeometry(a, b, rimY, right, t), rimY);

  roundedRectPath(ctx, bx, by, board.width, board.height, 5);
  ctx.fillStyle = basePalette.surface;
  ctx.fill();
  ctx.lineWidth = 1;
  ctx.strokeStyle = lit ? `rgba(64, 214, 122, ${(0.4 + 0.6 * flash).toFixed(3)})` : basePalette.rimNeutral;
  ctx.stroke();

  roundedRectPath(ctx, right ? bx + 2 : bx + board.width - 4.5, by + board.height - 28 - 28 - 4, 2.5, 28, 1.25);
  ctx.fillStyle = lit ? basePalette.accentSuccess : MARK_INK;
  ctx.fill();

  const end = right ? b : a;
  ctx.beginPath();
  ctx.moveTo(end, rimY);
  ctx.lineTo(faceX, rimY);
  ctx.moveTo(end + (right ? -8 : 8), rimY);
  ctx.lineTo(faceX, rimY + 12);
  ctx.strokeStyle = BRACKET_INK;
  ctx.lineWidth = 2.2;
  ctx.lineCap = "round";
  ctx.stroke();

  roundedRectPath(ctx, a - 2, rimY - 3, b - a + 4, 6, 3);
  ctx.fillStyle = basePalette.accentNudge;
  ctx.fill();
  roundedRectPath(ctx, a, rimY - 2.2, b - a, 1.4, 0.7);
  ctx.fillStyle = RIM_SHINE;
  ctx.fill();
}
