// The small tricks a dozing face plays, applied to a pose in progress.
import type { Gaze, Pose, Trick } from "./faceModel";

// 0 at the start and end of a trick, 1 through most of it.
export function trickEnvelope(progress: number): number {
  return Math.min(1, 2.5 * Math.sin(progress * Math.PI));
}

function towards(point: Gaze, share: number): Gaze {
  return { x: point.x * share, y: point.y * share };
}

// Changes `pose` in place for `trick` at `progress` (0..1) of its duration.
export function applyTrick(pose: Pose, trick: Trick, progress: number, pointer: Gaze): void {
  const e = trickEnvelope(progress);
  const q = progress;
  const { left, right } = pose;
  const both = [left, right];
  switch (trick) {
    case "peek":
      right.open = Math.max(right.open, 0.85 * e);
      right.look = towards(pointer, e);
      break;
    case "wink":
      left.open = Math.max(left.open, 0.95 * e);
      left.look = towards(pointer, e);
      if (e > 0.3) right.shape = "happy";
      break;
    case "lookAround": {
      const open = Math.max(left.open, 0.9 * e);
      const look = towards({ x: 0.9 * Math.sin(2 * Math.PI * q), y: 0 }, e);
      for (const eye of both) {
        eye.open = open;
        eye.look = { ...look };
      }
      break;
    }
    case "roll": {
      const angle = 2 * Math.PI * q - Math.PI / 2;
      const look = towards({ x: 0.85 * Math.cos(angle), y: 0.85 * Math.sin(angle) }, e);
      for (const eye of both) {
        eye.open = Math.max(eye.open, e);
        eye.look = { ...look };
      }
      break;
    }
    case "dream":
      if (e > 0.2) for (const eye of both) eye.shape = "happy";
      pose.offset.y -= Math.abs(Math.sin(4 * Math.PI * q));
      break;
    case "heart":
      if (e > 0.2) for (const eye of both) eye.shape = "heart";
      pose.stretch *= 1 + 0.08 * Math.sin(6 * Math.PI * q);
      break;
    case "yawn":
      for (const eye of both) eye.open = Math.max(eye.open, 0.6 * e);
      pose.stretch *= 1 + 0.35 * e;
      pose.offset.y += 0.8 * e;
      break;
    case "snore":
      pose.offset.y -= 1.6 * Math.sin(Math.PI * q);
      pose.snore = e;
      break;
    case "startle":
      for (const eye of both) {
        eye.open = Math.max(eye.open, 1.3 * e);
        eye.pupil *= 1 - 0.4 * e;
      }
      pose.offset.y -= 1.2 * e;
      break;
  }
}
