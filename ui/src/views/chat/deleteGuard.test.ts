import { describe, expect, it } from "vitest";
import { DeleteGuard, DOUBLE_CLICK_MS } from "./deleteGuard";

describe("delete clicks", () => {
  it.each([
    ["a double click deletes once", [0, 180], [true, false]],
    ["a triple click deletes once", [0, 150, 320], [true, false, false]],
    ["a click just inside the window deletes nothing", [1000, 1000 + DOUBLE_CLICK_MS - 1], [true, false]],
    ["clicks a double-click time apart each delete", [0, DOUBLE_CLICK_MS, 2 * DOUBLE_CLICK_MS], [true, true, true]],
    ["a refused click does not move the window", [0, 400, 520], [true, false, true]],
  ])("%s", (_what, clicks, deletes) => {
    let now = 0;
    const guard = new DeleteGuard(() => now);
    expect(
      clicks.map((at) => {
        now = at;
        return guard.allows();
      }),
    ).toEqual(deletes);
  });
});
