// What the island's face is given: the agent's phase and levels, and whether the island's own
// state keeps it awake, drags it, sends it travelling or makes it cheer.
import type { FaceInputs, Gaze } from "../../common/face/faceModel";
import type { AppState } from "./islandState";

export type IslandFaceContext = {
  pointerOver: boolean;
  hovered: boolean;
  composing: boolean;
  orb: boolean;
  gliding: boolean;
  dragging: boolean;
  travel?: Gaze;
  cheer: boolean;
};

// The face stays awake while the pointer is over the drop, while hovered or composing, and as the
// orb or while gliding; otherwise an idle face dozes.
export function islandFaceInputs(state: Pick<AppState, "phase" | "micClosed" | "micLevel" | "outLevel">, island: IslandFaceContext): FaceInputs {
  const awake = island.pointerOver || island.hovered || island.composing || island.orb || island.gliding;
  return {
    phase: state.phase,
    micClosed: state.micClosed,
    micLevel: state.micLevel,
    outLevel: state.outLevel,
    awake,
    dragging: island.dragging,
    travel: island.travel,
    cheer: island.cheer,
    startAwake: state.phase !== "idle" || awake || island.dragging || island.travel !== undefined,
  };
}
