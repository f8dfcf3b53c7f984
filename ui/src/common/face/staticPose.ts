// The still pose of a face that must not move: no state, no time.
import { baseGaze, clamp, eyePose, isAsleep, moodTable, type FaceInputs, type Gaze, type Pose, type EyeShape } from "./faceModel";
import type { FaceMood } from "../appearance";

export function staticPose(inputs: FaceInputs, gaze: Gaze, mood: FaceMood): Pose {
  let look = baseGaze(inputs, gaze);
  let open = 1;
  let shape: EyeShape = "open";
  let pupil = 1;
  let offsetY = 0;
  let stretch = 1;
  const asleep = isAsleep(inputs);

  switch (inputs.phase) {
    case "idle":
      if (asleep) open = 0;
      break;
    case "connecting":
      look = { x: 0.45, y: -0.15 };
      break;
    case "listening":
      open = inputs.micClosed ? 0.78 : 1 + 0.28 * clamp(inputs.micLevel ?? 0, 0, 1);
      break;
    case "thinking":
      look = { x: 0.62, y: -0.62 };
      open = 0.86;
      break;
    case "searching":
      look = { x: 0.55, y: -0.05 };
      open = 0.78;
      pupil = 0.82;
      break;
    case "speaking": {
      const level = inputs.outLevel ?? 0;
      if (level > 0) {
        open = 1 - 0.32 * level;
        offsetY = -1.8 * level;
        stretch = 1 + 0.1 * level;
      } else {
        open = 0.9;
        offsetY = -0.8;
        stretch = 1.05;
      }
      break;
    }
    case "acting":
      open = 0.84;
      pupil = 0.86;
      break;
    case "error":
      shape = "cross";
      break;
  }
  if (inputs.cheer) {
    shape = "happy";
    look = { x: 0, y: 0 };
  }
  if (!asleep && shape === "open" && inputs.phase !== "searching") open += moodTable[mood].openBoost;
  if (inputs.travel) {
    look = inputs.travel;
    open = 1.15;
    pupil = 0.8;
  }
  return {
    left: eyePose(open, look, shape, pupil),
    right: eyePose(open, look, shape, pupil),
    offset: { x: 0, y: offsetY },
    stretch,
    snore: 0,
  };
}
