// Balls and sticks melted together: a smooth-union distance field meshed by surface nets,
// sampled only in blocks near the surface.
import { BufferGeometry, Float32BufferAttribute } from "three";

export interface SoftRecipe { balls?: unknown; sticks?: unknown; blend?: unknown }

const STRIDE = 13;
const MAX_PRIMS = 64;
const ROOT = 8;
const GRID = 48;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const p3 = (p: unknown): number[] | null =>
  Array.isArray(p) && p.length >= 3 && finite(p[0]) && finite(p[1]) && finite(p[2]) ? [p[0], p[1], p[2]] : null;

// [kind, ax, ay, az, bx, by, bz, r1, r2, dx, dy, dz, 1 / |d|^2]
function primitives(r: SoftRecipe): number[] {
  const out: number[] = [];
  const push = (a: number[], b: number[], r1: number, r2: number) => {
    const d = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    out.push(len2 > 0 ? 1 : 0, ...a, ...b, r1, r2, ...d, len2 > 0 ? 1 / len2 : 0);
  };
  for (const ball of Array.isArray(r.balls) ? r.balls.slice(0, MAX_PRIMS) : []) {
    let at: number[] | null = null;
    let rad: unknown;
    if (Array.isArray(ball)) { at = p3(ball); rad = ball[3]; }
    else if (ball && typeof ball === "object") { at = p3((ball as Record<string, unknown>).at); rad = (ball as Record<string, unknown>).r; }
    if (at && finite(rad) && rad > 0) push(at, at, rad, rad);
  }
  for (const stick of Array.isArray(r.sticks) ? r.sticks.slice(0, MAX_PRIMS) : []) {
    let a: number[] | null = null, b: number[] | null = null;
    let r1: unknown, r2: unknown;
    if (Array.isArray(stick) && Array.isArray(stick[0])) { a = p3(stick[0]); b = p3(stick[1]); r1 = stick[2]; r2 = stick[3]; }
    else if (Array.isArray(stick)) { a = p3(stick.slice(0, 3)); b = p3(stick.slice(3, 6)); r1 = stick[6]; r2 = stick[7]; }
    else if (stick && typeof stick === "object") {
      const s = stick as Record<string, unknown>;
      a = p3(s.from); b = p3(s.to); r1 = s.r; r2 = s.r2;
    }
    if (a && b && finite(r1) && r1 > 0) push(a, b, r1, finite(r2) ? Math.max(0, r2) : r1);
  }
  return out;
}

function distance(P: Float64Array, i: number, x: number, y: number, z: number): number {
  const o = i * STRIDE;
  const px = x - P[o + 1], py = y - P[o + 2], pz = z - P[o + 3];
  if (P[o] === 0) return Math.sqrt(px * px + py * py + pz * pz) - P[o + 7];
  let t = (px * P[o + 9] + py * P[o + 10] + pz * P[o + 11]) * P[o + 12];
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const qx = px - P[o + 9] * t, qy = py - P[o + 10] * t, qz = pz - P[o + 11] * t;
  return Math.sqrt(qx * qx + qy * qy + qz * qz) - (P[o + 7] + (P[o + 8] - P[o + 7]) * t);
}

function field(P: Float64Array, list: Int32Array, n: number, k: number, x: number, y: number, z: number): number {
  let b = NaN;
  for (let j = 0; j < n; j++) {
    const d = distance(P, list[j], x, y, z);
    if (Number.isNaN(b)) b = d;
    else if (d < b + k) {
      if (k > 0) {
        const m = Math.max(0, (k - Math.abs(b - d)) / k);
        b = Math.min(b, d) - (m * m * k) / 4;
      } else {
        b = Math.min(b, d);
      }
    }
  }
  return b;
}

const CORNERS = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [0, 0, 1], [1, 0, 1], [0, 1, 1], [1, 1, 1]];
const EDGES = [[0, 1], [2, 3], [4, 5], [6, 7], [0, 2], [1, 3], [4, 6], [5, 7], [0, 4], [1, 5], [2, 6], [3, 7]];

export function softShape(r: SoftRecipe): BufferGeometry | null {
  const flat = primitives(r);
  const count = flat.length / STRIDE;
  if (count === 0) return null;
  const P = Float64Array.from(flat);
  let mean = 0;
  let rate = 1;
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < count; i++) {
    const o = i * STRIDE;
    const r1 = P[o + 7], r2 = P[o + 8];
    mean += (r1 + r2) / 2;
    const grow = Math.max(r1, r2);
    for (let a = 0; a < 3; a++) {
      lo[a] = Math.min(lo[a], P[o + 1 + a] - grow, P[o + 4 + a] - grow);
      hi[a] = Math.max(hi[a], P[o + 1 + a] + grow, P[o + 4 + a] + grow);
    }
    if (P[o] === 1 && r1 !== r2) rate = Math.max(rate, Math.sqrt(1 + ((r2 - r1) * (r2 - r1)) * P[o + 12]));
  }
  mean /= count;
  rate *= 1.05;
  const k = Math.min(4 * mean, Math.max(0, finite(r.blend) ? r.blend : mean / 2));
  const margin = 0.3 * k + 0.15 * mean;
  for (let a = 0; a < 3; a++) { lo[a] -= margin; hi[a] += margin; }
  const step = Math.max(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) / GRID;
  const N = [0, 1, 2].map((a) => Math.max(2, Math.ceil((hi[a] - lo[a]) / step) + 1));
  const C = N.map((n) => n - 1);
  const values = new Float64Array(N[0] * N[1] * N[2]).fill(NaN);
  const cellVertex = new Int32Array(C[0] * C[1] * C[2]).fill(-1);
  const crossed: number[] = [];
  const positions: number[] = [];
  const normals: number[] = [];
  const at = (i: number, j: number, l: number) => (l * N[1] + j) * N[0] + i;
  const sample = (i: number, j: number, l: number, list: Int32Array, n: number) => {
    const idx = at(i, j, l);
    if (Number.isNaN(values[idx])) values[idx] = field(P, list, n, k, lo[0] + i * step, lo[1] + j * step, lo[2] + l * step);
    return values[idx];
  };

  const addVertex = (i: number, j: number, l: number, list: Int32Array, n: number) => {
    const v = CORNERS.map(([a, b, c]) => sample(i + a, j + b, l + c, list, n));
    let sx = 0, sy = 0, sz = 0, m = 0;
    for (const [a, b] of EDGES) {
      if (v[a] < 0 === v[b] < 0) continue;
      const t = v[a] / (v[a] - v[b]);
      const A = CORNERS[a], B = CORNERS[b];
      sx += A[0] + (B[0] - A[0]) * t;
      sy += A[1] + (B[1] - A[1]) * t;
      sz += A[2] + (B[2] - A[2]) * t;
      m++;
    }
    const x = lo[0] + (i + sx / m) * step, y = lo[1] + (j + sy / m) * step, z = lo[2] + (l + sz / m) * step;
    const h = step / 2;
    const f = (dx: number, dy: number, dz: number) => field(P, list, n, k, x + dx * h, y + dy * h, z + dz * h);
    const fa = f(1, -1, -1), fb = f(-1, -1, 1), fc = f(-1, 1, -1), fd = f(1, 1, 1);
    const g = [fa - fb - fc + fd, -fa - fb + fc + fd, -fa + fb - fc + fd];
    const len = Math.hypot(g[0], g[1], g[2]) || 1;
    cellVertex[(l * C[1] + j) * C[0] + i] = positions.length / 3;
    crossed.push(i, j, l);
    positions.push(x, y, z);
    normals.push(g[0] / len, g[1] / len, g[2] / len);
  };

  const all = Int32Array.from({ length: count }, (_, i) => i);
  const walk = (i: number, j: number, l: number, s: number, parent: Int32Array) => {
    const e = [Math.min(i + s, C[0]), Math.min(j + s, C[1]), Math.min(l + s, C[2])];
    let list = parent;
    if (s > 1) {
      const cx = lo[0] + ((i + e[0]) / 2) * step, cy = lo[1] + ((j + e[1]) / 2) * step, cz = lo[2] + ((l + e[2]) / 2) * step;
      const half = (Math.hypot(e[0] - i, e[1] - j, e[2] - l) * step) / 2;
      const d = Array.from(parent, (p) => distance(P, p, cx, cy, cz));
      const best = Math.min(...d);
      const keep = Array.from(parent).filter((_, q) => d[q] < best + 2 * rate * (half + step) + k);
      list = Int32Array.from(keep);
    }
    const n = list.length;
    const v = [[i, j, l], [e[0], j, l], [i, e[1], l], [e[0], e[1], l], [i, j, e[2]], [e[0], j, e[2]], [i, e[1], e[2]], [e[0], e[1], e[2]]]
      .map(([a, b, c]) => sample(a, b, c, list, n));
    const inside = v.filter((x) => x < 0).length;
    if (s === 1) {
      if (inside > 0 && inside < 8) addVertex(i, j, l, list, n);
      return;
    }
    const half = (Math.hypot(e[0] - i, e[1] - j, e[2] - l) * step) / 2;
    if ((inside === 0 || inside === 8) && Math.min(...v.map(Math.abs)) > half * rate) return;
    const h = s / 2;
    for (const [a, b, c] of CORNERS) {
      const oi = i + a * h, oj = j + b * h, ol = l + c * h;
      if (oi < C[0] && oj < C[1] && ol < C[2]) walk(oi, oj, ol, h, list);
    }
  };
  for (let l = 0; l < C[2]; l += ROOT) for (let j = 0; j < C[1]; j += ROOT) for (let i = 0; i < C[0]; i += ROOT) walk(i, j, l, ROOT, all);

  const tris: number[] = [];
  const cellAt = (i: number, j: number, l: number) =>
    i < 0 || j < 0 || l < 0 || i >= C[0] || j >= C[1] || l >= C[2] ? -1 : cellVertex[(l * C[1] + j) * C[0] + i];
  for (let q = 0; q < crossed.length; q += 3) {
    const i = crossed[q], j = crossed[q + 1], l = crossed[q + 2];
    const v0 = values[at(i, j, l)];
    for (let axis = 0; axis < 3; axis++) {
      const far = axis === 0 ? at(i + 1, j, l) : axis === 1 ? at(i, j + 1, l) : at(i, j, l + 1);
      if (v0 < 0 === values[far] < 0) continue;
      const ring = axis === 0
        ? [cellAt(i, j, l), cellAt(i, j - 1, l), cellAt(i, j - 1, l - 1), cellAt(i, j, l - 1)]
        : axis === 1
          ? [cellAt(i, j, l), cellAt(i, j, l - 1), cellAt(i - 1, j, l - 1), cellAt(i - 1, j, l)]
          : [cellAt(i, j, l), cellAt(i - 1, j, l), cellAt(i - 1, j - 1, l), cellAt(i, j - 1, l)];
      if (ring.some((x) => x < 0)) continue;
      let [a, b, c, d] = ring;
      // The quad faces from the negative (inside) end of the edge toward the positive one.
      const outward = v0 < 0 ? 1 : -1;
      const ab = [0, 1, 2].map((t) => positions[3 * b + t] - positions[3 * a + t]);
      const ac = [0, 1, 2].map((t) => positions[3 * c + t] - positions[3 * a + t]);
      const nrm = [ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]];
      if (nrm[axis] * outward < 0) [b, d] = [d, b];
      tris.push(a, b, c, a, c, d);
    }
  }
  const g = new BufferGeometry();
  g.setAttribute("position", new Float32BufferAttribute(positions, 3));
  g.setAttribute("normal", new Float32BufferAttribute(normals, 3));
  g.setIndex(tris);
  return g;
}
