import { afterEach, describe, expect, it } from "vitest";
import { LATE_CALL_NAMES, makeRunner, type ScopeContext } from "./runner";
import { canonical, makeScene3d, studioMaterial } from "./scene3d";
import { makeCharts } from "./charts";
import type { Mark } from "./marks";

const runner = makeRunner();
const page = globalThis as unknown as Record<string, unknown>;
const HOOKS = ["__busyFor", "__inkFor", "__figuresFloat", "__shape3d", "__zanvelInTick3d"];

afterEach(() => {
  for (const hook of HOOKS) delete page[hook];
});

function run(code: string, w = 1280, h = 800) {
  const marks = runner.runCode(code, w, h);
  expect(marks.error).toBeNull();
  return marks;
}

// A vector turned by x, y, z Euler degrees (Rx·Ry·Rz: about z first).
function turn(rot: number[], v: number[]): number[] {
  const [a, b, c] = rot.map((d) => (d * Math.PI) / 180);
  const z = [v[0] * Math.cos(c) - v[1] * Math.sin(c), v[0] * Math.sin(c) + v[1] * Math.cos(c), v[2]];
  const y = [z[0] * Math.cos(b) + z[2] * Math.sin(b), z[1], -z[0] * Math.sin(b) + z[2] * Math.cos(b)];
  return [y[0], y[1] * Math.cos(a) - y[2] * Math.sin(a), y[1] * Math.sin(a) + y[2] * Math.cos(a)];
}

const parts = (marks: Mark[]) => marks.filter((m) => m.do === "part3d");
const fig = "const f = figure(100, 100, 400, 300)\n";

describe("stages", () => {
  it("keeps a figure inside the canvas with its camera", () => {
    const marks = run("figure(1200, 700, 400, 300)");
    expect(marks[0]).toMatchObject({ do: "stage3d", id: "st1", at: [876, 496], w: 400, h: 300, look: "studio", ink: "#FFFFFF" });
    expect(marks[0].camera).toEqual({ tilt: 15, fov: 35, spin: 0.7 });
  });

  it.each([[0, 0.5], [0.1, 0.5], [1.2, 1.2], [5, 2]])("spin %d turns at %d", (spin, turns) => {
    const marks = run(`figure(10, 10, 100, 100, { spin: ${spin}, tilt: 99 })`);
    expect(marks[0].camera).toEqual({ tilt: 80, fov: 35, spin: turns });
  });

  it.each([
    ["scene3d(1, 2, 20, 100)", "scene3d() needs x, y, width and height in pixels"],
    ["figure(1, 2, 'a', 100)", "figure() needs x, y, width and height in pixels"],
  ])("refuses a bad rectangle: %s", (code, warning) => {
    const marks = run(`const s = ${code}\nif (s !== null) dot(0, 0)`);
    expect(marks).toHaveLength(0);
    expect(marks.warnings).toEqual([warning]);
  });

  it("places a figure given only options at a calm default", () => {
    const marks = run("figure({ tilt: 10 })", 1000, 600);
    expect(marks[0]).toMatchObject({ at: [500, 84], w: 440, h: 396 });
    expect(marks.warnings).toEqual(["figure() needs x, y, width and height in pixels; placed it on the right"]);
  });

  it("stands on paper over a busy screen, floats when told, and takes a drawn window as its card", () => {
    page.__busyFor = () => 0.5;
    page.__inkFor = () => "#112233";
    let marks = run("figure(100, 100, 300, 200)");
    expect(marks[0]).toMatchObject({ card: [90, 90, 320, 220], cardWindow: null, ink: "#30333A" });
    marks = run("figure(100, 100, 300, 200, { card: false })");
    expect(marks[0]).toMatchObject({ card: null, ink: "#112233" });
    page.__figuresFloat = true;
    expect(run("figure(100, 100, 300, 200)")[0]).toMatchObject({ card: null, ink: "#112233" });
    delete page.__figuresFloat;
    marks = run("__window(90, 90, 400, 300, { inner: [100, 120, 380, 260], board: 'grid' })\nfigure(100, 100, 300, 200)");
    expect(marks[0].board).toBe("plain");
    expect(marks[1]).toMatchObject({ card: null, cardWindow: [100, 120, 380, 260], ink: "#30333A" });
  });

  it("lets the pieces draw a window behind a figure on paper", () => {
    const marks = run("__card3d = (x, y, w, h) => rect(x, y, w, h)\nfigure(100, 100, 300, 200, { card: true })");
    expect(marks.map((m) => m.do)).toEqual(["rect", "stage3d"]);
    expect(marks[1].card).toBeNull();
  });
});

describe("scene parts", () => {
  it("makes parts with defaults, parents and resolved colours", () => {
    const marks = run([
      "const s = scene3d(0, 0, 300, 300, (s) => {",
      "  s.box({ color: 'purple', at: [1, 0, 0], rotate: [0, 45, 0] })",
      "  s.group((g) => { s.sphere({ r: 2 }) })",
      "  s.tube([[0, 0, 0], 'x', [1, 1, 1]]).spin().bob({ amount: 0.3 })",
      "})",
      "s.camera({ tilt: -100, turn: 270, zoom: 2 })",
      "s.label(s.part('p1'), '  Lid  ', { size: 40, side: 'up' })",
    ].join("\n"));
    const p = parts(marks);
    expect(p[0]).toMatchObject({ id: "st1p1", kind: "box", pos: [1, 0, 0], rotate3: [0, 45, 0], scale3: 1, parent: null, material: { color: "#6E5BD8" }, params: { size: [1, 1, 1], radius: 0 } });
    expect(p[1]).toMatchObject({ id: "st1p2", kind: "group" });
    expect(p[2]).toMatchObject({ id: "st1p3", kind: "sphere", parent: "st1p2", params: { r: 2 } });
    expect(p[3].params).toEqual({ r: 0.08, closed: false, points: [[0, 0, 0], [1, 1, 1]] });
    const motions = marks.filter((m) => m.do === "motion3d").map((m) => m.op);
    expect(motions).toEqual([
      { target: "st1p4", kind: "spin", axis: [0, 1, 0], period: 6 },
      { target: "st1p4", kind: "bob", axis: [0, 1, 0], amount: 0.3, period: 3 },
    ]);
    expect(marks.find((m) => m.do === "camera3d")!.op).toEqual({ tilt: -80, turn: 180 });
    expect(marks.find((m) => m.do === "label3d")).toMatchObject({ follow: "st1p1", text: "Lid", size: 28, tone: "#FFFFFF" });
    expect(marks.find((m) => m.do === "label3d")!.side).toBeUndefined();
  });

  it("samples a surface and reports a failing function", () => {
    const marks = run("scene3d(0, 0, 300, 300, (s) => { s.surface((u, v) => [u, v, u * v], { segments: 4, rows: 2 }); s.surface(() => { throw new Error('nope') }) })");
    const grid = (parts(marks)[0].params as { grid: number[][][] }).grid;
    expect(grid).toHaveLength(3);
    expect(grid[2][4]).toEqual([1, 1, 1]);
    expect(parts(marks)).toHaveLength(1);
    expect(marks.warnings).toEqual(["surface() function failed: nope"]);
  });

  it.each([["st7p2", "st1p2"], ["p2", "st1p2"], ["2", "st1p2"], [2, "st1p2"], ["p9", null], ["q2", null]])("finds part %j", (id, found) => {
    const marks = run(`const s = scene3d(0, 0, 300, 300)\ns.box(); s.box()\nconst h = s.part(${JSON.stringify(id)})\nif (h) h.pulse({ amount: 2 })`);
    const motion = marks.find((m) => m.do === "motion3d");
    if (found === null) expect(motion).toBeUndefined();
    else expect(motion!.op).toEqual({ target: found, kind: "pulse", amount: 0.5, period: 1 });
  });
});

describe("figure parts", () => {
  it.each([
    ["paint:red", { mat: "paint", tint: "#A8352D" }],
    ["glow:orange", { mat: "glow", tint: "#FF9A3C" }],
    ["copper", { mat: "copper" }],
    ["teal", { mat: "gloss", tint: "#2A9D8F" }],
    ["Red", { mat: "gloss", tint: "#A8352D" }],
  ])("material %s", (mat, material) => {
    expect(studioMaterial(mat)).toEqual(material);
  });

  it.each([[-90, [1, 0, 0]], [90, [-1, 0, 0]]])("draws a cylinder turned %d about z onto axis x turned once", (deg, axis) => {
    const marks = run(fig + `f.cyl({ axis: 'x', rot: [0, 0, ${deg}] })`);
    const p = parts(marks)[0];
    expect(p.rotate3).toBeNull();
    expect(JSON.parse(p.recipe as string).axis).toEqual(axis);
    expect(marks.warnings).toEqual(["cyl: turned the same way by axis and rot; drew it turned once"]);
  });

  it("keeps an axis and a rotation that turn different ways", () => {
    const marks = run(fig + "f.cyl({ axis: 'x', rot: [90, 0, 0] })");
    expect(parts(marks)[0].rotate3).toEqual([90, 0, 0]);
    expect(marks.warnings).toEqual([]);
  });

  it("copies in a row and mirrors every copy", () => {
    const marks = run(fig + "const piston = f.cyl({ at: [1, 0, 0], copies: { count: 3, step: [1, 0, 0] }, mirror: 'x' })");
    const p = parts(marks);
    expect(p.map((m) => (m.pos as number[])[0])).toEqual([1, 2, 3, -1, -2, -3]);
    expect(p.map((m) => m.name)).toEqual(["piston", "piston 2", "piston 3", "piston mirror", "piston 2 mirror", "piston 3 mirror"]);
    expect(p.slice(1).every((m) => m.copyOf === "st1p1")).toBe(true);
    expect(JSON.parse(p[3].recipe as string).mirror).toEqual([-1, 1, 1]);
    expect(JSON.parse(p[0].recipe as string).mirror).toBeUndefined();
  });

  it.each([
    [{ count: 4 }, [[2, 0, 0], [0, 0, -2], [-2, 0, 0], [0, 0, 2]]],
    [{ count: 3, arc: 90 }, [[2, 0, 0], [1.414, 0, -1.414], [0, 0, -2]]],
  ])("places copies around y: %j", (op, expected) => {
    const marks = run(fig + `f.box({ at: [2, 0, 0], around: ${JSON.stringify(op)} })`);
    const p = parts(marks);
    expect(p.map((m) => m.pos)).toEqual(expected);
    expect(p[0].rotate3).toBeNull();
    p.slice(1).forEach((m, i) => {
      // Each copy is turned as far as it moved: its own x axis points where it now stands.
      turn(m.rotate3 as number[], [1, 0, 0]).forEach((c, a) => expect(c).toBeCloseTo(expected[i + 1][a] / 2, 2));
    });
  });

  it("names figure parts from their declarations only", () => {
    const marks = run(fig + "const piston = f.cyl({ r: 0.2 })\nf.box({ size: [1, 1, 1] })\nconst lid = f.box('lid', [0, 1, 0], [2, 0.1, 2], { mat: 'wood' })");
    const p = parts(marks);
    expect(p.map((m) => m.name)).toEqual(["piston", undefined, "lid"]);
    expect(p[2]).toMatchObject({ pos: [0, 1, 0], params: { size: [2, 0.1, 2] }, material: { mat: "wood" } });
  });

  it("stands a part between two points and writes canonical recipes", () => {
    const marks = run(fig + "f.cyl({ from: [0, 0, 0], to: [0, 0, 2], r: 0.123456, color: 'green', bad: NaN, f: () => 1 })\nf.cyl({ r: 0.123456, to: [0, 0, 2], from: [0, 0, 0], color: 'green' })");
    const [a, b] = parts(marks);
    expect(a.pos).toEqual([0, 0, 1]);
    expect(a.recipe).toBe('{"axis":[0,0,1],"h":2,"r":0.1235}');
    expect(b.recipe).toBe(a.recipe);
    expect(a.params).toMatchObject({ from: [0, 0, 0], to: [0, 0, 2] });
    expect(a.material).toEqual({ color: "#53794A" });
    expect(canonical({ b: [1, null, NaN], a: { z: null, y: 1.00004 } })).toBe('{"a":{"y":1},"b":[1,null,null]}');
  });

  it("reads a stretch along the figure's axes under right angles", () => {
    const marks = run(fig + "f.box({ scale: [2, 3, 4], rot: [0, 0, 90] })\nf.box({ scale: [2, 3, 4], rot: [0, 0, 30] })");
    const [a, b] = parts(marks).map((m) => JSON.parse(m.recipe as string).stretch);
    expect(a).toEqual([3, 2, 4]);
    expect(b).toEqual([2, 3, 4]);
  });

  it("centres an arrow on its points and cuts toward the viewer", () => {
    const marks = run(fig + "f.arrow([[0, 0, 0], [2, 0, 0], [2, 2, 0]])\nf.sphere({ cut: true })\nf.sphere({ cut: { axis: '-x', at: 0.5 } })");
    const [arrow, cutA, cutB] = parts(marks);
    expect(arrow.pos).toEqual([1.333, 0.667, 0]);
    expect(JSON.parse(arrow.recipe as string).points[0]).toEqual([-1.333, -0.667, 0]);
    expect(cutA.material).toEqual({ cut: [0, 0, 1, 0], cutFacing: true });
    expect(cutB.material).toEqual({ cut: [-1, 0, 0, -0.5] });
  });

  it("tells the page about shapes to build ahead", () => {
    const seen: string[] = [];
    page.__shape3d = (kind: string, recipe: string) => seen.push(`${kind} ${recipe}`);
    run(fig + "f.group({})\nf.gear({ teeth: 8, copies: { count: 2 } })");
    expect(seen).toEqual(['gear {"teeth":8}', 'gear {"teeth":8}']);
  });
});

describe("poses, ticks and motions", () => {
  it("plans poses outside a tick and sets this frame's inside one", () => {
    const marks = run(fig + "const p = f.box({ at: [1, 2, 3] })\np.pos = [0, 1, 0]\np.glow = 4\np.color = 'red'\np.scale = 'big'\nconst t = f.tick((s) => { p.rot = [0, s, 0] })");
    const ops = marks.filter((m) => m.do === "motion3d").map((m) => m.op);
    expect(ops).toEqual([
      { target: "st1p1", kind: "tween", to: [0, 1, 0], period: 0.35 },
      { target: "st1p1", kind: "set", glow: 1 },
      { target: "st1p1", kind: "set", color: "#A8352D" },
    ]);
    const tick = marks.find((m) => m.do === "tick3d")!;
    expect(tick.id).toBe("tick1");
    const fn = marks.live3d.ticks.tick1 as (t: number) => void;
    page.__zanvelInTick3d = true;
    fn(30);
    expect(marks.live3d.anim).toEqual({ st1p1: { rot: [0, 30, 0] } });
    expect(marks.filter((m) => m.do === "motion3d")).toHaveLength(3);
  });

  it("reads poses from the frame, the plan or the part", () => {
    const marks = run(fig + "const p = f.box({ at: [1, 2, 3], color: 'sky' })\nconst before = [p.pos, p.rot, p.scale, p.show, p.glow, p.color]\np.pos = [5, 5, 5]\np.pos[0] = 99\ntext(0, 0, JSON.stringify([before, p.pos]))");
    expect(JSON.parse(marks[marks.length - 1].text as string)).toEqual([[[1, 2, 3], [0, 0, 0], 1, true, 0, "#8AAFCC"], [5, 5, 5]]);
  });

  it("moves, views, reads out and warns", () => {
    const marks = run(fig + [
      "const p = f.box()",
      "f.move(p, { to: [1, 1, 1], secs: 0.01 })",
      "f.move(p, {})",
      "f.move(null, { to: [1, 1, 1] })",
      "f.view({ zoom: 9, fov: 50 }).readout({ rpm: 1200, gone: null, ['k'.repeat(30)]: 'v'.repeat(40) })",
      "f.tick(5)",
      "f.label('p1', 'top')",
      "f.label([0, 1, 0], '   ')",
      "f.box('lid', [0, 1, 0], [2, 0.1, 2])",
      "f.label('lid', 'Lid')",
      "f.label('nothing', 'Apart')",
    ].join("\n"));
    expect(marks.filter((m) => m.do === "motion3d").map((m) => m.op)).toEqual([{ target: "st1p1", kind: "tween", to: [1, 1, 1], period: 0.05 }]);
    expect(marks.find((m) => m.do === "camera3d")!.op).toEqual({ fov: 50, zoom: 3 });
    expect(marks.live3d.readouts).toEqual({ st1: { rpm: "1200", ["k".repeat(24)]: "v".repeat(32) } });
    expect(marks.warnings).toEqual(["move() needs a part", "tick() needs a function: tick((t) => { part.pos = [...] })"]);
    expect(marks.filter((m) => m.do === "label3d")).toEqual([
      expect.objectContaining({ follow: "st1p1", text: "top" }),
      expect.objectContaining({ follow: "st1p2", text: "Lid" }),
      expect.objectContaining({ at: [0, 0, 0], text: "Apart" }),
    ]);
  });
});

describe("keeping paper off figures", () => {
  it("moves a paper piece to the nearest calm free spot", () => {
    const marks = run("figure(100, 100, 300, 200)\nconst at = clearOfFigures(150, 150, 100, 50)\ndot(at[0], at[1])", 800, 600);
    expect(marks[1].at).toEqual([150, 40]);
    expect(marks.warnings).toEqual(["moved a paper piece off a 3D figure"]);
  });

  it("keeps a place that overlaps nothing, or has no calm spot", () => {
    let marks = run("figure(100, 100, 300, 200)\nconst at = clearOfFigures(500, 100, 100, 50)\ndot(at[0], at[1])", 800, 600);
    expect(marks[1].at).toEqual([500, 100]);
    expect(marks.warnings).toEqual([]);
    page.__busyFor = (x: number) => (x === 150 ? 0 : 1);
    marks = run("figure(10, 10, 780, 580, { card: false })\nconst at = clearOfFigures(150, 150, 100, 50)\ndot(at[0], at[1])", 800, 600);
    expect(marks[1].at).toEqual([150, 150]);
    expect(marks.warnings).toEqual(["a paper piece covers a 3D figure (no calm spot beside it)"]);
  });
});

describe("the chart and 3D calls made on first use", () => {
  const ctx = { w: 800, h: 600 } as ScopeContext;

  it("stand in the scope under every name their families give", () => {
    const names = [...Object.keys(makeCharts(ctx)), ...Object.keys(makeScene3d(ctx, {}))];
    expect(names.sort()).toEqual([...LATE_CALL_NAMES].sort());
    const marks = run(`dot(${LATE_CALL_NAMES.map((n) => `typeof ${n} === "function"`).join(" && ")} ? 1 : 0, 1)`);
    expect(marks[0].at).toEqual([1, 1]);
  });

  it("find every spot clear before any figure, as the 3D calls themselves do", () => {
    for (const args of ["150, 150, 100, 50", "NaN, 'x', 1, 1", "undefined, 20, 5, 5", "Infinity, -3", "'7', 7"]) {
      const marks = run(`dot(...clearOfFigures(${args}))`);
      const own = new Function("clear", `return clear(${args})`)(makeScene3d(ctx, {}).clearOfFigures);
      expect([args, marks[0].at]).toEqual([args, own]);
    }
  });
});
