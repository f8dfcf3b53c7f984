import { describe, expect, it } from "vitest";
import { mapLassoPoints } from "./LassoPage";

describe("mapLassoPoints", () => {
  it.each([
    ["maps from the bounds to the window", { points: [{ x: 150, y: 100 }], bounds: { x: 100, y: 0, width: 200, height: 400 } }, [{ x: 250, y: 200 }], "#38b6ff"],
    ["bounds of 0 × 0 keep window coordinates", { points: [{ x: 12, y: 34 }], bounds: { x: 0, y: 0, width: 0, height: 0 }, inkHex: "#ff0000" }, [{ x: 12, y: 34 }], "#ff0000"],
    ["missing bounds and bad points", { points: [{ x: "a", y: 1 }, { x: 5, y: 6 }] }, [{ x: 5, y: 6 }], "#38b6ff"],
    ["a payload that is no object", 7, [], "#38b6ff"],
  ])("%s", (_name, payload, points, ink) => {
    expect(mapLassoPoints(payload, 1000, 800)).toEqual({ points, ink });
  });
});
