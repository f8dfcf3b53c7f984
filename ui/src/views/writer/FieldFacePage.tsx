// The field face: a small pill with the assistant's eyes beside the focused field, looking at
// the text caret. It draws the writer view's face and sends nothing.
import type { AppearanceValues } from "../../common/appearance";
import { Face } from "../../common/face/Face";
import { usePrefersReducedMotion } from "../../common/useReducedMotion";
import { faceGaze, previewFace, HIDDEN_STATE, type FieldFace } from "./writerState";
import { useAppearanceValues, useWriterState } from "./useWriterState";

type PillProps = { face: FieldFace; look: AppearanceValues; reduceMotion: boolean };

export function FieldFacePill({ face, look, reduceMotion }: PillProps) {
  if (!face.visible) return <div data-view="field-face" />;
  const light = look.appearance === "light";
  const glow = light && look.face.color === "white";
  return (
    <div data-view="field-face">
      <div className={light ? "field-face-pill field-face-pill--light" : "field-face-pill"}>
        <Face
          width={24}
          height={16}
          avatar={look.face.avatar}
          color={look.face.color}
          mood={look.face.mood}
          isLight={light}
          reduceMotion={reduceMotion}
          gazeOverride={faceGaze(face)}
          className={glow ? "field-face-eyes field-face-eyes--glow" : "field-face-eyes"}
          inputs={{ phase: face.phase, micClosed: face.micClosed, micLevel: face.micLevel, outLevel: face.outLevel, awake: true, startAwake: true }}
        />
      </div>
    </div>
  );
}

export function FieldFacePage() {
  const state = useWriterState({ ...HIDDEN_STATE, fieldFace: previewFace(window.location.search) });
  const look = useAppearanceValues();
  const reduceMotion = usePrefersReducedMotion();
  return <FieldFacePill face={state.fieldFace} look={look} reduceMotion={reduceMotion} />;
}
