// The small faces of the chat window: classic, white and happy, thinking while a reply runs.
import { useMemo } from "react";
import { Face } from "../../common/face/Face";
import type { FaceInputs, Gaze } from "../../common/face/faceModel";

const STRAIGHT_AHEAD: Gaze = { x: 0, y: 0 };
// Faces this small move by whole drawn steps only now and then: looking at the pose on a timer
// spares the window a frame at every display refresh while a reply streams, and moving by half
// pixels (as a dozing face does) spares it the frames of eighth-pixel drifts no one sees at this
// size; each frame costs the window a whole rendering pass.
const LOOK_GAP_MS = 40;
const DRAWN_STEP_PX = 1 / 2;

export function ChatFace({ size, replying, reduceMotion }: { size: number; replying: boolean; reduceMotion: boolean }) {
  const inputs = useMemo<FaceInputs>(
    () => ({ phase: replying ? "thinking" : "idle", micLevel: 0, outLevel: 0, awake: true, micClosed: false }),
    [replying],
  );
  return (
    <Face
      inputs={inputs}
      width={size}
      height={size}
      avatar="classic"
      color="white"
      mood="happy"
      reduceMotion={reduceMotion}
      frameGapMs={LOOK_GAP_MS}
      drawnStep={DRAWN_STEP_PX}
      gazeOverride={STRAIGHT_AHEAD}
    />
  );
}
