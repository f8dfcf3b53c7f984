import { describe, expect, it } from "vitest";
import { buildPart, KINDS, MAX_VERTICES, type Built } from "./solid-kernel";

const build = (kind: string, recipe: object = {}) => buildPart(kind, JSON.stringify(recipe));

// Positive for a closed mesh whose triangles face outward.
function volume(b: Built): number {
  let v = 0;
  const p = b.positions;
  for (let t = 0; t < b.indices.length; t += 3) {
    const [i, j, k] = [b.indices[t] * 3, b.indices[t + 1] * 3, b.indices[t + 2] * 3];
    v += p[i] * (p[j + 1] * p[k + 2] - p[j + 2] * p[k + 1])
      - p[i + 1] * (p[j] * p[k + 2] - p[j + 2] * p[k])
      + p[i + 2] * (p[j] * p[k + 1] - p[j + 1] * p[k]);
  }
  return v / 6;
}

function extent(b: Built): number[][] {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < b.positions.length; i += 3) {
    for (let a = 0; a < 3; a++) {
      lo[a] = Math.min(lo[a], b.positions[i + a]);
      hi[a] = Math.max(hi[a], b.positions[i + a]);
    }
  }
  return [lo, hi];
}

const sizeOf = (b: Built) => { const [lo, hi] = extent(b); return hi.map((h, a) => h - lo[a]); };

// Every edge of a closed mesh, welded by place, is used by exactly two triangles.
function closed(b: Built): boolean {
  const key = (i: number) => [0, 1, 2].map((a) => Math.round(b.positions[3 * i + a] * 1e4)).join(",");
  const edges = new Map<string, number>();
  for (let t = 0; t < b.indices.length; t += 3) {
    for (let e = 0; e < 3; e++) {
      const a = key(b.indices[t + e]), c = key(b.indices[t + ((e + 1) % 3)]);
      if (a === c) continue;
      const k = a < c ? `${a}|${c}` : `${c}|${a}`;
      edges.set(k, (edges.get(k) ?? 0) + 1);
    }
  }
  return [...edges.values()].every((n) => n === 2);
}

describe("3D part kernel", () => {
  it("lists its kinds in order and refuses others", () => {
    expect(KINDS).toEqual(["box", "cyl", "cone", "tube", "arrow", "lathe", "sphere", "torus", "capsule", "pipe", "spring", "gear", "extrude", "blob", "poly", "surface", "cylinder"]);
    expect(() => build("group")).toThrow('unknown 3D part "group"');
    expect(() => build("toString")).toThrow('unknown 3D part "toString"');
    expect(() => buildPart("box", "{nope")).toThrow(SyntaxError);
    expect(buildPart("box", "").positions.length).toBeGreaterThan(0);
    expect(buildPart("box").positions.length).toBeGreaterThan(0);
  });

  it.each<[string, object]>([
    ["box", {}], ["box", { r: 0.1 }], ["cyl", {}], ["cyl", { bevel: 0.1 }], ["cyl", { top: 0, bevel: 0.1 }],
    ["cone", {}], ["cone", { bevel: 0.1 }], ["tube", {}], ["tube", { bevel: 0.05 }], ["lathe", {}], ["sphere", {}],
    ["torus", {}], ["capsule", {}], ["gear", {}], ["gear", { hole: 0.3 }], ["extrude", {}], ["blob", {}],
    ["blob", { balls: [[0, 0, 0, 0.6], [0.8, 0, 0, 0.4]], sticks: [[[0, 0, 0], [0, 1, 0], 0.2, 0.1]] }],
    ["poly", { faces: 4 }], ["poly", { faces: 6 }], ["poly", { faces: 8 }], ["poly", { faces: 12 }], ["poly", {}],
    ["cyl", { mirror: [-1, 1, 1] }], ["cone", { stretch: [1, -2, 1] }], ["cone", { axis: "-x", mirror: [1, 1, -1] }],
    ["arrow", { points: [[0, 0, 0], [1, 1, 0], [2, 0, 0]] }],
  ])("%s %j faces outward", (kind, recipe) => {
    const b = build(kind, recipe);
    expect(volume(b)).toBeGreaterThan(0);
    expect(b.normals.length).toBe(b.positions.length);
    expect(b.indices.length % 3).toBe(0);
  });

  it("rounds a box's corners by at most 0.45 of its smallest side", () => {
    const b = build("box", { r: 0.3, size: [1, 0.4, 1] });
    let most = 0;
    for (let i = 0; i < b.positions.length; i += 3) most = Math.max(most, b.positions[i] + b.positions[i + 2]);
    expect(most).toBeCloseTo(2 * (0.5 - 0.18) + 0.18 * Math.SQRT2, 3);
    expect(sizeOf(b).map((v) => +v.toFixed(4))).toEqual([1, 0.4, 1]);
  });

  it("keeps the tip of a bevelled cylinder with no top sharp", () => {
    const b = build("cyl", { r: 0.5, top: 0, h: 1, bevel: 0.1 });
    for (let i = 0; i < b.positions.length; i += 3) {
      const radius = Math.hypot(b.positions[i], b.positions[i + 2]);
      if (b.positions[i + 1] > 0.4999) expect(radius).toBeLessThan(1e-6);
      if (b.positions[i + 1] < -0.4999) expect(radius).toBeLessThan(0.5 - 0.1 + 1e-6);
    }
  });

  it.each<[unknown, number[], number]>([
    ["x", [1, 0.5, 0.5], 0],
    [" - Y ", [0.5, 1, 0.5], 1],
    [[0, 0, 0], [0.5, 1, 0.5], 1],
    [[0, 0, 2], [0.5, 0.5, 1], 2],
  ])("turns a part onto axis %j", (axis, dims, along) => {
    const b = build("cone", { r: 0.25, h: 1, axis });
    sizeOf(b).forEach((v, a) => expect(v).toBeCloseTo(dims[a], 3));
    const [lo, hi] = extent(b);
    let tip = 0;
    for (let i = 0; i < b.positions.length; i += 3) if (Math.abs(b.positions[i + along]) > Math.abs(tip)) tip = b.positions[i + along];
    const flipped = axis === " - Y ";
    expect(Math.sign(tip)).toBe(flipped ? -1 : 1);
    expect(lo[along]).toBeCloseTo(-0.5, 3);
    expect(hi[along]).toBeCloseTo(0.5, 3);
  });

  it("lays a torus flat with its hole along y", () => {
    sizeOf(build("torus", {})).forEach((v, a) => expect(v).toBeCloseTo([2.4, 0.4, 2.4][a], 3));
  });

  it.each<[string, object, number]>([
    ["spring of 1000 coils builds 60", { coils: 1000 }, 2401 * 11],
    ["pipe of 1000 points uses 200", { points: Array.from({ length: 1000 }, (_, i) => [i, Math.sin(i), 0]) }, 2401 * 17],
    ["spring of one coil", { coils: 1 }, 41 * 11],
  ])("%s", (_name, recipe, vertices) => {
    const kind = "coils" in recipe ? "spring" : "pipe";
    expect(build(kind, recipe).positions.length / 3).toBe(vertices);
  });

  it("refuses a part over the vertex limit with its count", () => {
    const grid = Array.from({ length: 300 }, (_, j) => Array.from({ length: 500 }, (_, i) => [i, j, 0]));
    expect(() => build("surface", { grid })).toThrow(`part too detailed (150000 vertices)`);
    expect(MAX_VERTICES).toBe(120000);
  });

  it("frames a part with at most 600 points that include its extremes", () => {
    const b = build("sphere", { r: 2 });
    expect(b.samples.length / 3).toBe(600);
    const ys = Array.from({ length: 600 }, (_, i) => b.samples[3 * i + 1]);
    expect(Math.max(...ys)).toBeCloseTo(2, 4);
    expect(Math.min(...ys)).toBeCloseTo(-2, 4);
    const small = build("box", {});
    expect(small.samples).toEqual(small.positions);
  });

  it("melts one ball into a closed sphere of about its radius", () => {
    const b = build("blob", { balls: [[0, 0, 0, 1]] });
    expect(closed(b)).toBe(true);
    for (let i = 0; i < b.positions.length; i += 3) {
      expect(Math.hypot(b.positions[i], b.positions[i + 1], b.positions[i + 2])).toBeCloseTo(1, 1);
    }
    const side = 2.6 / 48;
    expect(sizeOf(b)[0]).toBeGreaterThan(2 - 2 * side);
    expect(volume(b)).toBeCloseTo((4 / 3) * Math.PI, 0);
  });

  it("builds a lumpy ellipsoid without balls and sticks", () => {
    const b = build("blob", { size: [1, 0.5, 1], lumps: 0 });
    sizeOf(b).forEach((v, a) => expect(v).toBeCloseTo([2, 1, 2][a], 2));
    expect(closed(b)).toBe(true);
  });

  it("extrudes SVG path data with holes and arcs", () => {
    const holed = build("extrude", { d: "M0 0 H100 V100 H0 Z M25 25 V75 H75 V25 Z", bevel: false });
    expect(volume(holed)).toBeCloseTo(0.75 * 0.3, 4);
    expect(extent(holed)[1][1]).toBeCloseTo(0, 6);
    expect(extent(holed)[0][1]).toBeCloseTo(-1, 6);
    const half = build("extrude", { d: "M0 0 A50 50 0 0 1 100 0 Z", bevel: false, depth: 1 });
    expect(volume(half)).toBeCloseTo((Math.PI * 0.25) / 2, 2);
    const rel = build("extrude", { d: "m10 10 h50 v50 h-50 z", unit: 0.02, bevel: false, depth: 1 });
    expect(volume(rel)).toBeCloseTo(1, 4);
    const points = build("extrude", { shape: [[0, 0], [2, 0], [2, 1], [0, 1]], bevel: false, depth: 0.5 });
    expect(volume(points)).toBeCloseTo(1, 4);
  });

  it("extrudes a gear along z, centred on its depth", () => {
    const b = build("gear", { teeth: 10, r: 1, w: 0.2, bevel: 0 });
    const [lo, hi] = extent(b);
    expect(lo[2]).toBeCloseTo(-0.1, 5);
    expect(hi[2]).toBeCloseTo(0.1, 5);
    expect(hi[0]).toBeCloseTo(1, 5);
  });

  it("turns a wrapped sheet to face outward and walls an open one", () => {
    const rings = 12, around = 16;
    const grid = (inward: boolean) => Array.from({ length: rings + 1 }, (_, j) => {
      const a = (Math.PI * j) / rings;
      return Array.from({ length: around + 1 }, (_, i) => {
        const b = ((inward ? -1 : 1) * 2 * Math.PI * (i % around)) / around;
        return [Math.sin(a) * Math.cos(b), Math.cos(a), Math.sin(a) * Math.sin(b)];
      });
    });
    expect(volume(build("surface", { grid: grid(true) }))).toBeGreaterThan(3);
    expect(volume(build("surface", { grid: grid(false) }))).toBeGreaterThan(3);
    const sheet = build("surface", { grid: [[[0, 0, 0], [1, 0, 0]], [[0, 0, 1], [1, 0, 1]]], thick: 0.1 });
    expect(closed(sheet)).toBe(true);
    expect(Math.abs(volume(sheet))).toBeCloseTo(0.1, 4);
    expect(sizeOf(build("surface", { grid: [[[0, 0, 0]]] }))).toEqual([1, 1, 0]);
  });
});

describe("three.js slice", () => {
  it("holds the 54 members the kernel and stage use", async () => {
    const slice = await import("./solid-slice");
    const names = Object.keys(slice).sort();
    expect(names).toHaveLength(54);
    expect(slice.REVISION).toBe("186");
    for (const name of ["RoundedBoxGeometry", "mergeVertices", "toCreasedNormals", "SimplexNoise", "ConvexGeometry", "ParametricGeometry"]) {
      expect(names).toContain(name);
    }
  });
});
