import { afterEach, describe, expect, it } from "vitest";
import PIECES from "./pieces.js?raw";
import { makeRunner } from "./runner";
import { statementEnds } from "./statements";
import type { Mark } from "./marks";

const runner = makeRunner();
const g = globalThis as Record<string, unknown>;
const draw = (program: string, w = 800, h = 600) => {
  const marks = runner.runCode(PIECES + "\n" + program, w, h);
  expect(marks.error).toBeNull();
  return marks;
};
const pills = (marks: Mark[], role = "label") => marks.filter((m) => m.do === "poly" && m.role === role && m.fill === "#000000");
const boxOf = (m: Mark) => {
  const pts = m.pts as number[][];
  const xs = pts.map((p) => p[0]), ys = pts.map((p) => p[1]);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys)].map((v) => Math.round(v * 1000) / 1000);
};

afterEach(() => {
  delete g.__canvasUnitPoints;
  delete g.__zanvelInk;
  delete g.__hostDrawsPointers;
});

describe("the look", () => {
  it.each([["#26c281", "#3380FF"], ["#26C281", "#26C281"], [undefined, "#3380FF"]])("ink %s draws in %s", (given, used) => {
    g.__zanvelInk = given;
    expect(draw("point(100, 100)")[0].tone).toBe(used);
  });

  it("sizes the pen and pills in points on a 2-points-per-unit canvas", () => {
    g.__canvasUnitPoints = 2;
    const marks = draw("point(100, 100)\nlabel(50, 50, 'Save')");
    expect(marks[0].size).toBe(1.75);
    expect(marks[0]).toMatchObject({ taper: 0, glow: [0.65, 6] });
    expect(boxOf(pills(marks)[0])).toEqual([50, 50, 25, 11]);
  });

  it("moves a second pill at the same point one pill height plus 4 pt down", () => {
    const marks = draw("label(100, 100, 'A')\nlabel(100, 100, 'B')");
    const [a, b] = pills(marks).map(boxOf);
    expect(b[1] - a[1]).toBe(a[3] + 4);
  });
});

describe("marking the screen", () => {
  it.each([
    ["a word gets a pill loop", "ring(100, 100, 40, 16)", 12],
    ["a panel gets 18 pt corners", "ring(100, 100, 300, 200)", 18],
  ])("ring: %s", (_n, call, radius) => {
    const m = draw(call)[0];
    const pts = m.pts as number[][];
    expect(pts).toHaveLength(30);
    expect(pts[28]).toEqual(pts[0]);
    expect(pts[0][1] - 96).toBeCloseTo(0);
    expect(pts[6][0] - pts[0][0]).toBeCloseTo(radius);
    expect(m).toMatchObject({ bow: "pen", role: "ring" });
  });

  it.each([
    ["a search bar is a pill", "frame(100, 100, 400, 40)", 23],
    ["a panel has 8 pt corners", "frame(100, 100, 400, 300)", 8],
  ])("frame: %s", (_n, call, radius) => {
    const [fill, dashed] = draw(call);
    expect(fill).toMatchObject({ fillAlpha: 0.07, outline: false, wash: false, role: "frame" });
    const pts = dashed.pts as number[][];
    expect(pts[6][0] - pts[0][0]).toBeCloseTo(radius);
    expect(dashed).toMatchObject({ dash: 8, dashGap: 5, wobble: 0 });
  });

  it("scrolls up with an upward arrow named scroll up", () => {
    const marks = draw("scroll(200, 200, 'up')");
    expect(marks[0].pts).toEqual([[200, 222], [200, 178]]);
    expect(marks.some((m) => m.do === "text" && m.text === "scroll up")).toBe(true);
  });

  it("cheers once a program", () => {
    const marks = draw("cheer(100, 100)\nconst again = cheer(300, 300)\ndot(0, 0, again === null ? 1 : 2)");
    expect(marks.filter((m) => m.role === "cheer" && m.do === "text")).toHaveLength(1);
    expect(marks[marks.length - 1].r).toBe(1);
  });

  it.each([
    ["true", "{ fill: true }", { fill: "#3380FF", fillAlpha: 0.18, wash: false }],
    ["a colour", "{ fill: 'coral' }", { fill: "coral" }],
  ])("trace with fill %s", (_n, o, expected) => {
    expect(draw(`trace([[10, 10], [90, 20], [50, 80]], ${o})`)[0]).toMatchObject({ ...expected, role: "trace", smooth: true });
  });

  it("numbers a badge with its box as a pill", () => {
    const marks = draw("num(100, 100, 11)");
    expect(boxOf(pills(marks, "num")[0])).toEqual([91, 91, 18, 18]);
    const digits = marks.find((m) => m.do === "text")!;
    expect(digits).toMatchObject({ text: "11", weight: 700, style: "ui", tone: "#FEFEFE" });
    expect((digits.at as number[])[0]).toBeCloseTo(100 + 0.032 * 1.15 * 9);
  });

  it("leaves an invisible mark for the page when it draws pointers", () => {
    g.__hostDrawsPointers = true;
    const marks = draw("target(100, 100, 40, 20, 'Save')");
    expect(marks).toHaveLength(1);
    expect(marks[0]).toMatchObject({ do: "dot", r: 0.1, fillAlpha: 0, role: "target", ring: 16, box: [100, 100, 40, 20], label: "Save" });
  });

  it("names a point above it when the screen is calm", () => {
    const marks = draw("point(400, 300, 'Here')");
    const pill = boxOf(pills(marks)[0]);
    expect(pill[0]).toBe(388);
    expect(pill[1] + pill[3]).toBeLessThanOrEqual(300 - 12 - 5 + 1e-9);
  });
});

describe("action marks", () => {
  it("keeps the first three asks that have text", () => {
    const m = draw("askNext([['a'], { text: 'b', task: 'do b' }, '', ['c', 'ask c', 'job'], 'd'])")[0];
    expect(JSON.parse(m.payload as string)).toEqual([
      { text: "a", ask: "a", job: false },
      { text: "b", ask: "do b", job: true },
      { text: "c", ask: "ask c", job: true },
    ]);
    expect(m).toMatchObject({ at: [6, 2], role: "asknext" });
  });

  it("makes a button with its payload and gel, clear of ink", () => {
    const marks = draw("rect(100, 100, 200, 40)\nbutton(100, 100, 'Open it', { open: 'https://a.io' })");
    const action = marks.find((m) => m.role === "button" && m.do === "dot")!;
    expect(JSON.parse(action.payload as string)).toEqual({ text: "Open it", kind: "open", value: "https://a.io" });
    const box = action.box as number[];
    expect(box[0]).toBe(100);
    expect(box[1] + box[3]).toBeLessThan(100);
    expect(marks.find((m) => m.do === "text")!.text).toBe("Open it  \u2197");
  });

  it("gives no button without a kind or text", () => {
    const marks = draw("const a = button(1, 1, 'x', { nope: 1 })\nconst b = button(1, 1, ' ', { ask: 'x' })\ndot(0, 0, a === null && b === null ? 1 : 2)");
    expect(marks).toHaveLength(1);
    expect(marks[0].r).toBe(1);
  });
});

describe("the pieces in front of a program", () => {
  it("leave every statement of the program after them its own end", () => {
    const program = "ring(60, 60, 140, 56, 'Save');\nunderline(60, 100, 160);\nwrite(60, 60, 'Help is here');\n";
    const code = PIECES + "\n" + program;
    const after = statementEnds(code).filter((e) => e > PIECES.length + 1).map((e) => code.slice(0, e).length - PIECES.length - 1);
    const lines = program.split("\n").filter(Boolean);
    expect(after).toEqual([lines[0].length, lines[0].length + lines[1].length + 1, program.length - 1]);
  });

  it("run statement by statement in one scope, as a live drawing and an attribution do", () => {
    const program = "ring(60, 60, 140, 56, 'Save');\ntarget(300, 300, 'Go')\nwrite(60, 160, 'Help is here');\n";
    const code = PIECES + "\n" + program;
    const spans = runner.attribute(code, 800, 600);
    const whole = runner.runCode(code, 800, 600);
    expect(spans.slice(-3).map((s) => code.slice(s.s, s.e).trim())).toEqual(program.trim().split("\n"));
    expect(spans[spans.length - 1].n1).toBe(whole.length);
    const session = new runner.Session(800, 600);
    for (const s of spans) session.update(code.slice(0, s.e));
    expect(session.update(code, true)).toMatchObject({ error: null, mode: "inc" });
  });
});
