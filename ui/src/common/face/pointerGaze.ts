// The gaze towards the last pointer position: full deflection 180 px away from the face centre.
import type { Gaze } from "./faceModel";

export const FULL_DEFLECTION_PX = 180;

export type Point = { x: number; y: number };

export function pointerGaze(centre: Point, pointer: Point | null): Gaze {
  if (!pointer) return { x: 0, y: 0 };
  const dx = pointer.x - centre.x;
  const dy = pointer.y - centre.y;
  const distance = Math.max(1, Math.hypot(dx, dy));
  const scale = Math.min(1, distance / FULL_DEFLECTION_PX) / distance;
  return { x: dx * scale, y: dy * scale };
}
