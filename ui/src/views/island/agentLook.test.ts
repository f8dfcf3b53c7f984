import { describe, expect, it } from "vitest";
import { agentLook, lookExtras, type AgentLook } from "./agentLook";

const keys = Array.from({ length: 200 }, (_, i) => `session-${i}`);

describe("agentLook", () => {
  it("gives one key the same look every time, the empty key included", () => {
    expect(agentLook("s-1", "white")).toEqual(agentLook("s-1", "white"));
    expect(agentLook("")).toEqual(agentLook(""));
  });

  it.each([
    ["amber", ["tangerine", "gold"]],
    ["sky", ["cyan"]],
    ["white", []],
  ])("avoiding %s never picks %j", (avoid, banned) => {
    const swatches = new Set(keys.map((k) => agentLook(k, avoid).swatch));
    for (const name of banned) expect(swatches.has(name)).toBe(false);
    if (banned.length === 0) expect(swatches.size).toBe(8);
  });

  it("writes colours with comma and blank, and the tinted pupil ink from the swatch", () => {
    const look = keys.map((k) => agentLook(k)).find((l) => l.swatch === "coral" && l.pupilStyle === "ring");
    expect(look?.colorCss).toBe("rgb(255, 107, 97)");
    expect(look?.pupilInkCss).toBe("rgb(36, 15, 17)");
    const dark = keys.map((k) => agentLook(k)).find((l) => l.pupilStyle === "brightDot");
    expect(dark?.pupilInkCss).toBe("#000000");
  });

  it.each([
    ["brightDot", "classic", 2],
    ["brightDot", "pixel", 2],
    ["brightDot", "glow", 0],
    ["ring", "classic", 2],
    ["ring", "pixel", 0],
  ])("pupil style %s on %s adds %i shapes", (pupilStyle, avatar, count) => {
    const look = { ...agentLook("x"), pupilStyle, avatar, accessory: "none" } as AgentLook;
    expect(lookExtras(look, 32, 28)).toHaveLength(count);
  });
});
