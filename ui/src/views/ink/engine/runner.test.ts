import { describe, expect, it, vi } from "vitest";
import { makeRunner } from "./runner";
import { allEnds, mayRewrite, statementEnds, statementScanner, transform } from "./statements";
import { shortenAddresses } from "./addresses";
import { inkBoxes } from "./inkboxes";
import { niceTicks, shortNumber } from "./charts";

const runner = makeRunner();
const run = (code: string) => runner.runCode(code, 400, 300);

// Runs `body` with Date.now moving one millisecond at each reading, so that a budget runs out
// after a known number of readings however loaded the machine is.
function withSteppingClock<T>(body: () => T): T {
  let now = 1_000_000;
  const clock = vi.spyOn(Date, "now").mockImplementation(() => ++now);
  try {
    return body();
  } finally {
    clock.mockRestore();
  }
}

describe("statement ends", () => {
  const cut = (code: string) => {
    const ends = allEnds(code);
    let prev = 0;
    return ends.map((e) => { const s = code.slice(prev, e).trim(); prev = e; return s; });
  };

  it.each([
    ["two lines", "a()\nb()", ["a()", "b()"]],
    ["chained call", "a()\n  .b()\nc()", ["a()\n  .b()", "c()"]],
    ["trailing operator", "x = 1 +\n2\ny()", ["x = 1 +\n2", "y()"]],
    ["else on the brace's line", "if (a) {\nb()\n} else {\nc()\n}\nd()", ["if (a) {\nb()\n} else {\nc()\n}", "d()"]],
    ["else on the next line", "if (a) {\nb()\n}\nelse {\nc()\n}", ["if (a) {\nb()\n}", "else {\nc()\n}"]],
    ["comment after a statement", "a()\n// note\nb()", ["a()\n// note", "b()"]],
    ["block comment inside", "a(/* x; y */)\nb()", ["a(/* x; y */)", "b()"]],
    ["quotes hold breaks and brackets", "t('a;\\'(')\nu(\"}\")\nv(`x\ny`)", ["t('a;\\'(')", "u(\"}\")", "v(`x\ny`)"]],
    ["semicolons", "a(); b(); c()", ["a();", "b();", "c()"]],
    ["nested depth", "f(() => {\n g()\n})\nh()", ["f(() => {\n g()\n})", "h()"]],
    ["a brace keeps its semicolon", "const f = () => {\n g()\n};\nconst h = 1", ["const f = () => {\n g()\n};", "const h = 1"]],
  ])("%s", (_name, code, parts) => {
    expect(cut(code)).toEqual(parts);
  });

  it("stops at an unclosed quote", () => {
    expect(statementEnds("a()\nb('x\nc()")).toEqual([4]);
  });

  it("rescans only the tail and agrees with a full scan", () => {
    const scan = statementScanner();
    const code = "a()\nif (x) {\ny()\n} else {\nz()\n}\nb()\n";
    let ends: number[] = [];
    for (let i = 1; i <= code.length; i++) ends = scan(code.slice(0, i));
    expect(ends).toEqual(statementEnds(code));
    expect(scan("q()\nr()")).toEqual(statementEnds("q()\nr()"));
  });
});

describe("rewrite", () => {
  it("turns const and let into var of the same length, in any order of the starts", () => {
    const code = "const a = 1\nlet b = 2";
    for (const starts of [[0, 12], [12, 0]]) {
      const out = transform(code, starts, () => false);
      expect([starts, out]).toEqual([starts, "var   a = 1\nvar b = 2"]);
      expect(out.length).toBe(code.length);
    }
  });

  it("rewrites a statement reached across a comment once, whatever the order of the starts", () => {
    const code = "a()\n// c\nconst q = 1";
    for (const starts of [[0, 4, 9], [9, 0, 4, 4], [0, 4, 6]]) {
      expect([starts, transform(code, starts, () => false)]).toEqual([starts, "a()\n// c\nvar   q = 1"]);
    }
  });

  it("lets a program's own function shadow a scope name", () => {
    expect(transform("function dot(){}", [0], (n) => n === "dot")).toBe("var dot = function dot(){}");
    expect(run("function dot(x){ return x * 2 }\ncircle(dot(5), 0, 1)")[0].at).toEqual([10, 0]);
  });

  it("leaves statements that open with nothing to rewrite as they are, and finds one past them", () => {
    const cases: [string, number[], string][] = [
      ["dot(1, 1)\nrect(0, 0, 2, 2)\n", [0, 10], "dot(1, 1)\nrect(0, 0, 2, 2)\n"],
      ["dot(1, 1)\n", [0, 10], "dot(1, 1)\n"],
      ["  \n// c\n", [0, 3], "  \n// c\n"],
      ["dot(1, 1)\n/* c */ let n = 2\n", [0, 10], "dot(1, 1)\n/* c */ var n = 2\n"],
    ];
    for (const [code, starts, out] of cases) expect([code, transform(code, starts, () => false)]).toEqual([code, out]);
  });

  it("tells the code transform may change from code it leaves as it is", () => {
    const codes = [
      "const a = 1\n", "let b = 2\n", "var c = 3\n", "function f(){}\n", "dot(1, 1)\nconst w = f.cyl(1)\n",
      "dot(1, 1)\nrect(0, 0, 2, 2)\n", "say('x')\n", "  \n// c\n", "delete q.r\n", "circle(1, 2, 3)\n",
    ];
    for (const code of codes) {
      const ends = statementEnds(code);
      const changed = transform(code, [0, ...ends], (n) => n === "f") !== code;
      if (changed) expect(mayRewrite(code), code).toBe(true);
    }
    expect(mayRewrite("dot(1, 1)\nrect(0, 0, 2, 2)\n")).toBe(false);
    expect(mayRewrite("a()\n  let n = 2\n")).toBe(true);
  });

  it("names figure parts", () => {
    expect(transform("const wheel = f.cyl(1)", [0], () => false)).toBe('__name3d("wheel");var   wheel = f.cyl(1)');
    expect(transform("a()\nvar axle = f.tube(1)", [0, 4], () => false)).toBe('a()\n__name3d("axle");var axle = f.tube(1)');
    const marks = run("const shapes = { box: (n) => n }\nconst b = shapes.box(3)\ndot(b, 0)");
    expect(marks.error).toBeNull();
    expect(marks[0].at).toEqual([3, 0]);
  });
});

describe("runCode", () => {
  it("makes marks with steps, options winning and cues", () => {
    const marks = run("step(2)\nline([[0,0],[1,1]], { do: 'dot', at: [5, 5] })\nsay('hello')\nerase('p3')\ndot(1, 2)");
    expect(marks.error).toBeNull();
    expect(marks[0]).toMatchObject({ do: "dot", at: [5, 5], step: 2 });
    expect(marks[1]).toMatchObject({ do: "edit", op: { op: "erase", id: "p3" } });
    expect(marks[1].say).toBeUndefined();
    expect(marks[2]).toMatchObject({ do: "dot", say: "hello", r: 3 });
    expect(marks.says).toEqual([{ text: "hello", at: 1, step: 2 }]);
  });

  it("repeats random between runs", () => {
    const code = "for (const i of range(5)) dot(random() * 100, Math.random() * 100)";
    expect(run(code).map((m) => m.at)).toEqual(run(code).map((m) => m.at));
    expect(run("dot(random(), 0)")[0].at).toEqual([((Math.imul(20260925, 1664525) + 1013904223) >>> 0) / 4294967296, 0]);
  });

  it("keeps tan the tangent and other tones as names", () => {
    const marks = run("dot(tan(0), 0, 3, { tone: leaf })\ndot(0, 0, 3, { tone: 'tan' })");
    expect(marks[0]).toMatchObject({ at: [0, 0], tone: "leaf" });
    expect(marks[1].tone).toBe("tan");
  });

  it("reports a syntax error after the last runnable statement", () => {
    const marks = run("dot(1, 1)\ndot(2, 2)\ndot(3, (\ndot(4, 4)");
    expect(marks).toHaveLength(2);
    expect(marks.error).toMatch(/^syntax error after line 2: .+ \(kept the 2 marks before it\)$/);
  });

  it("reports a syntax error with nothing runnable", () => {
    expect(run("dot(1, (").error).toMatch(/^syntax error: .+ \(kept the 0 marks before it\)$/);
  });

  it("reports a runtime error at its line", () => {
    const marks = run("dot(1, 1)\n\nnope()\ndot(2, 2)");
    expect(marks).toHaveLength(1);
    expect(marks.error).toBe("code stopped at line 3: nope is not defined (kept the 1 marks before it)");
  });

  it("reports a runtime error at its line when the program replaced the globals before it", async () => {
    vi.resetModules();
    const fresh = (await import("./runner")).makeRunner();
    const g = globalThis as Record<string, unknown>;
    const saved = { Function: g.Function, Error: g.Error };
    let error: string | null;
    try {
      error = fresh.runCode("Function = null\nError = null\nnope()", 400, 300).error;
    } finally {
      Object.assign(g, saved);
    }
    expect(error).toBe("code stopped at line 3: nope is not defined (kept the 0 marks before it)");
  });

  it("stops at 2000 marks", () => {
    const marks = run("for (let i = 0; i < 2001; i++) dot(i, 0)");
    expect(marks).toHaveLength(2000);
    expect(marks.error).toBe("code stopped at line 1: too many marks (the limit is 2000) (kept the 2000 marks before it)");
  });

  it("stops a program past its budget at the next mark", () => {
    const marks = runner.runCode("const t = Date.now(); while (Date.now() - t < 30) {}\ndot(1, 1)", 400, 300, { budgetMs: 5 });
    expect(marks).toHaveLength(0);
    expect(marks.error).toMatch(/the program ran too long/);
  });

  it("keeps live3d off the enumerable fields", () => {
    const marks = run("dot(1, 1)");
    expect(Object.keys(marks)).not.toContain("live3d");
    expect(marks.live3d).toBeTruthy();
  });

  it("makes edit marks with normalised ids and warns on a missing id", () => {
    const marks = run("move(3)\nrecolor([1, 'm4'], { fill: 'red' })\nscale('p2', '2')\nstartOver()\n__turn()\ndot(0,0)");
    expect(marks[0].op).toEqual({ op: "move", id: "p3", dx: 0, dy: 0 });
    expect(marks[1].op).toEqual({ op: "recolor", id: ["p1", "m4"], fill: "red" });
    expect(marks[2].op).toEqual({ op: "scale", id: "p2", k: 2 });
    expect(marks[4].op).toEqual({ op: "turn", turn: 1, keep: null });
    expect(marks[5]).toMatchObject({ turn: 1, step: 1 });
    expect(run("erase()").warnings).toEqual(['erase() needs a part id like "p3"']);
  });

  it("shortens addresses in text marks", () => {
    const m = run("text(0, 0, 'see https://www.example.com/some/long/path/here ok')")[0];
    expect(m.text).toBe("see example.com/… ok");
    expect(m.link).toBe("https://www.example.com/some/long/path/here");
  });
});

describe("addresses", () => {
  it.each([
    ["no address", "plain words", "plain words", undefined],
    ["markdown link", "read [the docs](https://docs.example.org/a/b/c/d/e/f/g) now", "read the docs now", "https://docs.example.org/a/b/c/d/e/f/g"],
    ["short bare address", "at http://a.io/x", "at http://a.io/x", "http://a.io/x"],
    ["long host only", "https://www.averyveryverylongexample.com/", "averyveryverylongexample.com", "https://www.averyveryverylongexample.com/"],
  ])("%s", (_n, text, out, link) => {
    const r = shortenAddresses(text);
    expect(r.text).toBe(out);
    expect(r.link).toBe(link);
  });
});

describe("ink boxes", () => {
  it("measures marks and skips paper, edits and invisible dots", () => {
    const boxes = inkBoxes([
      { do: "line", pts: [[0, 0], [10, NaN], [10, 20]], size: 2 },
      { do: "circle", at: [50, 50], r: 10 },
      { do: "text", at: [100, 100], text: "abcd\nef", size: 10, anchor: "middle" },
      { do: "rect", at: [10, 10], w: -5, h: 4 },
      { do: "rect", at: [0, 0], w: 5, h: 5, role: "paper" },
      { do: "dot", at: [0, 0], r: 0.5, fillAlpha: 0 },
      { do: "edit", op: { op: "erase", id: "p1" } },
    ]);
    expect(boxes).toEqual([[-1, -1, 12, 22], [38.5, 38.5, 23, 23], [90, 92, 20, 21], [5, 10, 5, 4]]);
  });
});

describe("session", () => {
  it("hands out only what each update added: marks cleaned, says and warnings", () => {
    const s = new runner.Session(400, 300);
    const first = "say('hi')\ndot(1, 1, 3, { tone: 'sky', onTap: () => 1 })\n";
    expect(s.update(first)).toEqual({
      marks: [{ do: "dot", at: [1, 1], r: 3, tone: "sky", step: 1, say: "hi" }], says: [{ text: "hi", at: 0, step: 1 }],
      warnings: [], error: null, mode: "inc",
    });
    const second = first + "erase()\n";
    const r = s.update(second);
    expect([r.marks.map((m) => m.do), r.says, r.warnings]).toEqual([["edit"], [], ['erase() needs a part id like "p3"']]);
    expect(s.update(second + "\n", true)).toEqual({ marks: [], says: [], warnings: [], error: null, mode: "inc" });
  });

  it("runs each statement once and shares names across chunks", () => {
    const s = new runner.Session(400, 300);
    const r1 = s.update("const a = 5\ndot(a, 1)\n");
    expect(r1.marks).toHaveLength(1);
    const r2 = s.update("const a = 5\ndot(a, 1)\nconst a = 7\ndot(a, 2)\n", true);
    expect(r2.marks.map((m) => m.at)).toEqual([[7, 2]]);
    expect(s.mode).toBe("inc");
  });

  it("shares names declared past the first statement of a later chunk, with the ends found or given", () => {
    const parts = ["dot(1, 1)\n", "dot(2, 2)\nconst a = 3\nlet b = 4\n", "dot(a, b)\n"];
    for (const given of [false, true]) {
      const s = new runner.Session(400, 300);
      const scan = statementScanner();
      let code = "";
      const marks = parts.map((part) => {
        code += part;
        return s.update(code, false, given ? scan(code + ";") : undefined).marks.map((m) => m.at);
      });
      expect([given, marks, s.mode]).toEqual([given, [[[1, 1]], [[2, 2]], [[3, 4]]], "inc"]);
    }
  });

  it("shares a name declared by a statement that closes with a brace and a semicolon", () => {
    const s = new runner.Session(400, 300);
    const code = "const at = (x) => {\n  return x * 2\n};\nconst far = at(3);\ndot(far, 1)\n";
    for (const end of allEnds(code)) s.update(code.slice(0, end));
    expect(s.update(code, true)).toMatchObject({ error: null, mode: "inc" });
    expect(s.fellBack).toBeNull();
  });

  it("waits for an open block without an error", () => {
    const s = new runner.Session(400, 300);
    expect(s.update("if (true) {")).toEqual({ marks: [], says: [], warnings: [], error: null, mode: "inc" });
    expect(s.update("if (true) {\ndot(1, 1)\n}\n", true).marks).toHaveLength(1);
  });

  it("falls back to a full run on a failing chunk and reports at the end", () => {
    const s = new runner.Session(400, 300);
    s.update("dot(1, 1)\n");
    const r = s.update("dot(1, 1)\nnope()\n");
    expect(s.mode).toBe("full");
    expect(s.fellBack).toBe("nope is not defined");
    expect(r.error).toBeNull();
    expect(r.marks).toHaveLength(0);
    const end = s.update("dot(1, 1)\nnope()\n", true);
    expect(end.error).toMatch(/^code stopped at line 2: nope is not defined/);
  });

  it("gives the same marks as runCode", () => {
    const code = "const p = [10, 10]\nfor (let i of range(3)) {\n  dot(p[0] + i * random(), 1)\n}\nsay('x')\ncircle(1, 2, 3)\n";
    const s = new runner.Session(400, 300);
    const scan = statementScanner();
    const got = [];
    for (let i = 0; i < code.length; i += 7) {
      const part = code.slice(0, i);
      const ends = scan(part);
      if (ends.length) got.push(...s.update(part.slice(0, ends[ends.length - 1])).marks);
    }
    got.push(...s.update(code, true).marks);
    expect(got).toEqual(Array.from(run(code)).map((m) => runner.clean(m)));
  });

  it("stops a chunk past its budget once, keeping its marks", () => {
    const s = new runner.Session(400, 300, { budgetMs: 30 });
    const code = "dot(0, 0)\nwhile (true) { const t = Date.now(); while (Date.now() - t < 2) {} dot(1, 1) }\n";
    const r = withSteppingClock(() => s.update(code, true));
    // Each turn of the loop reads the clock three times at least: fewer than 30 turns fit.
    expect(r.marks.length).toBeGreaterThan(1);
    expect(r.marks.length).toBeLessThan(12);
    expect(r.marks[0].at).toEqual([0, 0]);
    expect(r.marks.slice(1).map((m) => m.at)).toEqual(Array(r.marks.length - 1).fill([1, 1]));
    expect(r.error).toBe(`code stopped: the program ran too long (kept the ${r.marks.length} marks before it)`);
    expect(withSteppingClock(() => s.update(code + "dot(5, 5)\n", true)).marks).toEqual([]);
  });

  it("starts again when the text does not extend what ran", () => {
    const s = new runner.Session(400, 300);
    s.update("dot(1, 1)\n");
    expect(s.update("dot(2, 2)\n", true).marks[0].at).toEqual([2, 2]);
  });
});

describe("attribute and exec", () => {
  it("gives each statement its marks", () => {
    const spans = runner.attribute("dot(1,1)\ndot(2,2); dot(3,3)\nfor (const i of range(2)) dot(i, 0)", 400, 300);
    expect(spans.map((s) => [s.n0, s.n1])).toEqual([[0, 1], [1, 2], [2, 3], [3, 5]]);
    expect(spans[0]).toMatchObject({ s: 0, e: 9 });
  });

  it("runs a fragment after the program and returns only its marks", () => {
    const r = runner.exec("function box2(x) { return rect(x, 0, 5, 5) }\nbox2(1)", "box2(9)", 400, 300, 1000);
    expect(r.error).toBeNull();
    expect(r.marks.map((m) => m.at)).toEqual([[9, 0]]);
  });
});

describe("graph and timeline", () => {
  it.each([[80000, "80k"], [1500000, "1.5M"], [0.125, "0.13"], [123.4, "123"], [12000, "12k"], [7, "7"]])("short number %d", (v, s) => {
    expect(shortNumber(v)).toBe(s);
  });

  it("picks nice ticks", () => {
    expect(niceTicks(0, 10)).toEqual([0, 2, 4, 6, 8, 10]);
    expect(niceTicks(-1, 1)).toEqual([-1, -0.5, 0, 0.5, 1]);
  });

  it("lays axes through the origin and clips lines", () => {
    const marks = run(
      "const g = graph(100, 50, 200, 100, { x: [-5, 5], y: [-1, 1], ticks: true })\n" +
        "const s = g.plot([[-5, -2], [0, 0], [5, 2]])\n" +
        "const p = g.point(g.cross(s, g.line([-5, 0.5], [5, 0.5])))",
    );
    expect(marks.error).toBeNull();
    const axes = marks.filter((m) => m.do === "arrow");
    expect(axes[0].pts).toEqual([[94, 100], [312, 100]]);
    expect(axes[1].pts).toEqual([[200, 156], [200, 38]]);
    const series = marks.filter((m) => m.do === "line" && m.tone === "blue");
    expect(series[0].smooth).toBe(false);
    const pts = series[0].pts as number[][];
    expect(pts[0][0]).toBeCloseTo(150, 3);
    expect(pts[pts.length - 1][0]).toBeCloseTo(250, 3);
    expect(marks.every((m) => m.piece === "graph")).toBe(true);
    const dot = marks.find((m) => m.do === "dot")!;
    expect((dot.at as number[])[0]).toBeCloseTo(225);
    expect(marks.filter((m) => m.do === "text" && m.text === "0")).toHaveLength(0);
  });

  it("warns about lines outside and bad calls", () => {
    const marks = run("const g = graph(0, 0, 100, 100)\ng.plot([[20, 20], [30, 30]])\ng.plot(5)\ng.shift(null, 1, 1)\ng.cross(null)\ng.point(null)");
    expect(marks.warnings).toEqual([
      "graph: a line lies completely outside the graph ranges",
      "graph: plot() needs a function or a list of [x, y] points",
      "graph: shift() needs a line made by plot() or line()",
      "graph: cross() needs two lines",
      "graph: point() got no point (did cross() find one?)",
    ]);
  });

  it("spaces crowded dates and places slots", () => {
    const marks = run("const t = timeline(20, 150, 360, [[2000, 'a'], [2001, 'b'], [2020, 'c']])\nt.slot(0)");
    expect(marks.warnings).toEqual(["timeline: some dates were too close, so their marks were spread apart"]);
    const dots = marks.filter((m) => m.do === "dot").map((m) => (m.at as number[])[0]);
    expect(dots[1] - dots[0]).toBeGreaterThanOrEqual(96 - 1e-9);
    expect(dots[2]).toBeCloseTo(20 + 60 + 360 - 120 - 12);
    expect(marks.every((m) => m.piece === "timeline")).toBe(true);
  });

  it("draws a bare line for no events", () => {
    const marks = run("timeline(0, 100, 300, [])");
    expect(marks).toHaveLength(1);
    expect(marks.warnings).toEqual(["timeline: no events"]);
  });
});
