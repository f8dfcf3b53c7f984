import { describe, expect, it } from "vitest";
import { centreLine, closedLine, LINE_TOLERANCE, outline, writtenBox } from "./geometry";
import { shapeBox } from "./shape-boxes";

// An element as shapeBox reads it: its tag and attributes.
const shape = (localName: string, attrs: Record<string, string>) =>
  ({ localName, getAttribute: (name: string) => attrs[name] ?? null }) as unknown as Element;

describe("shape boxes from their attributes", () => {
  it.each([
    ["implicit line-tos, closed", "M10 20 30 -5 25 40Z", [10, -5, 20, 45]],
    ["minus signs parting numbers, commas, line-tos", "M-1-2L3,4 L-6.5 2e1", [-6.5, -2, 9.5, 22]],
    ["two closed pieces", "M0 0 4 4Z M10 10 12 8z", [0, 0, 12, 10]],
    ["one point", "  M5 6", [5, 6, 0, 0]],
    ["exponents and long decimals", "M1.25e-1 3E2 0.1234567890123456789 -.5", [0.1234567890123456789, -0.5, 0.125 - 0.1234567890123456789, 300.5]],
  ])("a straight path: %s", (_, d, [x, y, width, height]) => {
    expect(shapeBox(shape("path", { d }))).toEqual({ x, y, width, height });
  });

  it.each([
    ["a relative move", "m10 10 5 5"], ["a curve", "M0 0 Q 5 5 10 0"], ["an arc", "M0 0 A5 5 0 0 1 10 0"],
    ["a lone number", "M0 0 10"], ["a letter inside a point", "M0 L0 5"], ["no move first", "L0 0 5 5"], ["nothing", ""], ["a stray sign", "M0 0 - 5"],
  ])("a path with %s is not worked out", (_, d) => {
    expect(shapeBox(shape("path", { d }))).toBeUndefined();
  });

  it.each([
    ["rect", { x: "4", y: "5", width: "10", height: "2" }, [4, 5, 10, 2]],
    ["rect", { width: "10", height: "2" }, [0, 0, 10, 2]],
    ["circle", { cx: "10", cy: "20", r: "5" }, [5, 15, 10, 10]],
    ["ellipse", { cx: "10", cy: "20", rx: "5", ry: "2" }, [5, 18, 10, 4]],
    ["line", { x1: "10", y1: "2", x2: "4", y2: "8" }, [4, 2, 6, 6]],
    ["polygon", { points: "0,0 10,0 5,8" }, [0, 0, 10, 8]],
  ])("a %s by its geometry %j", (tag, attrs, [x, y, width, height]) => {
    expect(shapeBox(shape(tag, attrs))).toEqual({ x, y, width, height });
  });

  it.each([
    ["rect", { x: "10%", width: "5", height: "5" }], ["circle", { cx: "1", cy: "1", r: "-2" }], ["rect", { width: "auto", height: "1" }],
    ["polyline", { points: "0 0 5" }], ["use", { href: "#a" }],
  ])("a %s with %j is not worked out", (tag, attrs) => {
    expect(shapeBox(shape(tag, attrs))).toBeUndefined();
  });
});

describe("the box of a path as it was written", () => {
  const boxOf = (d: string) => {
    const b = shapeBox(shape("path", { d }))!;
    return [b.x, b.y, b.x + b.width, b.y + b.height];
  };
  const wave = Array.from({ length: 300 }, (_, k): [number, number] => [k * 1.37 - 40.04, 25 * Math.sin(k / 9) - 0.05]);

  it.each([
    ["a tapered outline", () => outline(wave, 6)!], ["an even outline", () => outline(wave, 6, 0)!],
    ["a closed line", () => closedLine(wave)], ["a centre line left within the tolerance", () => centreLine(wave, LINE_TOLERANCE)],
  ])("%s has the box of its written numbers", (_, write) => {
    const d = write();
    expect(writtenBox(d)).toEqual(boxOf(d));
  });

  it("knows only the path written last", () => {
    const first = closedLine(wave);
    centreLine(wave);
    expect(writtenBox(first)).toBeNull();
    expect(writtenBox("M0 0 1 1")).toBeNull();
  });
});
