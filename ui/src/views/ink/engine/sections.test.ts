import { describe as group, expect, it } from "vitest";
import { makeRunner } from "./runner";
import type { Mark } from "./marks";
import {
  clip, commentAt, describe, describe3dPart, lineIndex, lineOf, markBox, markLabel, stateText, statusText, zoneOf,
  type DescribeOptions,
} from "./sections";

const runner = makeRunner();
const W = 400;
const H = 300;

// Runs a program and describes its card as the editor does.
function card(code: string, extra: Partial<DescribeOptions> = {}) {
  const marks: Mark[] = Array.from(runner.runCode(code, W, H));
  const stmts = runner.attribute(code, W, H);
  const o: DescribeOptions = { code, stmts, mark: (i) => marks[i], W, H, ...extra };
  return { marks, d: describe(o) };
}

group("line index", () => {
  it.each([
    ["a() // note", 4],
    ["text(1, 2, 'a // b') // real", 21],
    ['t("x\\"//y")', -1],
    ["t(`//`)", -1],
    ["// whole", 0],
  ])("comment in %s", (line, at) => {
    expect(commentAt(line)).toBe(at);
  });

  it("records blanks, whole comments and tails, and finds lines by offset", () => {
    const code = "// head\n\na() // tail\nb()";
    const index = lineIndex(code);
    expect(index).toEqual([
      { s: 0, blank: false, full: "head", tail: null },
      { s: 8, blank: true, full: null, tail: null },
      { s: 9, blank: false, full: null, tail: "tail" },
      { s: 21, blank: false, full: null, tail: null },
    ]);
    expect([0, 7, 8, 9, 20, 21, 24].map((o) => lineOf(index, o))).toEqual([0, 0, 1, 2, 2, 3, 3]);
  });
});

group("markBox", () => {
  it.each<[string, Mark, number[] | null]>([
    ["middle text", { do: "text", at: [100, 50], text: "abcdefghij", size: 20, anchor: "middle" }, [53, 34, 147, 55]],
    ["end title", { do: "text", at: [100, 50], text: "ab", style: "title", anchor: "end" }, [73.12, 30.8, 100, 56]],
    ["two lines", { do: "text", at: [0, 20], text: "ab\nabcd" }, [0, 4, 37.6, 51]],
    ["wrapped", { do: "text", at: [0, 100], text: "abcdefghij", wrap: 47 }, [0, 71, 47, 118]],
    ["line padded by half its size", { do: "line", pts: [[0, 0], [10, 5], [NaN, 9]], size: 4 }, [-2, -2, 12, 7]],
    ["default pad", { do: "arrow", pts: [[0, 0], [10, 0]] }, [-1.5, -1.5, 11.5, 1.5]],
    ["circle", { do: "circle", at: [10, 10], r: 5 }, [3.5, 3.5, 16.5, 16.5]],
    ["rotated ellipse takes the larger radius", { do: "ellipse", at: [0, 0], rx: 10, ry: 2, rot: 30, size: 2 }, [-11, -11, 11, 11]],
    ["dot", { do: "dot", at: [5, 5] }, [2, 2, 8, 8]],
    ["negative rect", { do: "rect", at: [10, 10], w: -5, h: 4 }, [5, 10, 10, 14]],
    ["path of capitals", { do: "path", d: "M0 0 L10 20 Z", shift: [5, 0], size: 2 }, [4, -1, 16, 21]],
    ["path with exponent", { do: "path", d: "M1e-1 0 L10 2", size: 0 }, [0.1, 0, 10, 2]],
    ["relative path", { do: "path", d: "m0 0 l10 20" }, null],
    ["moved by an edit", { do: "rect", at: [0, 0], w: 10, h: 10, __xf: [2, 5, -5] }, [5, -5, 25, 15]],
    ["unknown", { do: "part3d" }, null],
  ])("%s", (_name, m, box) => {
    const got = markBox(m);
    if (box === null) expect(got).toBeNull();
    else got!.forEach((v, i) => expect(v).toBeCloseTo(box[i], 2));
  });
});

group("describing a card", () => {
  it("groups a commented run of statements into one part", () => {
    const { d } = card("// Big bushy tail\ncurve([[0,0],[10,10],[20,0]])\ncurve([[0,5],[10,15],[20,5]])");
    expect(d.parts).toHaveLength(1);
    expect(d.parts[0]).toMatchObject({ id: "p1", desc: "Big bushy tail", marks: [0, 1], kind: "shape" });
  });

  it("makes a part of each text, even in a row", () => {
    const { d } = card("text(10, 20, 'one')\ntext(10, 50, 'two')");
    expect(d.parts.map((p) => [p.id, p.desc, p.marks])).toEqual([["p1", '"one"', [0]], ["p2", '"two"', [1]]]);
  });

  it("splits at blank lines, tails, headings and steps", () => {
    const code = [
      "line([[0,0],[5,5]])", "dot(1, 1)", "", "circle(50, 50, 5) // eye", "rect(0, 0, 5, 5)",
      "// Plan: the nose", "// Nose", "poly([[1,1],[2,2],[3,1]])", "step(2)", "dot(2, 2)",
    ].join("\n");
    const { d } = card(code);
    expect(d.parts.map((p) => [p.desc, p.marks, p.step])).toEqual([
      ["line + dot, top-left", [0, 1], 1],
      ["eye", [2], 1],
      ["rect, top-left", [3], 1],
      ["Nose", [4], 1],
      ["dot, top-left", [5], 2],
    ]);
  });

  it("describes a tail under the current section", () => {
    const { d } = card("// Face\ncircle(200, 150, 40)\ndot(190, 140) // left eye\ndot(210, 140)");
    expect(d.parts.map((p) => p.desc)).toEqual(["Face", "Face: left eye", "dot, centre"]);
  });

  it("carries a heading over a statement without marks", () => {
    const { d } = card("// Sun\nconst r = 30\ncircle(50, 50, r)");
    expect(d.parts[0].desc).toBe("Sun");
  });

  it("makes a helper call a piece with its first string outside braces", () => {
    const code = "function note(x, y, words, o) { text(x, y, words); rect(x, y, 50, 20) }\nnote(40, 60, 'Buy milk', {tone: 'coral'})";
    const { d } = card(code);
    expect(d.helpers).toEqual(["note(x, y, words, o)"]);
    expect(d.parts).toHaveLength(1);
    expect(d.parts[0]).toMatchObject({ piece: "note", pieceText: "Buy milk", desc: 'note "Buy milk", top-left' });
  });

  it("counts helpers before `from` as pieces without listing them", () => {
    const code = "const tag = (x, y, t) => { text(x, y, t); dot(x, y) }\ndot(1,1)\ntag(300, 250, \"Hi\")\ntag(10, 10, 'Yo')";
    const { d } = card(code, { from: code.indexOf("dot") });
    expect(d.helpers).toEqual([]);
    expect(d.parts[1]).toMatchObject({ piece: "tag", pieceText: "Hi", desc: 'tag "Hi", bottom-right', kind: "mixed" });
    expect(d.parts[2]).toMatchObject({ id: "p3", piece: "tag", pieceText: "Yo" });
  });

  it("keeps a piece that only writes words a text part", () => {
    const { d } = card("function say2(t) { text(5, 20, t) }\nsay2('Hi')");
    expect(d.parts[0]).toMatchObject({ text: true, desc: '"Hi"' });
  });

  it("records 3D figures made by scene3d", () => {
    const marks: Mark[] = [{ do: "stage3d", id: "st1", at: [0, 0], w: 100, h: 100 }];
    const code = "const s = scene3d(0, 0, 100, 100)";
    const d = describe({ code, stmts: [{ s: 0, e: code.length, n0: 0, n1: 1 }], mark: (i) => marks[i], W, H });
    expect(d.figures).toEqual([{ name: "s", stage: "st1" }]);
  });

  it("ends a part at an edit and leaves out erased and pending marks", () => {
    const code = "dot(1,1)\nerase('p9')\ndot(2,2)\ndot(3,3)";
    const { marks, d } = card(code);
    expect(d.parts.map((p) => p.marks)).toEqual([[0], [2, 3]]);
    marks[0].__erased = true;
    const again = describe({ code, stmts: runner.attribute(code, W, H), mark: (i) => marks[i], W, H, pending: (i) => i === 3, drawnOnly: true });
    expect(again.parts.map((p) => [p.vis, p.pending])).toEqual([[[], 0], [[2], 1]]);
  });

  it("applies a redraw's override and adds the parts of edits", () => {
    const marks: Mark[] = [
      { do: "text", at: [10, 20], text: "old" },
      { do: "highlight", at: [5, 5], w: 40, h: 20 },
      { do: "circle", at: [10, 10], r: 3 },
    ];
    const code = "text(10, 20, 'old')";
    const d = describe({
      code, stmts: [{ s: 0, e: code.length, n0: 0, n1: 1 }], mark: (i) => marks[i], W, H,
      over: { p1: { marks: [2] } },
      added: [{ id: "x1", marks: [1], step: 1, turn: 1, desc: null, text: false, tail: false, stmts: [] }],
    });
    expect(d.parts.map((p) => [p.id, p.desc, p.text])).toEqual([["p1", "circle, top-left", false], ["x1", "highlight, top-left", false]]);
  });

  it("names the texts a highlight lies behind", () => {
    const { d } = card("text(10, 30, 'Total')\nhighlight(5, 10, 60, 25)");
    expect(d.parts[1].desc).toBe('highlight behind "Total"');
  });
});

group("words", () => {
  it.each<[Mark, string]>([
    [{ do: "text", text: "a", style: "title" }, "text title 24 ink"],
    [{ do: "text", text: "a", size: 18.6, tone: "coral", weight: 700 }, "text hand 19 coral weight 700"],
    [{ do: "highlight" }, "highlight butter"],
    [{ do: "window", title: "Settings", board: "grid" }, 'window "Settings" grid board'],
    [{ do: "window" }, "window plain board"],
    [{ do: "line", smooth: true, dash: true }, "curve ink dashed"],
    [{ do: "rect", fill: "butter" }, "rect fill butter"],
    [{ do: "circle", fill: "mint", tone: "leaf" }, "circle fill mint line leaf"],
    [{ do: "label3d", text: "x".repeat(40) }, `3D label "${"x".repeat(30)}"`],
    [{ do: "motion3d", op: { kind: "spin", target: "st1p2" } }, "3D motion spin on st1p2"],
    [{ do: "tick3d" }, "3D tick (runs the mechanism every frame)"],
  ])("%j", (m, words) => {
    expect(markLabel(m)).toBe(words);
  });

  it("puts 3D parts in words with and without their place", () => {
    const cyl: Mark = {
      do: "part3d", id: "st1p3", three: true, kind: "cyl", name: "piston", pos: [0, 0.5, 0], rotate3: [0, 0, 0],
      params: { r: 0.333, h: 2, from: [0, 0, 0], to: [0, 1, 0] }, material: { color: "#A8352D", mat: "paint", tint: "#A8352D" }, parent: "st1p1",
    };
    expect(describe3dPart(cyl)).toBe("piston: cyl r=0.33 from [0,0,0] to [0,1,0] #A8352D paint red in st1p1");
    expect(describe3dPart(cyl, true)).toBe("piston: cyl r=0.33 #A8352D paint red in st1p1");
    const box: Mark = { do: "part3d", kind: "box", pos: [1, 0, 0], rotate3: [0, 90, 0], params: { size: [1, 2, 3] }, material: {} };
    expect(describe3dPart(box)).toBe("box size=[1,2,3] at [1,0,0] rotate [0,90,0]");
    expect(describe3dPart({ do: "part3d", kind: "group", pos: [0, 0, 0], params: {} })).toBe("group");
  });

  it.each([
    [[0, 0, 40, 40], "top-left"], [[180, 130, 220, 170], "centre"], [[300, 0, 400, 40], "top-right"],
    [[180, 250, 220, 300], "bottom"], [[0, 130, 40, 170], "left"],
  ])("zone of %j", (box, zone) => {
    expect(zoneOf(box as [number, number, number, number], W, H)).toBe(zone);
  });

  it("clips with an ellipsis after collapsing blanks", () => {
    expect(clip("  a   b  ", 10)).toBe("a b");
    expect(clip("abcdef", 4)).toBe("abc…");
  });
});

group("state text", () => {
  const three = "// Sun\ncircle(60, 60, 30)\nline([[0,0],[5,5]])\n\n// Grass\nline([[0, 280], [400, 280]])\n\ntext(200, 150, 'Hello there')";

  it("lists steps, parts and their marks", () => {
    const code = "say('A sunny day')\n" + three;
    const { marks, d } = card(code);
    const says = runner.runCode(code, W, H).says;
    const text = stateText(d, { W, H, mark: (i) => marks[i], says, request: "draw a sun", status: statusText({ finished: true }) });
    expect(text).toBe([
      'Card 400 x 300 (x right, y down). Asked for: "draw a sun". The drawing is finished.',
      'Step 1 · Zanvel said: "A sunny day"',
      "  p1 Sun [-1,-1,93,93]: circle ink (m0) + line ink (m1)",
      "  p2 Grass [-1,279,403,3]: line ink (m2)",
      '  p3 "Hello there" [200,134,103,21]: text hand 20 ink (m3)',
      "newest part: p3",
    ].join("\n"));
  });

  it("falls back to the brief form, then leaves out the oldest parts", () => {
    const { marks, d } = card(three);
    const o = { W, H, mark: (i: number) => marks[i] };
    const full = stateText(d, o);
    const brief = stateText(d, { ...o, brief: true });
    expect(brief).toContain("p1 Sun [-1,-1,93,93]: 2 marks (m0–m1)");
    expect(brief).toContain("p2 Grass [-1,279,403,3]: 1 mark (m2)");
    expect(stateText(d, { ...o, maxChars: brief.length })).toBe(brief);
    expect(brief.length).toBeLessThan(full.length);
    const cut = stateText(d, { ...o, maxChars: brief.length - 1 });
    expect(cut.split("\n")[1]).toBe("(1 older parts not listed: p1)");
    const least = stateText(d, { ...o, maxChars: 10 });
    expect(least).toContain("(2 older parts not listed: p1–p2)");
    expect(least).toContain("p3");
  });

  it("counts runs, calls, pending marks and the other lines", () => {
    const code = [
      "function leaf(x) { for (const i of range(4)) dot(x + i, 5) }",
      "leaf(10); leaf(20)",
      "for (const i of range(3)) circle(300 + i, 250, 4)",
      "step(2)",
      "line([[0,0],[1,1]])",
      "__turn(2)",
      "dot(1, 1)",
    ].join("\n");
    const { marks, d } = card(code);
    const text = stateText(d, {
      W, H, mark: (i) => marks[i], last: "p2 moved", pointed: "the sun",
    });
    const lines = text.split("\n");
    expect(lines[1]).toBe("Helpers the program defined (callable in code): leaf(x)");
    expect(text).toContain("Turn 1, step 1");
    expect(lines.slice(2)).toEqual([
      "Turn 1, step 1",
      "  p1 leaf, top-left [7,2,9,6]: 4 marks (m0–m3)",
      "  p2 leaf, top-left [17,2,9,6]: 4 marks (m4–m7)",
      "  p3 circle, bottom-right [295,245,13,11]: 3× circle ink (m8–m10)",
      "Turn 1, step 2",
      "  p4 line, top-left [-1,-1,4,4]: line ink (m11)",
      "Turn 2, step 1",
      "  p5 dot, top-left [-2,-2,6,6]: dot ink (m13)",
      "newest part: p5 · last changed: p2 moved · the user is pointing at: the sun",
    ]);

    const pending = describe({ code, stmts: runner.attribute(code, W, H), mark: (i) => marks[i], W, H, pending: (i) => i >= 9 });
    const partly = stateText(pending, { W, H, mark: (i) => marks[i] });
    expect(partly).toContain("(m8–m10) (2 not drawn yet)");
    expect(partly).toContain("(m11) (not drawn yet)");
    expect(partly.split("\n").pop()).toBe("newest part: p2");
  });

  it("joins the calls of a part that each drew three marks", () => {
    const code = "// Fence\nfor (const i of range(3)) line([[i, 0], [i, 9]])\nfor (const i of range(4)) dot(i, 9)";
    const { marks, d } = card(code);
    const text = stateText(d, { W, H, mark: (i) => marks[i] });
    expect(text).toContain("3× line ink (m0–m2) + 4× dot ink (m3–m6)");
    const calls = "// Row\nrange(3).forEach((i) => dot(i, 1))\nrange(3).forEach((i) => dot(i, 2))";
    const c = card(calls);
    expect(stateText(c.d, { W, H, mark: (i) => c.marks[i] })).toContain(
      "range(3).forEach((i) => dot(i, 1)) (m0–m2) + range(3).forEach((i) => dot(i, 2)) (m3–m5)",
    );
  });

  it("lists 3D figures and parts by their runs", () => {
    const marks: Mark[] = [
      { do: "stage3d", id: "st1", at: [0, 0], w: 200, h: 200 },
      ...[0, 1, 2].map((i) => ({ do: "part3d", id: `st1p${i + 1}`, three: true, kind: "box", pos: [i, 0, 0], params: { size: [1, 1, 1] }, material: {} })),
    ];
    const code = "const fig = scene3d(0, 0, 200, 200)\nfig.box({copies: {count: 3}})";
    const stmts = [{ s: 0, e: 36, n0: 0, n1: 1 }, { s: 36, e: code.length, n0: 1, n1: 4 }];
    const d = describe({ code, stmts, mark: (i) => marks[i], W, H });
    const text = stateText(d, { W, H, mark: (i) => marks[i] });
    expect(text).toContain("3D figures (constants in the code on the card; build on them, never draw a second copy): fig is st1 (its parts: st1p1, st1p2, … listed below)");
    expect(text).toContain("3× st1p1–st1p3 box size=[1,1,1] (m1–m3)");
    expect(text).toContain("3D figure st1 (m0)");
  });

  it.each([
    [{ finished: true }, "The drawing is finished."],
    [{ done: true }, "The drawing is finished."],
    [{ done: true, paused: true }, "The drawing is paused mid-way (more may still come)."],
    [{}, "The drawing is still being drawn."],
  ])("status %j", (s, text) => {
    expect(statusText(s)).toBe(text);
  });
});
