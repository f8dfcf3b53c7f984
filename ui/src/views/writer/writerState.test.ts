import { describe, expect, it } from "vitest";
import fixture from "./writer-state.fixture.json";
import {
  DEFAULT_HINT,
  editDerived,
  faceCentre,
  faceGaze,
  HIDDEN_FACE,
  HIDDEN_STATE,
  keyAction,
  previewFace,
  previewState,
  readFieldFace,
  readMode,
  readWriterState,
  type WriterMode,
} from "./writerState";

const edit = (fields: Record<string, unknown> = {}) => readMode({ kind: "edit", ...fields });

describe("readWriterState", () => {
  it("reads the core's record", () => {
    const state = readWriterState(fixture);
    expect(state.mode).toEqual({
      kind: "edit",
      hint: "Listening \u00B7 Tap Right Ctrl to send, say nothing to let me guess",
      listening: true,
      transcribing: false,
      micLevel: 0.5,
      clarifyMessages: [
        { fromUser: true, text: "reply to vorn" },
        { fromUser: false, text: "Formal or casual?" },
      ],
      clarifyQuestion: "Formal or casual?",
    });
    expect(state.anchor).toEqual({ x: 100, y: 300, width: 200, height: 20 });
    expect(state.fieldFace).toEqual({
      visible: true,
      anchor: { x: 100, y: 300, width: 200, height: 20 },
      caret: { x: 140, y: 310 },
      phase: "listening",
      micClosed: false,
      micLevel: 0.5,
      outLevel: 0,
    });
  });

  it.each([
    ["a string", "edit"],
    ["null", null],
    ["an array", [1, 2]],
  ])("reads %s as the hidden state", (_, value) => {
    expect(readWriterState(value)).toEqual(HIDDEN_STATE);
  });

  it.each<[string, unknown, WriterMode]>([
    ["no mode", undefined, { kind: "hidden" }],
    ["an unknown kind", { kind: "typing" }, { kind: "hidden" }],
    ["thinking", { kind: "thinking", text: "x" }, { kind: "thinking" }],
    ["status without text", { kind: "status" }, { kind: "status", text: "" }],
    ["status", { kind: "status", text: "Done." }, { kind: "status", text: "Done." }],
  ])("reads %s", (_, mode, expected) => {
    expect(readWriterState({ mode }).mode).toEqual(expected);
  });

  it("falls back field by field in the edit mode", () => {
    expect(edit()).toEqual({
      kind: "edit",
      hint: DEFAULT_HINT,
      listening: false,
      transcribing: false,
      micLevel: 0,
      clarifyMessages: [],
      clarifyQuestion: null,
    });
    expect(edit({ clarify_question: "" })).toMatchObject({ clarifyQuestion: null });
    expect(edit({ mic_level: Number.NaN, listening: "yes" })).toMatchObject({ micLevel: 0, listening: false });
    expect(edit({ clarify_messages: ["loose", { text: 4 }, { fromUser: true, text: "ok" }] })).toMatchObject({
      clarifyMessages: [
        { fromUser: false, text: "" },
        { fromUser: true, text: "ok" },
      ],
    });
    expect(edit({ clarify_messages: "none" })).toMatchObject({ clarifyMessages: [] });
  });

  it("reads rectangles only with four finite numbers", () => {
    expect(readWriterState({ anchor: { x: 1, y: 2, width: 3 } }).anchor).toBeNull();
    expect(readWriterState({ anchor: { x: 1, y: 2, width: 3, height: null } }).anchor).toBeNull();
    expect(readWriterState({ anchor: { x: 1, y: 2, width: 3, height: 4 } }).anchor).toEqual({ x: 1, y: 2, width: 3, height: 4 });
  });

  it("normalises the field face", () => {
    expect(readFieldFace("visible")).toEqual(HIDDEN_FACE);
    expect(readFieldFace({ visible: true, phase: "searching", caret: { x: 3 } })).toEqual({ ...HIDDEN_FACE, visible: true });
    expect(readFieldFace({ phase: "speaking", micClosed: true, outLevel: 0.25 })).toMatchObject({
      phase: "speaking",
      micClosed: true,
      outLevel: 0.25,
    });
  });
});

describe("editDerived", () => {
  const question = edit({ clarify_question: "Formal?", clarify_messages: [{ fromUser: true, text: "reply" }] });

  it.each<[string, WriterMode, string, boolean]>([
    ["empty draft, no question", edit(), "", true],
    ["blank answer to a question", question, "   ", false],
    ["answer to a question", question, "formal", true],
    ["text while transcribing", edit({ transcribing: true }), "shorter", false],
    ["outside the edit mode", { kind: "thinking" }, "x", false],
  ])("canSubmit with %s", (_, mode, draft, expected) => {
    expect(editDerived(mode, draft).canSubmit).toBe(expected);
  });

  it("sizes and words the panel by the question", () => {
    expect(editDerived(edit(), "")).toMatchObject({ clarifying: false, panelWidth: 320, placeholder: "Tell Zanvel what to change…" });
    expect(editDerived(question, "")).toMatchObject({ clarifying: true, panelWidth: 340, placeholder: "Reply to Zanvel…" });
  });

  it("puts the question last in the thread", () => {
    expect(editDerived(question, "").threadItems).toEqual([
      { id: "clarify-0", fromUser: true, text: "reply", isNudge: false },
      { id: "clarify-active", fromUser: false, text: "Formal?", isNudge: false },
    ]);
    expect(editDerived(edit(), "").threadItems).toEqual([]);
  });
});

describe("keyAction", () => {
  it.each([
    [{ key: "Enter", shiftKey: false, isComposing: false, keyCode: 13 }, "submit"],
    [{ key: "Enter", shiftKey: true, isComposing: false, keyCode: 13 }, null],
    [{ key: "Enter", shiftKey: false, isComposing: true, keyCode: 13 }, null],
    [{ key: "Enter", shiftKey: false, isComposing: false, keyCode: 229 }, null],
    [{ key: "Escape", shiftKey: false, isComposing: false, keyCode: 27 }, "cancel"],
    [{ key: "a", shiftKey: false, isComposing: false, keyCode: 65 }, null],
  ])("%o gives %s", (key, expected) => {
    expect(keyAction(key)).toBe(expected);
  });
});

describe("preview start values", () => {
  it.each([
    ["?mode=edit&listening=1&question=Why", { kind: "edit", hint: DEFAULT_HINT, listening: true, micLevel: 0.45, clarifyQuestion: "Why" }],
    ["?mode=edit&hint=Type", { kind: "edit", hint: "Type", listening: false, micLevel: 0, clarifyQuestion: null }],
    ["?mode=thinking", { kind: "thinking" }],
    ["?mode=status", { kind: "status", text: "" }],
    ["?mode=other", { kind: "hidden" }],
  ])("%s", (search, mode) => {
    expect(previewState(search).mode).toMatchObject(mode);
  });

  it.each([
    ["", HIDDEN_FACE],
    ["?phase=listening", { ...HIDDEN_FACE, visible: true, phase: "listening", micLevel: 0.5 }],
    ["?phase=speaking", { ...HIDDEN_FACE, visible: true, phase: "speaking", outLevel: 0.7 }],
    ["?phase=dancing", { ...HIDDEN_FACE, visible: true }],
  ])("face %s", (search, face) => {
    expect(previewFace(search)).toEqual(face);
  });
});

describe("face geometry", () => {
  const anchor = { x: 10, y: 200, width: 300, height: 100 };

  it("centres the face beside the anchor, clamped to the screen edge", () => {
    expect(faceCentre(anchor)).toEqual({ x: 16, y: 215 });
    expect(faceCentre(null)).toEqual({ x: 14, y: 9 });
  });

  it.each([
    ["90 px right", { x: 106, y: 215 }, { x: 0.5, y: 0 }],
    ["400 px right", { x: 416, y: 215 }, { x: 1, y: 0 }],
    ["on the centre", { x: 16, y: 215 }, { x: 0, y: 0 }],
  ])("looks at a caret %s", (_, caret, gaze) => {
    const result = faceGaze({ anchor, caret });
    expect(result?.x).toBeCloseTo(gaze.x);
    expect(result?.y).toBeCloseTo(gaze.y);
  });

  it("looks nowhere without a caret", () => {
    expect(faceGaze({ anchor, caret: null })).toBeUndefined();
  });
});
