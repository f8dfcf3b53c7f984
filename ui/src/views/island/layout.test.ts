import { describe, expect, it } from "vitest";
import { DEFAULT_APP_STATE, readPrompt, type AppState } from "./islandState";
import { bubbleColumnWidth, computeLayout, dropContour, type LayoutInputs } from "./layout";

const inputs = (over: Partial<LayoutInputs> = {}): LayoutInputs => ({
  isHovered: false, isComposing: false, isOrb: false, edge: "top", fraction: 0.5, activeComposePrompt: null,
  measuredComposerHeight: null, briefErrorFlag: false, pickerOpen: false, work: { width: 1440, height: 852 },
  textWidth: (text, fontSize) => text.length * fontSize * 0.5, ...over,
});
const state = (over: Partial<AppState> = {}): AppState => ({ ...DEFAULT_APP_STATE, ...over });
const zanvelQuestion = readPrompt({ kind: "zanvelQuestion" }, 0);

describe("computeLayout", () => {
  it.each([
    ["compact on top", state(), inputs(), { canvasMode: "compact", dropWidth: 66, dropHeight: 36, panelWidth: 180, panelHeight: 120, dropOriginX: 57, dropOriginY: 0 }],
    ["a nudge gives nudge mode", state({ nudge: "Hi" }), inputs(), { canvasMode: "nudge", panelHeight: 172, bubbleMaxHeight: 120 }],
    ["a nudge with an assistant question stays compact", state({ nudge: "Hi", localAgentPrompts: [zanvelQuestion] }), inputs(), { canvasMode: "compact" }],
    ["hover with extra information", state({ phase: "listening", caption: "hey" }), inputs({ isHovered: true }), { canvasMode: "hover", dropWidth: 128, dropHeight: 56, showsMeter: true }],
    ["hover on the right edge grows up from 0.22", state(), inputs({ isHovered: true, edge: "right", fraction: 0.22 }), { hoverGrowsUp: true, stackUp: false, dropOriginX: 118, dropOriginY: 12 }],
    ["hover on the left edge at 0.21 opens downwards", state(), inputs({ isHovered: true, edge: "left", fraction: 0.21 }), { hoverGrowsUp: false, dropOriginX: 0, dropOriginY: 12 }],
    ["the orb", state({ phase: "error" }), inputs({ isOrb: true, isHovered: true }), { canvasMode: "dragging", dropWidth: 44, panelWidth: 68, dropOriginX: 12, showsMeter: false, isVerticalEdge: false }],
    ["a brief error widens the compact drop", state({ phase: "error", errorText: "Lost" }), inputs({ briefErrorFlag: true }), { dropWidth: 244, showsBriefError: true, accentColor: "rgb(245, 71, 92)" }],
    ["an empty error text shows no brief error", state({ phase: "error", errorText: " " }), inputs({ briefErrorFlag: true }), { dropWidth: 66, showsBriefError: false }],
    ["an idle nudge glows orange", state({ nudge: "n" }), inputs(), { accentColor: "rgb(255, 138, 41)" }],
  ])("%s", (_name, s, i, expected) => {
    expect(computeLayout(s, i)).toMatchObject(expected);
  });

  describe("the error text is whole in every state", () => {
    const account = state({ phase: "error", errorText: "Can't talk: see Account" });
    const width = (text: string, font: number) => Math.ceil(text.length * font * 0.5);
    it.each([
      ["hover on top", inputs({ isHovered: true }), 2 * 20 + 12, 11.5, "hoverExtraLines"],
      ["the brief error on top", inputs({ briefErrorFlag: true }), 2 * 16 + 40, 12, "briefErrorLines"],
      ["the brief error on a side edge", inputs({ briefErrorFlag: true, edge: "right" }), 2 * 6 + 40, 12, "briefErrorLines"],
    ] as const)("%s", (_name, i, around, font, field) => {
      const layout = computeLayout(account, i);
      expect(layout[field]).toEqual(["Can't talk: see Account"]);
      expect(layout.dropWidth).toBeGreaterThanOrEqual(around + width("Can't talk: see Account", font));
      expect(layout.panelWidth).toBeGreaterThanOrEqual(layout.dropWidth);
    });

    it("breaks a long error into lines that each fit, and grows the drop by a line each", () => {
      const long = "The voice service refused the key: check the key on the Account page and try again";
      const one = computeLayout(state({ phase: "error", errorText: "short" }), inputs({ isHovered: true }));
      const layout = computeLayout(state({ phase: "error", errorText: long }), inputs({ isHovered: true, work: { width: 400, height: 800 } }));
      expect(layout.hoverExtraLines.join(" ")).toBe(long);
      expect(layout.hoverExtraLines.length).toBeGreaterThan(1);
      for (const line of layout.hoverExtraLines) expect(52 + width(line, 11.5)).toBeLessThanOrEqual(layout.dropWidth);
      expect(layout.dropHeight).toBe(one.dropHeight + 15 * (layout.hoverExtraLines.length - 1));
      expect(layout.panelWidth).toBeLessThanOrEqual(400);
    });
  });

  it("composes on a vertical edge with the stack above from 0.25 and a zero work area as 720 × 680", () => {
    const layout = computeLayout(state({ chat: [{ id: "a", fromUser: true, text: "hi" }] }), inputs({ isComposing: true, edge: "left", fraction: 0.25, work: { width: 0, height: 0 } }));
    expect(layout).toMatchObject({ stackUp: true, dropWidth: 344, dropHeight: 70, bubbleMaxHeight: 574, panelWidth: 382, panelHeight: 572 });
    expect(layout.dropOriginY).toBe(572 - 70 - 6);
  });

  it("rounds the measured composer height to a half and keeps it within 48..168", () => {
    const at = (measured: number) => computeLayout(state(), inputs({ isComposing: true, measuredComposerHeight: measured })).dropHeight;
    expect([at(73.3), at(10), at(400)]).toEqual([73.5, 48, 168]);
  });
});

describe("bubbleColumnWidth", () => {
  const question = (fields: Record<string, unknown>) => readPrompt({ kind: "agentQuestion", ...fields }, 0);
  it.each([
    ["no text", [], "", null, 720, 344],
    ["a short line", ["hello"], "", null, 720, 344],
    ["a longer line", ["x".repeat(100)], "", null, 720, 372],
    ["a long nudge", [], "y".repeat(300), null, 720, 432],
    ["four options", [], "", question({ questions: [{ options: [{ label: "a" }, { label: "b" }, { label: "c" }, { label: "d" }] }] }), 720, 456],
    ["four options capped by the work width", [], "", question({ questions: [{ options: [{ label: "a" }, { label: "b" }, { label: "c" }, { label: "d" }] }] }), 400, 352],
    ["two questions", [], "", question({ questions: [{}, {}] }), 720, 416],
    ["one plain question", [], "", question({ questions: [{ question: "Go?" }] }), 720, 376],
    ["a finished summary", [], "", readPrompt({ summary: "done" }, 0), 720, 316],
    ["never below 296", ["x".repeat(300)], "", null, 200, 296],
  ])("%s", (_name, chat, nudge, prompt, width, expected) => {
    expect(bubbleColumnWidth(chat as string[], nudge as string, prompt, width as number)).toBe(expected);
  });
});

describe("dropContour", () => {
  it("meets the top edge with ears and closes the fill path", () => {
    const { contour, fill } = dropContour(66, 36, 10, 18, "top");
    expect(contour.startsWith("M 0.000 0.000 C 5.523 0.000 10.000 4.477 10.000 10.000")).toBe(true);
    expect(contour.endsWith("66.000 0.000")).toBe(true);
    expect(fill).toBe(`${contour} Z`);
  });

  it("narrow drops get ears of 0.28 of their extent and corners that fit between them", () => {
    const { contour } = dropContour(20, 36, 10, 18, "top");
    // r = 5.6, c = min(18, 30.4, 4.4) = 4.4: the two corners meet in the middle.
    expect(contour).toContain("L 5.600 31.600");
    expect(contour).toContain("L 10.000 36.000");
  });

  it("maps the right edge so the ears touch x = width", () => {
    const { contour } = dropContour(36, 66, 10, 18, "right");
    expect(contour.startsWith("M 36.000 0.000")).toBe(true);
    expect(contour.endsWith("36.000 66.000")).toBe(true);
  });
});
