import { describe, expect, it } from "vitest";
import { catmull, centreLine, dashes, densify, dist, ellipsePts, evenOutline, fixed1, fixed2, handSegments, LINE_TOLERANCE, outline, penBowPoints, plen, poly, rng, taperRamp } from "./geometry";
import type { Point } from "./marks";

describe("rng", () => {
  it("repeats a seed and reads a number as its text", () => {
    const a = rng(42), b = rng("42");
    const seqA = [a(), a(), a()];
    expect([b(), b(), b()]).toEqual(seqA);
    expect(seqA.every((v) => v >= 0 && v < 1)).toBe(true);
    expect(rng("x")()).not.toBe(seqA[0]);
  });

  it("hashes by 31 and steps the generator", () => {
    const h = (31 * 0 + "a".charCodeAt(0)) >>> 0;
    expect(rng("a")()).toBe(((Math.imul(h, 1664525) + 1013904223) >>> 0) / 4294967296);
  });
});

describe("curves", () => {
  it("keeps a two-point open curve straight with points at most 12 apart", () => {
    const pts = catmull([[0, 0], [50, 0]]);
    expect(pts.every((p) => p[1] === 0)).toBe(true);
    for (let i = 1; i < pts.length; i++) expect(dist(pts[i - 1], pts[i])).toBeLessThanOrEqual(12);
  });

  it("passes through all three points of an open curve", () => {
    const given: Point[] = [[0, 0], [40, 30], [80, 0]];
    const pts = catmull(given);
    for (const g of given) expect(pts.some((p) => dist(p, g) < 1e-9)).toBe(true);
    expect(pts[pts.length - 1]).toEqual([80, 0]);
  });

  it("closes a closed curve on its first point", () => {
    const pts = catmull([[0, 0], [40, 0], [20, 30]], true);
    expect(pts[pts.length - 1]).toEqual([0, 0]);
  });

  it("densifies with at most step between points", () => {
    const pts = densify([[0, 0], [10, 0]], 3);
    expect(pts).toHaveLength(5);
    expect(plen(pts)).toBeCloseTo(10);
  });
});

describe("dashes", () => {
  it("returns one dash for a line shorter than a dash", () => {
    const d = dashes([[0, 0], [5, 0]], 8, 6);
    expect(d).toHaveLength(1);
    expect(d[0][0]).toEqual([0, 0]);
    expect(d[0][d[0].length - 1]).toEqual([5, 0]);
  });

  it("cuts a long line into dashes with gaps", () => {
    const d = dashes([[0, 0], [100, 0]], 8, 6);
    expect(d.length).toBeGreaterThan(5);
    expect(plen(d[0])).toBeCloseTo(8);
    expect(d[1][0][0] - d[0][d[0].length - 1][0]).toBeCloseTo(6);
  });
});

describe("bowed segments", () => {
  const maxBow = (pts: Point[], a: Point, b: Point) => Math.max(...pts.map((p) => Math.abs(((b[0] - a[0]) * (a[1] - p[1]) - (a[0] - p[0]) * (b[1] - a[1])) / dist(a, b))));

  it.each([[20], [400]])("bends a pen edge of %i points within its range", (len) => {
    const bow = penBowPoints(len);
    for (let seed = 0; seed < 30; seed++) {
      const pts = handSegments([[0, 0], [len, 0]], false, rng(seed), 1, "pen");
      const b = maxBow(pts, [0, 0], [len, 0]);
      expect(b).toBeGreaterThanOrEqual(0.6 * bow - 1e-6);
      expect(b).toBeLessThanOrEqual(bow + 1e-6);
    }
    if (len === 400) {
      expect(0.6 * bow).toBeCloseTo(4.2);
      expect(bow).toBe(7);
    }
  });

  it("keeps both ends in place and closes a closed shape", () => {
    const pts = handSegments([[0, 0], [50, 0], [50, 50]], true, rng(1));
    expect(pts[0]).toEqual([0, 0]);
    expect(pts[pts.length - 1][0]).toBeCloseTo(0);
    expect(pts[pts.length - 1][1]).toBeCloseTo(0);
  });

  it("moves jittered corners at most the jitter", () => {
    const pts = handSegments([[10, 10], [60, 10]], false, rng(3), 1, undefined, 2);
    expect(Math.abs(pts[0][0] - 10)).toBeLessThanOrEqual(2);
    expect(Math.abs(pts[0][1] - 10)).toBeLessThanOrEqual(2);
  });
});

describe("ellipse", () => {
  it("overshoots its start and has at least 28 steps", () => {
    const pts = ellipsePts(0, 0, 10, 10, 0, rng("e"));
    expect(pts.length).toBe(29);
    const plain = ellipsePts(0, 0, 10, 10, 0, rng("e"), 0, false);
    expect(dist(plain[0], plain[plain.length - 1])).toBeLessThan(1e-9);
  });
});

// The points of path data written as "M x y x y ... [Z]".
const pointsOf = (d: string): number[][] => {
  const nums = (d.match(/-?\d+(?:\.\d+)?/g) ?? []).map(Number);
  return Array.from({ length: nums.length / 2 }, (_, k) => [nums[2 * k], nums[2 * k + 1]]);
};

describe("outlines", () => {
  it("ramps a 10-unit stroke of size 2.8 over 3 units", () => {
    expect(taperRamp(10, 2.8, 1)).toBeCloseTo(3);
  });

  it("returns null for one point and closes the outline", () => {
    expect(outline([[0, 0]], 3)).toBeNull();
    const d = outline([[0, 0], [5, 0], [10, 0]], 2.8)!;
    expect(d.startsWith("M")).toBe(true);
    expect(d.endsWith("Z")).toBe(true);
    const first = pointsOf(d)[0];
    expect(first[1]).toBeCloseTo(1.4 * 0.35 * 0.94, 1);
  });

  it("gives taper 0 an even width with round caps", () => {
    const d = outline([[0, 0], [10, 0]], 4, 0)!;
    expect(d).toBe(evenOutline([[0, 0], [10, 0]], 2));
    const pts = pointsOf(d);
    // Both sides' ends and enough of each cap to keep it round.
    expect(pts.length).toBeGreaterThanOrEqual(2 + 3 + 2 + 3);
    for (const p of pts) {
      const dx = p[0] < 0 ? p[0] : p[0] > 10 ? p[0] - 10 : 0;
      expect(Math.hypot(dx, p[1])).toBeCloseTo(2, 1);
    }
    expect(Math.min(...pts.map((p) => p[0]))).toBeCloseTo(-2, 0);
    expect(Math.max(...pts.map((p) => p[0]))).toBeCloseTo(12, 0);
  });

  it("writes polylines with one decimal", () => {
    expect(poly([[0, 0], [1.25, 2]])).toBe("M0.0 0.0 L1.3 2.0");
  });
});

describe("one-decimal numbers", () => {
  it.each([
    0, -0, 0.05, 0.15, 0.25, 1.25, -1.25, 2.45, -2.45, 0.04, -0.04, -0.05, -0.06, 0.95, -0.95, 9.95, 99.96, -99.96,
    123.449999, 1e13 + 0.05, 1e14, -1e14, 123456789012345.6, 1e21, -1e21, 2 ** 53, NaN, Infinity, -Infinity, Number.MIN_VALUE, -Number.MIN_VALUE,
  ])("writes %s as toFixed(1) does", (v) => {
    expect(fixed1(v)).toBe(v.toFixed(1));
  });

  it("agrees with toFixed(1) over drawing coordinates and halves", () => {
    const r = rng("fixed");
    for (let k = 0; k < 200000; k++) {
      const scale = [1, 10, 2000, 1e6][k % 4];
      const v = (r() - 0.3) * scale;
      const half = (Math.round(v * 10) + 0.5) / 10;
      for (const x of [v, half, Math.round(v * 100) / 100]) if (fixed1(x) !== x.toFixed(1)) expect([x, fixed1(x)]).toEqual([x, x.toFixed(1)]);
    }
  });
});

describe("two-decimal numbers", () => {
  it.each([
    0, -0, 0.005, 0.015, 0.125, 1.005, -1.005, 2.675, -2.675, 0.004, -0.004, -0.005, -0.006, 0.995, -0.995, 9.995, 0.07, 0.1, 0.35,
    123.444999, 1e12 + 0.005, 1e14, -1e14, 123456789012345.6, 1e21, -1e21, 2 ** 53, NaN, Infinity, -Infinity, Number.MIN_VALUE,
  ])("writes %s as toFixed(2) does", (v) => {
    expect(fixed2(v)).toBe(v.toFixed(2));
  });

  it("agrees with toFixed(2) over animation times and halves", () => {
    const r = rng("fixed2");
    for (let k = 0; k < 200000; k++) {
      const scale = [1, 10, 600, 1e6][k % 4];
      const v = (r() - 0.3) * scale;
      const half = (Math.round(v * 100) + 0.5) / 100;
      for (const x of [v, half, Math.round(v * 1000) / 1000]) if (fixed2(x) !== x.toFixed(2)) expect([x, fixed2(x)]).toEqual([x, x.toFixed(2)]);
    }
  });
});

describe("centre lines", () => {
  // toFixed(1) without a whole number's ".0"; a blank before each number but the first unless a
  // minus sign parts them.
  const number = (v: number) => v.toFixed(1).replace(/\.0$/, "");
  const spaced = (text: string) => (text.startsWith("-") ? text : " " + text);
  const written = (pts: Point[]) => pts.map((p, k) => (k ? spaced(number(p[0])) : "M" + number(p[0])) + spaced(number(p[1]))).join("");

  it.each([
    0, -0, 0.05, 0.15, 0.25, 1.25, -1.25, 2.45, -2.45, 0.04, -0.04, -0.05, -0.06, 0.95, -0.95, 9.95, 99.96, -99.96,
    1919.95, 123.449999, 1e13 + 0.05, 1e14, -1e14, 123456789012345.6, 1e21, -1e21, 2 ** 53, NaN, Infinity, -Infinity,
  ])("write %s as toFixed(1) does, whole numbers without \".0\", M before the first point", (v) => {
    const pts: Point[] = [[v, -v], [10 * v, 3], [-7, v / 3]];
    expect(centreLine(pts)).toBe(written(pts));
  });

  it("agree with toFixed(1) over every digit count, near halves and past the fast range", () => {
    const r = rng("centre");
    for (let k = 0; k < 20000; k++) {
      const scale = 10 ** (k % 10);
      const v = (r() - 0.3) * scale;
      const pts: Point[] = [[v, (Math.round(v * 10) + 0.5) / 10], [Math.round(v * 100) / 100, -v], [1e8 - v, v - 1e8]];
      if (centreLine(pts) !== written(pts)) expect(centreLine(pts)).toBe(written(pts));
    }
  });

  it("is empty without points, and a short line after a very long one starts afresh", () => {
    const r = rng("long");
    const long: Point[] = Array.from({ length: 6000 }, () => [(r() - 0.3) * 4000, (r() - 0.3) * 3000]);
    expect(centreLine([])).toBe("");
    expect(centreLine(long)).toBe(written(long));
    expect(centreLine([[1, 2], [3.25, -4]])).toBe("M1 2 3.3-4");
  });

  // How far a point lies from the nearest segment of a written line.
  const offLine = (p: number[], line: number[][]) => {
    let best = Infinity;
    for (let k = 1; k < line.length; k++) {
      const [ax, ay] = line[k - 1], [bx, by] = line[k];
      const dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
      const t = len > 0 ? Math.max(0, Math.min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / len)) : 0;
      best = Math.min(best, Math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy));
    }
    return best;
  };
  // Within the tolerance, and the written numbers' rounding to a tenth either way.
  const near = LINE_TOLERANCE + 0.1;

  it("close long outlines whole: both sides, the caps and Z, the even one within the tolerance of its true edge", () => {
    const pts: Point[] = Array.from({ length: 4000 }, (_, k) => [k * 0.7, 50 + 20 * Math.sin(k / 30)]);
    const even = evenOutline(pts, 3)!;
    for (const path of [outline(pts, 6, 1)!, even]) {
      expect(/^M-?\d+(\.\d)?(( |-)\d+(\.\d)?)*Z$/.test(path)).toBe(true);
      const xs = pointsOf(path).map((p) => p[0]);
      expect(xs.length).toBeLessThan(pts.length);
      expect(Math.min(...xs)).toBeLessThan(1);
      expect(Math.max(...xs)).toBeGreaterThan(2799);
    }
    const ring = pointsOf(even);
    ring.push(ring[0]);
    // The centre line moved 3 along its normal either way.
    for (let k = 1; k < pts.length - 1; k += 7) {
      const dx = pts[k + 1][0] - pts[k - 1][0], dy = pts[k + 1][1] - pts[k - 1][1], l = Math.hypot(dx, dy);
      for (const side of [3, -3]) expect(offLine([pts[k][0] - (side * dy) / l, pts[k][1] + (side * dx) / l], ring)).toBeLessThan(near);
    }
  });

  it.each<[string, Point[], number]>([
    ["a straight run keeps its ends only", Array.from({ length: 200 }, (_, k) => [k * 0.5, 10 + k * 0.25] as Point), 2],
    ["a sharp corner is kept", [...Array.from({ length: 50 }, (_, k) => [k, 0] as Point), ...Array.from({ length: 50 }, (_, k) => [49, k + 1] as Point)], 3],
    ["a closed loop keeps its round", Array.from({ length: 301 }, (_, k) => [100 + 40 * Math.cos(k / 300 * 2 * Math.PI), 100 + 40 * Math.sin(k / 300 * 2 * Math.PI)] as Point), -1],
    ["two points stay two", [[1, 2], [3.25, -4]], 2],
  ])("with a tolerance: %s, every point left out within it", (_name, pts, count) => {
    const line = pointsOf(centreLine(pts, LINE_TOLERANCE));
    if (count > 0) expect(line).toHaveLength(count);
    else expect(line.length).toBeGreaterThan(8);
    expect(line.length).toBeLessThan(pts.length + 1);
    expect(line[0]).toEqual(pointsOf(centreLine([pts[0]]))[0]);
    expect(line[line.length - 1]).toEqual(pointsOf(centreLine([pts[pts.length - 1]]))[0]);
    for (const p of pts) expect(offLine(p, line)).toBeLessThan(near);
  });
});
