import { describe, expect, it } from "vitest";
import { nextReadyStamp, READY_STAMP_COUNT, readyStampPixels } from "./readyStamp";

describe("ready stamps", () => {
  it("run 1 to the count in turn, never 0", () => {
    const seen: number[] = [];
    let stamp = 0;
    for (let i = 0; i < READY_STAMP_COUNT * 2; i += 1) {
      stamp = nextReadyStamp(stamp);
      seen.push(stamp);
    }
    expect(seen.slice(0, READY_STAMP_COUNT)).toEqual(Array.from({ length: READY_STAMP_COUNT }, (_, i) => i + 1));
    expect(seen.slice(READY_STAMP_COUNT)).toEqual(seen.slice(0, READY_STAMP_COUNT));
  });

  it("draw each bit as one black pixel at the page's alpha, lowest on the left", () => {
    const faint = `rgba(0, 0, 0, ${12 / 255})`;
    expect(readyStampPixels(1, 12)).toEqual([faint, "transparent", "transparent", "transparent", "transparent"]);
    expect(readyStampPixels(22, 12)).toEqual(["transparent", faint, faint, "transparent", faint]);
    const stronger = `rgba(0, 0, 0, ${48 / 255})`;
    expect(readyStampPixels(31, 48)).toEqual([stronger, stronger, stronger, stronger, stronger]);
  });
});
