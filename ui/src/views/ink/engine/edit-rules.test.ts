import { describe, expect, it } from "vitest";
import type { Mark } from "./marks";
import type { Box } from "./sections";
import {
  clusters, composeTransform, darker, forgive, placeGroup, recolorMark, resolveIds, restoreFields, restyleMark, saveFields,
  scaleFactor, stripFences,
} from "./edit-rules";

describe("colour changes", () => {
  it.each<[Mark, Record<string, unknown>, Partial<Mark>]>([
    [{ do: "circle", fill: "butter", tone: "ink" }, { color: "purple" }, { fill: "violet", tone: "#4A3AA8" }],
    [{ do: "circle", fill: "butter" }, { color: "purple" }, { fill: "violet" }],
    [{ do: "rect", fill: "mint", tone: "mint" }, { color: "sky" }, { fill: "sky", tone: "mint" }],
    [{ do: "line" }, { color: "green" }, { tone: "leaf" }],
    [{ do: "line" }, { fill: "red" }, {}],
    [{ do: "rect", fill: "mint" }, { fill: "lightblue", line: "navy" }, { fill: "sky", tone: "blue" }],
    [{ do: "text", text: "x" }, { fill: "red", tone: "coral" }, { tone: "coral" }],
    [{ do: "path", fill: "none", tone: "ink" }, { color: "red" }, { tone: "red", fill: "none" }],
    [{ do: "part3d", three: true, material: { mat: "paint" } }, { line: "red" }, { material: { mat: "paint", color: "#A8352D" } }],
    [{ do: "part3d", material: {} }, { color: "red" }, { material: { color: "#E5484D" } }],
  ])("%j recoloured by %j", (m, op, expected) => {
    const before = { ...m };
    recolorMark(m, op);
    expect(m).toEqual({ ...before, ...expected });
  });

  it.each([["violet", "#4A3AA8"], ["ink", "ink"], ["#808080", "#4F4F4F"], ["not a colour", "not a colour"], ["sky", "blue"]])("darker of %s", (c, d) => {
    expect(darker(c)).toBe(d);
  });
});

describe("style changes", () => {
  it.each<[Mark, Record<string, unknown>, Partial<Mark>]>([
    [{ do: "text" }, { size: 100 }, { size: 72 }],
    [{ do: "text" }, { font: "typewriter", weight: "bold" }, { style: "mono", weight: 700 }],
    [{ do: "text" }, { style: "fancy", weight: "normal" }, { style: "fancy", weight: 400 }],
    [{ do: "line" }, { width: 20 }, { size: 14 }],
    [{ do: "line" }, { size: 0.2, dash: true, brush: "marker" }, { size: 1, dash: true, brush: "marker" }],
    [{ do: "line", dash: 5 }, { dash: "none", brush: "crayon" }, {}],
    [{ do: "circle" }, { dash: 6 }, { __dash: 6 }],
    [{ do: "label3d" }, { size: 10 }, { size: 15 }],
    [{ do: "rect" }, { width: 3, color: "red" }, { size: 3, tone: "red" }],
  ])("%j restyled by %j", (m, op, expected) => {
    const before = { ...m };
    restyleMark(m, op);
    const want: Record<string, unknown> = { ...before, ...expected };
    if (op.dash === "none") delete want.dash;
    expect(m).toEqual(want);
  });

  it("puts back saved fields and removes those that were absent", () => {
    const m: Mark = { do: "rect", tone: "ink", fill: "mint" };
    const saved = saveFields(m);
    recolorMark(m, { color: "red" });
    restyleMark(m, { dash: true, width: 5 });
    restoreFields(m, saved);
    expect(m).toEqual({ do: "rect", tone: "ink", fill: "mint" });
  });
});

describe("naming marks", () => {
  const marks: Mark[] = Array.from({ length: 12 }, (_, i) => ({ do: i === 4 ? "edit" : "dot", __erased: i === 10 }));
  const parts = [{ id: "p3", vis: [1, 2] }, { id: "p4", vis: [10, 11] }];
  const mark = (i: number) => marks[i];

  it.each<[unknown, number[], string[], string[]]>([
    ["p3, m7-m9", [1, 2, 7, 8, 9], ["p3", "m7-m9"], []],
    ["m9–7", [7, 8, 9], ["m9–7"], []],
    ["m3 m4 m10 m40", [3], ["m3", "m4", "m10", "m40"], []],
    [["p4", "q1"], [11], ["p4"], ["q1"]],
    ["", [], [], []],
  ])("%j", (ids, found, touched, unknown) => {
    expect(resolveIds(ids, parts, mark)).toEqual({ marks: found, touched, unknown });
  });

  it("keeps only the marks a program's edit may reach", () => {
    expect(resolveIds("p3 m8", parts, mark, (i) => i < 5).marks).toEqual([1, 2]);
  });
});

describe("groups, fences and places", () => {
  it("joins touching boxes transitively with the slack", () => {
    const boxes: Record<number, Box> = { 0: [0, 0, 10, 10], 1: [18, 0, 28, 10], 2: [36, 0, 46, 10], 3: [300, 300, 310, 310], 4: [0, 0, 0, 0] };
    const got = clusters([0, 1, 2, 3, 9], (i) => boxes[i] ?? null);
    expect(got).toEqual([[0, 1, 2], [3]]);
  });

  it.each([
    ["```js\ncircle(1, 2, 3)\n```", "circle(1, 2, 3)"],
    ["```javascript\ndot(1, 1)\n```\n", "dot(1, 1)"],
    ["```\ndot(1, 1)```", "dot(1, 1)"],
    ["dot(1, 1)", "dot(1, 1)"],
  ])("strips the fences of %j", (code, out) => {
    expect(stripFences(code)).toBe(out);
  });

  it("forgives a fragment's colour and width words", () => {
    expect(forgive({ do: "line", color: "red", width: 4 })).toMatchObject({ tone: "red", size: 4 });
    expect(forgive({ do: "line", line: "blue" }).tone).toBe("blue");
    expect(forgive({ do: "text", width: 4 }).size).toBeUndefined();
    expect(forgive({ do: "line", tone: "ink", stroke: "red" }).tone).toBe("ink");
  });

  it.each([[{ k: 10 }, 4], [{ factor: 0.1 }, 0.25], [{ k: -2 }, 1], [{}, 1]])("scale factor of %j", (op, k) => {
    expect(scaleFactor(op)).toBe(k);
  });

  it("limits a scale to the card, keeps moves inside it and moves to a place", () => {
    const wide: Box = [50, 100, 350, 150];
    const scaled = placeGroup(wide, { op: "scale" }, 2, 400, 300);
    expect(scaled.k).toBeCloseTo(392 / 300, 5);
    expect(scaled.note).toBe("scale limited to 1.31 so it stays on the card");
    const moved = placeGroup([50, 100, 90, 150], { op: "move", dx: 1000 }, 1, 400, 300);
    expect(90 + moved.dx).toBe(396);
    expect(placeGroup([50, 100, 90, 150], { op: "moveTo", x: 200, y: "x" }, 1, 400, 300)).toEqual({ k: 1, dx: 130, dy: 0, note: null });
  });

  it("composes a scale about a centre with a shift onto a transform", () => {
    expect(composeTransform(undefined, 2, 100, 50, 10, 0)).toEqual([2, -90, -50]);
    expect(composeTransform([2, -90, -50], 0.5, 110, 50, 0, 5)).toEqual([1, 10, 5]);
  });
});
