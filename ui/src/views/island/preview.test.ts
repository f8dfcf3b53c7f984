import { describe, expect, it } from "vitest";
import { levelSignal, previewOptions } from "./preview";

describe("previewOptions", () => {
  it.each([
    ["?phase=listening&t=1.5", { micLevel: levelSignal(1.5, 0.4), outLevel: 0 }],
    ["?phase=speaking&t=1.5", { micLevel: 0, outLevel: levelSignal(1.5, 2.1) }],
    ["?phase=listening&mic-closed&t=1.5", { micLevel: 0, outLevel: 0 }],
    ["?phase=speaking&micLevel=1.7&t=1", { micLevel: 1, outLevel: 0 }],
    ["?phase=dancing", { phase: "idle" }],
    ["?phase=error", { errorText: "Can't reach the voice service" }],
    ["?nudge", { nudge: "Your 3 pm call starts in 10 minutes." }],
    ["?nudge=Stand%20up", { nudge: "Stand up" }],
    ["?kind=complex&eyeColor=amber&glass=odd", { dropChatKind: "complex", face: { avatar: "classic", color: "amber", mood: "happy" }, glass: { style: "tinted", clarity: 0.55 } }],
  ])("%s", (search, expected) => {
    expect(previewOptions(search).state).toMatchObject(expected);
  });

  it.each([
    ["?hover", { hoverForced: true, composeForced: false }],
    ["?hover&draft=hi", { hoverForced: false, composeForced: true, draft: "hi" }],
    ["?compose=no", { composeForced: false }],
    ["?agentQuestion", { composeForced: true, openOnPrompt: true }],
    ["?agent-notice", { composeForced: false, openOnPrompt: false }],
    ["?phase=error&errorPeek=false", { errorPeekForced: false }],
    ["?phase=error", { errorPeekForced: true }],
    ["?edge=left&fraction=0.3&dragging", { edge: "left", fraction: 0.3, orb: true }],
    ["?hover-action=dashboard", { hoverAction: "dashboard" }],
  ])("flags of %s", (search, expected) => {
    expect(previewOptions(search)).toMatchObject(expected);
  });

  it("keeps the level signal within 0.06..0.95", () => {
    for (let t = 0; t < 20; t += 0.37) {
      const level = levelSignal(t, 0.4);
      expect(level).toBeGreaterThanOrEqual(0.06);
      expect(level).toBeLessThanOrEqual(0.95);
    }
  });
});
