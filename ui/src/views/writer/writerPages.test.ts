import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { defaultAppearanceValues, type AppearanceValues } from "../../common/appearance";
import fixture from "./writer-state.fixture.json";
import { FieldFacePill } from "./FieldFacePage";
import { WriterStage } from "./WriterPage";
import { readWriterState, type WriterViewState } from "./writerState";

const look = defaultAppearanceValues;

function stage(state: WriterViewState, draft = "") {
  return renderToStaticMarkup(createElement(WriterStage, { state, look, reduceMotion: true, draft, onDraft: () => undefined }));
}

function pill(state: WriterViewState, appearance: AppearanceValues = look) {
  return renderToStaticMarkup(createElement(FieldFacePill, { face: state.fieldFace, look: appearance, reduceMotion: true }));
}

describe("the writer bar on the core's fixture state", () => {
  const state = readWriterState(fixture);

  it("shows the clarifying panel with the thread, the reply field and the hint", () => {
    const html = stage(state, "casual");
    expect(html).toContain('class="writer-panel');
    expect(html).toContain("width:340px");
    expect(html).toContain('placeholder="Reply to Zanvel…"');
    expect(html).toContain('aria-label="Clarification reply"');
    expect(html).toContain('value="casual"');
    expect(html).toContain("Listening · Tap Right Ctrl to send, say nothing to let me guess");
    expect(html.match(/reply to vorn/g)).toHaveLength(1);
    expect(html.match(/Formal or casual\?/g)).toHaveLength(2);
  });

  it("shows the chip while thinking and reporting, nothing when hidden", () => {
    const thinking = stage({ ...state, mode: { kind: "thinking" } });
    expect(thinking).toContain('aria-label="Cancel writing"');
    expect(thinking).not.toContain("writer-panel");
    const status = stage({ ...state, mode: { kind: "status", text: "Done." } });
    expect(status).toContain('<span class="writer-chip-text">Done.</span>');
    expect(stage({ ...state, mode: { kind: "status", text: "" } })).not.toContain("writer-chip-text");
    expect(stage({ ...state, mode: { kind: "hidden" } })).not.toContain("writer-chip");
  });
});

describe("the field face on the core's fixture state", () => {
  const state = readWriterState(fixture);

  it("draws the pill while visible and nothing otherwise", () => {
    expect(pill(state)).toContain('class="field-face-pill"');
    expect(pill(state)).toContain("field-face-eyes");
    expect(pill({ ...state, fieldFace: { ...state.fieldFace, visible: false } })).toBe('<div data-view="field-face"></div>');
  });

  it("glows only on a light pill with white eyes", () => {
    const light = { ...look, appearance: "light" as const };
    expect(pill(state, light)).toContain("field-face-pill--light");
    expect(pill(state, light)).toContain("field-face-eyes--glow");
    expect(pill(state, { ...light, face: { ...light.face, color: "mint" } })).not.toContain("field-face-eyes--glow");
  });
});
