import { describe, expect, it } from "vitest";
import { collectRects, sameRects, type MarkedBox } from "./hitAreas";

const box = (left: number, top: number, right: number, bottom: number, extra: Partial<MarkedBox> = {}): MarkedBox => ({
  left,
  top,
  right,
  bottom,
  nested: false,
  shown: true,
  ...extra,
});

describe("collectRects", () => {
  it.each([
    ["fractional boxes round outwards", [box(10.4, 5.6, 30.6, 15.7)], [{ x: 10, y: 5, width: 21, height: 11 }]],
    ["hidden and empty boxes are left out", [box(0, 0, 10, 10, { shown: false }), box(5, 5, 5, 9)], []],
    ["a box inside a marked element is skipped", [box(0, 0, 100, 50), box(10, 10, 20, 20, { nested: true })], [{ x: 0, y: 0, width: 100, height: 50 }]],
    ["a box an earlier one covers is skipped", [box(0, 0, 100, 50), box(10, 10, 20, 20)], [{ x: 0, y: 0, width: 100, height: 50 }]],
    ["separate boxes keep document order", [box(0, 0, 10, 10), box(20, 0, 30, 10)], [{ x: 0, y: 0, width: 10, height: 10 }, { x: 20, y: 0, width: 10, height: 10 }]],
  ])("%s", (_name, boxes, expected) => {
    expect(collectRects(boxes)).toEqual(expected);
  });

  it("compares lists by their four numbers in order", () => {
    const a = [{ x: 1, y: 2, width: 3, height: 4 }];
    expect(sameRects(a, [{ x: 1, y: 2, width: 3, height: 4 }])).toBe(true);
    expect(sameRects(a, [])).toBe(false);
    expect(sameRects(a, [{ x: 1, y: 2, width: 3, height: 5 }])).toBe(false);
  });
});
