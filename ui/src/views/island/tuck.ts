// The full-screen tuck: a spring that pushes the island behind its screen edge (value 1) or
// brings it back (value 0, overshooting into the screen), and how a value draws the drop.
import type { Edge } from "./layout";

export type TuckState = { value: number; velocity: number; hiding: boolean; settled: boolean };

export const SHOWN_TUCK: TuckState = { value: 0, velocity: 0, hiding: false, settled: true };

const LOWEST = -0.32;
const SHOW_OMEGA = (2 * Math.PI) / 0.36;

export function setTuckTarget(state: TuckState, hiding: boolean): TuckState {
  if (state.hiding === hiding) return state;
  let velocity = state.velocity;
  if (hiding && state.value < 0.15 && !(velocity > 0.5)) velocity = -3.8;
  if (!hiding && state.value > 0.85 && velocity >= 0) velocity = -4.6;
  return { value: state.value, velocity, hiding, settled: false };
}

function halfStep(state: TuckState, h: number): TuckState {
  const { value, velocity, hiding } = state;
  const acceleration = hiding
    ? (1.16 - value) * 48 - velocity * 5
    : -value * SHOW_OMEGA * SHOW_OMEGA - velocity * 2 * (1 - 0.5) * SHOW_OMEGA;
  const v = velocity + acceleration * h;
  const next = value + v * h;
  if (hiding && next >= 1) return { value: 1, velocity: 0, hiding, settled: true };
  if (!hiding && Math.abs(next) < 0.002 && Math.abs(v) < 0.04) return { value: 0, velocity: 0, hiding, settled: true };
  if (!hiding && next < LOWEST) return { value: LOWEST, velocity: 0, hiding, settled: false };
  return { value: next, velocity: v, hiding, settled: false };
}

export function stepTuck(state: TuckState, dt: number): TuckState {
  if (state.settled) return state;
  const h = Math.min(1 / 30, Math.max(1 / 240, dt)) / 2;
  const first = halfStep(state, h);
  return first.settled ? first : halfStep(first, h);
}

export type TuckRendering = {
  width: number;
  height: number;
  transform: string;
  transformOrigin: string;
  contentTransform: string;
  contentOpacity: number;
  eyeScale: { x: number; y: number };
};

// The drop at tuck value v: grown, moved and scaled along its depth and edge axes.
export function tuckRendering(v: number, edge: Edge, width: number, height: number): TuckRendering | null {
  if (Math.abs(v) < 0.0001) return null;
  const value = Math.min(1, Math.max(LOWEST, v));
  const side = edge !== "top";
  const depth = side ? width : height;
  const outward = edge === "left" ? -1 : edge === "right" ? 1 : -1;
  let grow = 0;
  let move = 0;
  let depthScale = 1;
  let edgeScale: number;
  let content: number;
  let eyeDepth: number;
  let eyeEdge: number;
  let opacity = 1;
  if (value <= 0) {
    const s = -value;
    grow = Math.min(16, s * depth * 0.85);
    edgeScale = Math.max(0.92, 1 - 0.2 * s);
    content = -0.32 * grow;
    eyeDepth = 1 + 0.28 * s;
    eyeEdge = 1 - 0.14 * s;
  } else {
    move = value * (depth + 3);
    depthScale = 1 + 0.1 * value;
    edgeScale = Math.max(0.8, 1 - 0.2 * value);
    content = 4 * value;
    eyeDepth = Math.max(0.65, 1 - 0.28 * value);
    eyeEdge = 1 + 0.1 * value;
    opacity = Math.min(1, Math.max(0, 1 - (value - 0.32) / 0.55));
  }
  const shift = (amount: number) => (side ? `translate(${outward * amount}px, 0px)` : `translate(0px, ${outward * amount}px)`);
  const scale = side ? `scale(${depthScale}, ${edgeScale})` : `scale(${edgeScale}, ${depthScale})`;
  return {
    width: side ? width + grow : width,
    height: side ? height : height + grow,
    transform: `${shift(move)} ${scale}`,
    transformOrigin: edge === "left" ? "left center" : edge === "right" ? "right center" : "center top",
    contentTransform: shift(content),
    contentOpacity: opacity,
    eyeScale: side ? { x: eyeDepth, y: eyeEdge } : { x: eyeEdge, y: eyeDepth },
  };
}

// Where the face looks while the tuck animates: along the edge hiding, back into the screen showing.
export function tuckGaze(state: TuckState, edge: Edge): { x: number; y: number } | null {
  if (state.settled) return null;
  const out = edge === "left" ? { x: -1, y: 0 } : edge === "right" ? { x: 1, y: 0 } : { x: 0, y: -1 };
  if (state.hiding) return out;
  return state.value > -0.02 ? { x: -0.85 * out.x, y: -0.85 * out.y } : null;
}
