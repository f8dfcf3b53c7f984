// The face's data: its inputs, the pose one frame draws, the colours, moods and trick timings.
import type { FaceColorName, FaceMood } from "../appearance";

export type FacePhase =
  | "idle"
  | "connecting"
  | "listening"
  | "thinking"
  | "searching"
  | "speaking"
  | "acting"
  | "error";

// A direction with both parts in -1..1: x to the right, y down.
export type Gaze = { x: number; y: number };

export type FaceInputs = {
  phase: FacePhase;
  micClosed?: boolean;
  micLevel?: number;
  outLevel?: number;
  awake?: boolean;
  startAwake?: boolean;
  dragging?: boolean;
  cheer?: boolean;
  travel?: Gaze;
  speechBounce?: boolean;
};

export type EyeShape = "open" | "happy" | "cross" | "heart";

export type EyePose = { open: number; look: Gaze; shape: EyeShape; pupil: number };

export type Pose = {
  left: EyePose;
  right: EyePose;
  // In units of one ninth of the eye width.
  offset: Gaze;
  stretch: number;
  snore: number;
};

// Until `until` (seconds) the pose is `pose(t)`, a function of time alone. Each call may hand
// back the same object, changed: it is read, not kept.
export type Drift = { until: number; pose(t: number): Pose };

export type Trick = "peek" | "wink" | "lookAround" | "roll" | "dream" | "yawn" | "heart" | "snore" | "startle";

export type MoodTraits = {
  openBoost: number;
  cheek: number;
  gapSeconds: [number, number];
  tricks: readonly Trick[];
};

export const faceColors: Record<FaceColorName, string> = {
  white: "#ffffff",
  mint: "#73f2c7",
  sky: "#73bfff",
  lavender: "#bd9eff",
  pink: "#ff8cb8",
  amber: "#ffc252",
};

export const moodTable: Record<FaceMood, MoodTraits> = {
  happy: { openBoost: 0.06, cheek: 0.22, gapSeconds: [8, 16], tricks: ["dream", "heart", "wink", "peek", "yawn", "snore"] },
  playful: {
    openBoost: 0.16,
    cheek: 0.12,
    gapSeconds: [4, 9],
    tricks: ["wink", "lookAround", "roll", "heart", "startle", "peek", "dream", "snore"],
  },
  calm: { openBoost: 0, cheek: 0, gapSeconds: [16, 30], tricks: ["peek", "yawn", "snore", "dream"] },
  sassy: { openBoost: -0.14, cheek: 0, gapSeconds: [9, 18], tricks: ["roll", "peek", "yawn", "lookAround", "snore"] },
};

export const trickDurations: Record<Trick, number> = {
  peek: 2,
  wink: 1.6,
  lookAround: 2.6,
  roll: 2.2,
  dream: 2.4,
  yawn: 2.4,
  heart: 1.8,
  snore: 4,
  startle: 1.4,
};

export function isAsleep(inputs: FaceInputs): boolean {
  return inputs.phase === "idle" && !inputs.awake && !inputs.dragging && !inputs.cheer;
}

// Where a phase looks before any other rule: thinking up and to the side, searching to the
// side, otherwise where the face travels or the pointer is.
export function baseGaze(inputs: FaceInputs, pointer: Gaze): Gaze {
  if (inputs.phase === "thinking") return { x: 0.62, y: -0.62 };
  if (inputs.phase === "searching") return { x: 0.55, y: -0.06 };
  return inputs.travel ?? pointer;
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function eyePose(open: number, look: Gaze, shape: EyeShape, pupil: number): EyePose {
  return { open, look: { ...look }, shape, pupil };
}

// How far two poses may differ and still draw alike: `offset` for the offset (its units), `eye`
// for each eye's openness, look and pupil and for the stretch.
export type PoseTolerance = { offset: number; eye: number };

// Tells apart any change worth a frame.
export const EXACT_POSE: PoseTolerance = { offset: 1e-3, eye: 1e-3 };

// An open-shaped eye less open than this is drawn as a closed line.
export const CLOSED_BELOW = 0.16;

// Whether the eye is drawn without its openness and pupil: another shape, or a closed line.
function drawnAsLine(eye: EyePose): boolean {
  return eye.shape !== "open" || clamp(eye.open, 0, 1.4) < CLOSED_BELOW;
}

function near(x: number, y: number, within: number): boolean {
  return Math.abs(x - y) < within;
}

function sameEye(a: EyePose, b: EyePose, tolerance: number): boolean {
  if (a.shape !== b.shape || !near(a.look.x, b.look.x, tolerance) || !near(a.look.y, b.look.y, tolerance)) return false;
  if (drawnAsLine(a) && drawnAsLine(b)) return true;
  return near(a.open, b.open, tolerance) && near(a.pupil, b.pupil, tolerance);
}

// Two poses that draw alike. A snoring pose never does: its letters drift with time.
export function samePose(a: Pose, b: Pose, tolerance: PoseTolerance = EXACT_POSE): boolean {
  if (a.snore > 0 || b.snore > 0) return false;
  return (
    sameEye(a.left, b.left, tolerance.eye) &&
    sameEye(a.right, b.right, tolerance.eye) &&
    near(a.offset.x, b.offset.x, tolerance.offset) &&
    near(a.offset.y, b.offset.y, tolerance.offset) &&
    near(a.stretch, b.stretch, tolerance.eye)
  );
}
