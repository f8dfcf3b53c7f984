// The 3D stage's arithmetic: 4 by 4 matrices in WebGL's column order, where a part is at a given
// time under its motions, how a stage frames its parts, the camera, and labels kept apart.
export type Mat4 = Float32Array;
export type V3 = [number, number, number];

const RAD = Math.PI / 180;

export function identity(): Mat4 {
  const m = new Float32Array(16);
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

export function multiply(a: Mat4, b: Mat4): Mat4 {
  const out = new Float32Array(16);
  for (let c = 0; c < 4; c++) {
    for (let r = 0; r < 4; r++) {
      let s = 0;
      for (let k = 0; k < 4; k++) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
  }
  return out;
}

export function translation(v: V3): Mat4 {
  const m = identity();
  m[12] = v[0];
  m[13] = v[1];
  m[14] = v[2];
  return m;
}

export function scaling(s: number): Mat4 {
  const m = identity();
  m[0] = m[5] = m[10] = s;
  return m;
}

// A right-handed turn of `deg` degrees about the x, y or z axis.
export function rotation(axis: 0 | 1 | 2, deg: number): Mat4 {
  const m = identity();
  const c = Math.cos(deg * RAD), s = Math.sin(deg * RAD);
  const [i, j] = axis === 0 ? [1, 2] : axis === 1 ? [2, 0] : [0, 1];
  m[i * 4 + i] = c;
  m[j * 4 + j] = c;
  m[i * 4 + j] = s;
  m[j * 4 + i] = -s;
  return m;
}

export function apply(m: Mat4, v: V3): V3 {
  return [
    m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
    m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
    m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14],
  ];
}

export function perspective(fovDeg: number, aspect: number, near: number, far: number): Mat4 {
  const f = 1 / Math.tan((fovDeg * RAD) / 2);
  const m = new Float32Array(16);
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (far + near) / (near - far);
  m[11] = -1;
  m[14] = (2 * far * near) / (near - far);
  return m;
}

export function lookAt(eye: V3, at: V3, up: V3 = [0, 1, 0]): Mat4 {
  const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const norm = (a: V3): V3 => { const l = Math.hypot(...a) || 1; return [a[0] / l, a[1] / l, a[2] / l]; };
  const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const z = norm(sub(eye, at));
  const x = norm(cross(up, z));
  const y = cross(z, x);
  const m = identity();
  m[0] = x[0]; m[4] = x[1]; m[8] = x[2];
  m[1] = y[0]; m[5] = y[1]; m[9] = y[2];
  m[2] = z[0]; m[6] = z[1]; m[10] = z[2];
  m[12] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
  m[13] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
  m[14] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
  return m;
}

export interface Motion { kind: string; born: number; period?: number; axis?: unknown; amount?: number; points?: V3[]; closed?: boolean }

export interface StagePart { at?: V3 | null; rotate?: V3 | null; scale?: number | null; born: number; grow: number; parent?: StagePart | null }

const vec = (v: unknown): V3 | null =>
  Array.isArray(v) && v.length >= 3 && v.slice(0, 3).every((x) => typeof x === "number" && Number.isFinite(x)) ? [v[0], v[1], v[2]] : null;

// The axis a spin turns about: a vector picks x when |x| > 0.5, else z when |z| > 0.5, else y.
export function spinAxis(axis: unknown): 0 | 1 | 2 {
  const v = vec(axis);
  if (v) return Math.abs(v[0]) > 0.5 ? 0 : Math.abs(v[2]) > 0.5 ? 2 : 1;
  return axis === "x" ? 0 : axis === "z" ? 2 : 1;
}

function alongPath(points: V3[], closed: boolean, u: number): V3 {
  const pts = closed ? [...points, points[0]] : points;
  const lengths = pts.slice(1).map((p, k) => Math.hypot(p[0] - pts[k][0], p[1] - pts[k][1], p[2] - pts[k][2]));
  const total = lengths.reduce((a, b) => a + b, 0);
  let left = u * total;
  for (let k = 0; k < lengths.length; k++) {
    if (left <= lengths[k] || k === lengths.length - 1) {
      const f = lengths[k] > 0 ? Math.min(1, left / lengths[k]) : 0;
      return [0, 1, 2].map((a) => pts[k][a] + (pts[k + 1][a] - pts[k][a]) * f) as V3;
    }
    left -= lengths[k];
  }
  return pts[0];
}

// A part's transform at time t; `full` asks for its grown size.
export function partMatrix(part: StagePart, motions: Motion[], t: number, full = false): Mat4 {
  let at: V3 = vec(part.at) ?? [0, 0, 0];
  const rot = vec(part.rotate) ?? [0, 0, 0];
  let scale = typeof part.scale === "number" && Number.isFinite(part.scale) ? part.scale : 1;
  let spin: Mat4 = identity();
  for (const m of motions) {
    if (t < m.born) continue;
    const period = typeof m.period === "number" && m.period > 0 ? m.period : 4;
    const u = (((t - m.born) % period) + period) % period / period;
    if (m.kind === "path" && Array.isArray(m.points) && m.points.length >= 2) at = alongPath(m.points, m.closed === true, u);
    else if (m.kind === "spin") spin = multiply(spin, rotation(spinAxis(m.axis), u * 360));
    else if (m.kind === "bob") at = [at[0], at[1] + (m.amount ?? 0.1) * Math.sin(2 * Math.PI * u), at[2]];
    else if (m.kind === "pulse") scale *= 1 + (m.amount ?? 0.1) * Math.sin(2 * Math.PI * u);
  }
  const g = full ? 1 : Math.min(1, Math.max(0, (t - part.born) / (part.grow || 0.3)));
  const growth = 1 - (1 - g) ** 3;
  let m = multiply(translation(at), multiply(rotation(0, rot[0]), multiply(rotation(1, rot[1]), rotation(2, rot[2]))));
  m = multiply(m, multiply(spin, scaling(scale * growth)));
  if (part.parent) m = multiply(partMatrix(part.parent, [], part.parent.born + 100, true), m);
  return m;
}

export interface Framing { centre: V3; radius: number; rise: number }

// The box of all sample points: its middle, the widest horizontal reach and half its height + 0.25.
export function framing(points: V3[]): Framing {
  if (!points.length) return { centre: [0, 0, 0], radius: 1, rise: 1 };
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (const p of points) for (let a = 0; a < 3; a++) { lo[a] = Math.min(lo[a], p[a]); hi[a] = Math.max(hi[a], p[a]); }
  const centre = [0, 1, 2].map((a) => (lo[a] + hi[a]) / 2) as V3;
  let radius = 0;
  for (const p of points) radius = Math.max(radius, Math.hypot(p[0] - centre[0], p[2] - centre[2]));
  return { centre, radius: radius || 1, rise: (hi[1] - lo[1]) / 2 + 0.25 };
}

export function approach(seen: Framing, goal: Framing, k = 0.08): Framing {
  const mix = (a: number, b: number) => a + (b - a) * k;
  return { centre: [0, 1, 2].map((i) => mix(seen.centre[i], goal.centre[i])) as V3, radius: mix(seen.radius, goal.radius), rise: mix(seen.rise, goal.rise) };
}

export interface Camera { tilt?: number; fov?: number; spin?: number }

// The eye and matrices of a stage's swinging camera at `age` seconds.
export function camera(f: Framing, cam: Camera, aspect: number, age: number) {
  const fov = typeof cam.fov === "number" ? cam.fov : 35;
  const tilt = (typeof cam.tilt === "number" ? cam.tilt : 15) * RAD;
  const spin = typeof cam.spin === "number" ? cam.spin : 0.7;
  const half = Math.tan((fov * RAD) / 2);
  const horizontal = 2 * Math.atan(half * aspect);
  const distance = Math.max(f.radius / Math.tan(horizontal / 2), f.rise / half + f.radius * Math.sin(Math.abs(tilt))) * 1.22;
  const angle = -0.3 + 0.6 * Math.sin(age * spin * 0.5);
  const eye: V3 = [
    f.centre[0] + distance * Math.cos(tilt) * Math.sin(angle),
    f.centre[1] + distance * Math.sin(tilt),
    f.centre[2] + distance * Math.cos(tilt) * Math.cos(angle),
  ];
  return { eye, distance, view: lookAt(eye, f.centre), projection: perspective(fov, aspect, 0.05 * distance, 4 * distance) };
}

export interface PlacedLabel { x: number; y: number; width: number; size: number }

// Moves each label up by its line height until it overlaps none placed before it.
export function stackLabels(labels: PlacedLabel[]): PlacedLabel[] {
  const placed: PlacedLabel[] = [];
  for (const l of labels) {
    const line = 1.15 * l.size;
    let y = l.y;
    const hits = () => placed.some((p) => Math.abs(p.x - l.x) < (p.width + l.width) / 2 + 6 && Math.abs(p.y - y) < line);
    for (let guard = 0; hits() && guard < 100; guard++) y -= line;
    placed.push({ ...l, y });
  }
  return placed;
}
