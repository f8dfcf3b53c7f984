// The part of the core's "app-state" record that the island page draws so far, read leniently:
// a missing or mistyped key keeps the value shown before.
import type { FaceInputs, FacePhase } from "../../common/face/faceModel";

export type IslandView = {
  phase: FacePhase;
  micLevel: number;
  outLevel: number;
  micClosed: boolean;
  caption: string;
  appearance: "dark" | "light";
};

export const START_VIEW: IslandView = {
  phase: "idle",
  micLevel: 0,
  outLevel: 0,
  micClosed: false,
  caption: "",
  appearance: "dark",
};

const PHASES: FacePhase[] = ["idle", "connecting", "listening", "thinking", "speaking", "acting", "error"];

const finite = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

export function mergeAppState(previous: IslandView, payload: unknown): IslandView {
  if (typeof payload !== "object" || payload === null) return previous;
  const record = payload as Record<string, unknown>;
  return {
    phase: PHASES.includes(record.phase as FacePhase) ? (record.phase as FacePhase) : previous.phase,
    micLevel: finite(record.micLevel, previous.micLevel),
    outLevel: finite(record.outLevel, previous.outLevel),
    micClosed: typeof record.micClosed === "boolean" ? record.micClosed : previous.micClosed,
    caption: typeof record.caption === "string" ? record.caption : previous.caption,
    appearance: record.appearance === "light" || record.appearance === "dark" ? record.appearance : previous.appearance,
  };
}

// The face stays awake: a sleeping face bobs without end, and the idle island must not draw
// when nothing changes.
export function faceInputs(view: IslandView): FaceInputs {
  return { phase: view.phase, micLevel: view.micLevel, outLevel: view.outLevel, micClosed: view.micClosed, awake: true };
}
