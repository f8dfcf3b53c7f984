import { describe, expect, it } from "vitest";
import { Layout, layoutMarks } from "./layout";
import type { Mark } from "./marks";

const box = (x: number, y: number, w = 100, h = 60, o: Partial<Mark> = {}): Mark => ({ do: "rect", at: [x, y], w, h, step: 1, ...o });
const word = (x: number, y: number, text: string, step = 1): Mark => ({ do: "text", at: [x, y], text, size: 14, step });

describe("layout check", () => {
  it("nudges the second of two labelled boxes overlapping by half and carries its words", () => {
    const marks = [box(100, 100), word(110, 130, "first"), box(150, 100), word(160, 130, "second")];
    const check = layoutMarks(marks, 800, 600);
    expect(check.moved).toBe(1);
    expect(check.warnings).toHaveLength(1);
    expect(check.warnings[0]).toMatch(/^moved a box -?\d+,-?\d+ so it no longer covers the box "first"$/);
    const at = marks[2].at as number[];
    const dx = at[0] - 150, dy = at[1] - 100;
    expect(Math.hypot(dx, dy)).toBeGreaterThan(0);
    expect(marks[3].at).toEqual([160 + dx, 130 + dy]);
  });

  it.each<[string, Mark[]]>([
    ["a badge on a big circle", [{ do: "circle", at: [200, 200], r: 80, step: 1 }, word(190, 200, "head"), { do: "circle", at: [260, 200], r: 30, step: 1 }]],
    ["a box wholly inside a labelled box", [box(100, 100, 200, 150), word(110, 130, "panel"), box(120, 140, 150, 100)]],
    ["a box over a labelled circle", [{ do: "circle", at: [200, 200], r: 50, step: 1 }, word(190, 200, "c"), box(200, 170, 100, 60)]],
    ["an unlabelled first box", [box(100, 100), box(150, 100)]],
    ["a box larger than 0.4 of the card", [box(10, 10, 500, 400), word(20, 40, "big"), box(200, 50, 500, 400)]],
    ["an under shape", [box(100, 100), word(110, 130, "first"), box(150, 100, 100, 60, { under: true })]],
  ])("no clash: %s", (_n, marks) => {
    const check = layoutMarks(marks, 800, 600);
    expect(check.warnings).toEqual([]);
  });

  it("warns when no free spot lies near", () => {
    const check = Layout(130, 90);
    check.add(box(10, 10, 60, 40), 0);
    check.add(word(15, 30, "left"), 1);
    const m = check.add(box(40, 20, 60, 40), 2);
    expect(m.at).toEqual([40, 20]);
    expect(check.overlaps).toBe(1);
    expect(check.warnings).toEqual(['the box at 40,20 overlaps the box "left"']);
  });

  it("forgets what an edit erased", () => {
    const marks: Mark[] = [box(100, 100), word(110, 130, "first"), { do: "edit", op: { op: "erase", id: "m0" } }, box(150, 100)];
    const check = layoutMarks(marks, 800, 600, (_m, i) => (i === 2 ? { forget: [0, 1] } : null));
    expect(check.warnings).toEqual([]);
    expect(marks[3].at).toEqual([150, 100]);
  });

  it("counts an opaque shape covering a labelled shape of another step", () => {
    const check = layoutMarks([box(100, 100), word(110, 130, "first"), box(160, 100, 100, 60, { fill: "#FFF", step: 2 })], 800, 600);
    expect(check.covered).toBe(0);
    expect(check.moved + check.overlaps).toBe(1);
    const c2 = layoutMarks([box(100, 100), word(110, 130, "first"), { do: "circle", at: [190, 130], r: 28, fill: "#FFF", step: 2 }], 800, 600);
    expect(c2.covered).toBe(1);
    expect(c2.warnings[0]).toBe('a shape in step 2 covers part of the labelled shape "first" from step 1');
  });
});
