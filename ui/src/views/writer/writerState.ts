// The core's "writer-state" record as the writer bar and the field face read it: every value is
// checked and falls back on its own, so an ill-formed record shows at worst nothing. Inside
// "mode" the keys are snake_case, as the core writes them.
import type { Gaze } from "../../common/face/faceModel";
import { isRecord } from "../../common/appearance";

export type Rect = { x: number; y: number; width: number; height: number };
export type Point = { x: number; y: number };

export const FACE_PHASES = ["idle", "connecting", "listening", "thinking", "speaking", "acting", "error"] as const;
export type WriterFacePhase = (typeof FACE_PHASES)[number];

export type ClarifyMessage = { fromUser: boolean; text: string };

export type WriterMode =
  | { kind: "hidden" }
  | { kind: "thinking" }
  | { kind: "status"; text: string }
  | {
      kind: "edit";
      hint: string;
      listening: boolean;
      transcribing: boolean;
      micLevel: number;
      clarifyMessages: ClarifyMessage[];
      clarifyQuestion: string | null;
    };

export type FieldFace = {
  visible: boolean;
  anchor: Rect | null;
  caret: Point | null;
  phase: WriterFacePhase;
  micClosed: boolean;
  micLevel: number;
  outLevel: number;
};

export type WriterViewState = { mode: WriterMode; anchor: Rect | null; fieldFace: FieldFace };

export const DEFAULT_HINT = "This draft \u00B7 Hold Right Ctrl to dictate";

export const HIDDEN_FACE: FieldFace = {
  visible: false,
  anchor: null,
  caret: null,
  phase: "idle",
  micClosed: false,
  micLevel: 0,
  outLevel: 0,
};

export const HIDDEN_STATE: WriterViewState = { mode: { kind: "hidden" }, anchor: null, fieldFace: HIDDEN_FACE };

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const bool = (value: unknown) => (typeof value === "boolean" ? value : false);
const text = (value: unknown, fallback = "") => (typeof value === "string" ? value : fallback);
const finite = (value: unknown) => (isFiniteNumber(value) ? value : 0);

export function readRect(value: unknown): Rect | null {
  if (!isRecord(value)) return null;
  const { x, y, width, height } = value;
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(width) || !isFiniteNumber(height)) return null;
  return { x, y, width, height };
}

function readPoint(value: unknown): Point | null {
  if (!isRecord(value) || !isFiniteNumber(value.x) || !isFiniteNumber(value.y)) return null;
  return { x: value.x, y: value.y };
}

export function readPhase(value: unknown): WriterFacePhase {
  return FACE_PHASES.find((phase) => phase === value) ?? "idle";
}

function readMessages(value: unknown): ClarifyMessage[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((item) => ({ fromUser: bool(item.fromUser), text: text(item.text) }));
}

export function readMode(value: unknown): WriterMode {
  if (!isRecord(value)) return { kind: "hidden" };
  switch (value.kind) {
    case "thinking":
      return { kind: "thinking" };
    case "status":
      return { kind: "status", text: text(value.text) };
    case "edit": {
      const question = value.clarify_question;
      return {
        kind: "edit",
        hint: text(value.hint, DEFAULT_HINT),
        listening: bool(value.listening),
        transcribing: bool(value.transcribing),
        micLevel: finite(value.mic_level),
        clarifyMessages: readMessages(value.clarify_messages),
        clarifyQuestion: typeof question === "string" && question !== "" ? question : null,
      };
    }
    default:
      return { kind: "hidden" };
  }
}

export function readFieldFace(value: unknown): FieldFace {
  if (!isRecord(value)) return HIDDEN_FACE;
  return {
    visible: bool(value.visible),
    anchor: readRect(value.anchor),
    caret: readPoint(value.caret),
    phase: readPhase(value.phase),
    micClosed: bool(value.micClosed),
    micLevel: finite(value.micLevel),
    outLevel: finite(value.outLevel),
  };
}

export function readWriterState(value: unknown): WriterViewState {
  if (!isRecord(value)) return HIDDEN_STATE;
  return { mode: readMode(value.mode), anchor: readRect(value.anchor), fieldFace: readFieldFace(value.fieldFace) };
}

// The preview start value from the address's query parameters.
export function previewState(search: string): WriterViewState {
  const params = new URLSearchParams(search);
  const mode = params.get("mode");
  if (mode === "edit") {
    const listening = params.get("listening") === "1";
    return {
      ...HIDDEN_STATE,
      mode: {
        kind: "edit",
        hint: params.get("hint") ?? DEFAULT_HINT,
        listening,
        transcribing: false,
        micLevel: listening ? 0.45 : 0,
        clarifyMessages: [],
        clarifyQuestion: params.get("question"),
      },
    };
  }
  if (mode === "thinking") return { ...HIDDEN_STATE, mode: { kind: "thinking" } };
  if (mode === "status") return { ...HIDDEN_STATE, mode: { kind: "status", text: params.get("text") ?? "" } };
  return HIDDEN_STATE;
}

export function previewFace(search: string): FieldFace {
  const raw = new URLSearchParams(search).get("phase");
  if (raw === null) return HIDDEN_FACE;
  const phase = readPhase(raw);
  return {
    ...HIDDEN_FACE,
    visible: true,
    phase,
    micLevel: phase === "listening" ? 0.5 : 0,
    outLevel: phase === "speaking" ? 0.7 : 0,
  };
}

export type ThreadItem = { id: string; fromUser: boolean; text: string; isNudge: boolean };

export type EditDerived = {
  clarifying: boolean;
  panelWidth: number;
  placeholder: string;
  canSubmit: boolean;
  threadItems: ThreadItem[];
};

export function editDerived(mode: WriterMode, draft: string): EditDerived {
  if (mode.kind !== "edit") {
    return { clarifying: false, panelWidth: 320, placeholder: "Tell Zanvel what to change…", canSubmit: false, threadItems: [] };
  }
  const clarifying = mode.clarifyQuestion !== null;
  const threadItems: ThreadItem[] = mode.clarifyMessages.map((message, i) => ({
    id: `clarify-${i}`,
    fromUser: message.fromUser,
    text: message.text,
    isNudge: false,
  }));
  if (mode.clarifyQuestion !== null) {
    threadItems.push({ id: "clarify-active", fromUser: false, text: mode.clarifyQuestion, isNudge: false });
  }
  return {
    clarifying,
    panelWidth: clarifying ? 340 : 320,
    placeholder: clarifying ? "Reply to Zanvel…" : "Tell Zanvel what to change…",
    canSubmit: !mode.transcribing && (draft.trim() !== "" || !clarifying),
    threadItems,
  };
}

export type KeyAction = "submit" | "cancel" | null;

// What a key in the instruction field does; composition keys are left alone.
export function keyAction(key: { key: string; shiftKey: boolean; isComposing: boolean; keyCode: number }): KeyAction {
  if (key.isComposing || key.keyCode === 229) return null;
  if (key.key === "Enter" && !key.shiftKey) return "submit";
  if (key.key === "Escape") return "cancel";
  return null;
}

export const FACE_WIDTH = 28;
export const FACE_HEIGHT = 18;
const GAZE_REACH = 180;

export function faceCentre(anchor: Rect | null): Point {
  if (!anchor) return { x: FACE_WIDTH / 2, y: FACE_HEIGHT / 2 };
  return { x: Math.max(2, anchor.x - 33) + FACE_WIDTH / 2, y: anchor.y + Math.min(anchor.height, 30) / 2 };
}

// Where the eyes look: towards the caret, scaled down for carets closer than 180 px.
export function faceGaze(face: Pick<FieldFace, "anchor" | "caret">): Gaze | undefined {
  if (!face.caret) return undefined;
  const centre = faceCentre(face.anchor);
  const dx = face.caret.x - centre.x;
  const dy = face.caret.y - centre.y;
  const d = Math.max(1, Math.hypot(dx, dy));
  const s = Math.min(1, d / GAZE_REACH);
  return { x: (dx / d) * s, y: (dy / d) * s };
}
