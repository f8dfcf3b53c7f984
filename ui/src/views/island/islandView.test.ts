import { describe, expect, it } from "vitest";
import { mergeAppState, START_VIEW } from "./islandView";

describe("mergeAppState", () => {
  it.each([
    ["takes the core's fields", { phase: "speaking", outLevel: 0.4, caption: "Hi" }, { phase: "speaking", outLevel: 0.4, caption: "Hi" }],
    ["keeps values of unknown or mistyped keys", { phase: "dancing", micLevel: null, micClosed: "yes" }, {}],
    ["reads a light appearance", { appearance: "light" }, { appearance: "light" }],
  ])("%s", (_name, payload, changed) => {
    expect(mergeAppState(START_VIEW, payload)).toEqual({ ...START_VIEW, ...changed });
  });

  it("ignores a payload that is no object", () => {
    expect(mergeAppState(START_VIEW, "app-state")).toBe(START_VIEW);
  });
});
