// Turns a figure part's kind and recipe into a triangle mesh: positions, normals, texture
// coordinates, outward-wound triangles and up to 600 framing points.
import {
  BoxGeometry, BufferGeometry, CapsuleGeometry, CatmullRomCurve3, ConeGeometry, Curve, CylinderGeometry,
  DodecahedronGeometry, ExtrudeGeometry, Float32BufferAttribute, IcosahedronGeometry, LatheGeometry,
  OctahedronGeometry, Path, PlaneGeometry, Quaternion, Shape, SphereGeometry, TetrahedronGeometry,
  TorusGeometry, TubeGeometry, Vector2, Vector3,
} from "three";
import { RoundedBoxGeometry } from "three/examples/jsm/geometries/RoundedBoxGeometry.js";
import { mergeVertices } from "three/examples/jsm/utils/BufferGeometryUtils.js";
import { svgShapes } from "./solid-svg";
import { softShape, type SoftRecipe } from "./solid-soft";

export const MAX_VERTICES = 120000;
const MAX_SAMPLES = 600;

export const KINDS = [
  "box", "cyl", "cone", "tube", "arrow", "lathe", "sphere", "torus", "capsule", "pipe", "spring", "gear",
  "extrude", "blob", "poly", "surface", "cylinder",
] as const;

export interface Built {
  positions: Float32Array;
  normals: Float32Array;
  uvs: Float32Array | null;
  indices: Uint32Array;
  samples: Float32Array;
}

type Recipe = Record<string, unknown>;
type V3 = [number, number, number];

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const num = (v: unknown, d: number) => (finite(v) ? v : d);
const size = (v: unknown, d: number) => Math.max(0.0001, num(v, d));
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const count = (v: unknown, d: number, lo: number, hi: number) => clamp(Math.round(num(v, d)), lo, hi);

export function point3(p: unknown): V3 | null {
  return Array.isArray(p) && p.length >= 3 && finite(p[0]) && finite(p[1]) && finite(p[2]) ? [p[0], p[1], p[2]] : null;
}

function point2(p: unknown): [number, number] | null {
  return Array.isArray(p) && p.length >= 2 && finite(p[0]) && finite(p[1]) ? [p[0], p[1]] : null;
}

function points3(list: unknown, cap: number): V3[] {
  if (!Array.isArray(list)) return [];
  const out: V3[] = [];
  for (const p of list.slice(0, cap)) {
    const q = point3(p);
    if (q) out.push(q);
  }
  return out;
}

function points2(list: unknown, cap: number): [number, number][] {
  if (!Array.isArray(list)) return [];
  const out: [number, number][] = [];
  for (const p of list.slice(0, cap)) {
    const q = point2(p);
    if (q) out.push(q);
  }
  return out;
}

// A unit axis from a text ("x", "-Y", " + z ") or a vector of non-zero length; null otherwise.
export function axisOf(a: unknown): Vector3 | null {
  if (typeof a === "string") {
    const m = /^\s*([+-]?)\s*([xyz])\s*$/i.exec(a);
    if (!m) return null;
    const v = new Vector3();
    v.setComponent("xyz".indexOf(m[2].toLowerCase()), m[1] === "-" ? -1 : 1);
    return v;
  }
  const p = point3(a);
  if (!p) return null;
  const v = new Vector3(...p);
  return v.length() > 0 ? v.normalize() : null;
}

function orient(g: BufferGeometry, natural: Vector3, axis: unknown) {
  const to = axisOf(axis);
  if (!to || to.distanceTo(natural) < 1e-9) return;
  g.applyQuaternion(new Quaternion().setFromUnitVectors(natural, to));
}

const Y = new Vector3(0, 1, 0);
const Z = new Vector3(0, 0, 1);
const arcOf = (r: Recipe) => (clamp(num(r.arc, 360), 1, 360) * Math.PI) / 180;

// Rounds each listed corner of an outline by radius b with five points of a quadratic Bezier.
export function bevelOutline(pts: [number, number][], corners: number[], b: number): [number, number][] {
  const radius = Math.max(0, b);
  const out: [number, number][] = [];
  pts.forEach((p, i) => {
    if (!corners.includes(i) || i === 0 || i === pts.length - 1 || radius === 0) {
      out.push(p);
      return;
    }
    const toward = (q: [number, number]): [number, number] => {
      const d = Math.hypot(q[0] - p[0], q[1] - p[1]) || 1;
      const k = Math.min(radius, d) / d;
      return [p[0] + (q[0] - p[0]) * k, p[1] + (q[1] - p[1]) * k];
    };
    const a = toward(pts[i - 1]);
    const c = toward(pts[i + 1]);
    for (const t of [0, 0.25, 0.5, 0.75, 1]) {
      const u = 1 - t;
      out.push([u * u * a[0] + 2 * u * t * p[0] + t * t * c[0], u * u * a[1] + 2 * u * t * p[1] + t * t * c[1]]);
    }
  });
  return out;
}

function lathe(pts: [number, number][], r: Recipe): BufferGeometry {
  return new LatheGeometry(pts.map(([x, y]) => new Vector2(x, y)), count(r.seg, 64, 8, 128), 0, arcOf(r));
}

function box(r: Recipe): BufferGeometry {
  const s = Array.isArray(r.size) ? r.size : [];
  const w = size(s[0] ?? r.w, 1);
  const h = size(s[1] ?? r.h, 1);
  const d = size(s[2] ?? r.d, 1);
  const radius = num(r.r, num(r.bevel, 0));
  if (radius > 0.0005) return new RoundedBoxGeometry(w, h, d, 3, Math.min(radius, 0.45 * Math.min(w, h, d)));
  return new BoxGeometry(w, h, d);
}

function cyl(r: Recipe): BufferGeometry {
  const rad = size(r.r, 0.5);
  const top = Math.max(0, num(r.top, rad));
  const h = size(r.h, 1);
  const seg = count(r.seg, 48, 3, 128);
  const bevel = Math.min(num(r.bevel, 0), 0.45 * Math.min(rad, top === 0 ? rad : top), 0.45 * h);
  if (r.open === true || !(bevel > 0)) return new CylinderGeometry(top, rad, h, seg, 1, r.open === true, 0, arcOf(r));
  const outline: [number, number][] = [[0, -h / 2], [rad, -h / 2], [top, h / 2], [0, h / 2]];
  return lathe(bevelOutline(outline, top === 0 ? [1] : [1, 2], bevel), { ...r, seg });
}

function cone(r: Recipe): BufferGeometry {
  const rad = size(r.r, 0.5);
  const h = size(r.h, 1);
  const seg = count(r.seg, 48, 3, 128);
  const bevel = Math.min(num(r.bevel, 0), 0.45 * Math.min(rad, h));
  if (!(bevel > 0)) return new ConeGeometry(rad, h, seg);
  return lathe(bevelOutline([[0, -h / 2], [rad, -h / 2], [0, h / 2]], [1], bevel), { ...r, seg });
}

function tube(r: Recipe): BufferGeometry {
  const rad = size(r.r, 1);
  const inner = clamp(num(r.inner, 0.8 * rad), 0, 0.999 * rad);
  const h = size(r.h, 1);
  const bevel = Math.max(0, Math.min(num(r.bevel, 0), 0.45 * Math.min(rad - inner, h)));
  const loop: [number, number][] = [[inner, 0], [inner, -h / 2], [rad, -h / 2], [rad, h / 2], [inner, h / 2], [inner, 0]];
  return lathe(bevelOutline(loop, [1, 2, 3, 4], bevel), r);
}

const smooth = (pts: V3[], closed = false) =>
  new CatmullRomCurve3(pts.map((p) => new Vector3(...p)), closed, "centripetal", 0.2);

function arrow(r: Recipe): BufferGeometry {
  let pts = points3(r.points, 200);
  if (pts.length < 2) pts = [[0, 0, 0], [1, 0, 0]];
  const rad = size(r.r, 0.04);
  const curve = smooth(pts);
  const length = curve.getLength();
  const head = Math.min(num(r.head, 5 * rad), 0.6 * length);
  const headR = num(r.headR, 2.6 * rad);
  const u = length > 0 ? Math.max(0, (length - head) / length) : 0;
  const shaftPts = Array.from({ length: 49 }, (_, i) => curve.getPointAt((u * i) / 48));
  const shaftLength = u * length;
  const pieces: BufferGeometry[] = [];
  if (shaftLength > 0) {
    const segs = clamp(Math.round((2 * shaftLength) / rad), 16, 400);
    pieces.push(new TubeGeometry(new CatmullRomCurve3(shaftPts, false, "centripetal", 0.2), segs, rad, 12, false));
  }
  const base = curve.getPointAt(u);
  const tip = curve.getPointAt(1);
  const dir = tip.clone().sub(base);
  const dirUnit = dir.length() > 1e-9 ? dir.clone().normalize() : new Vector3(1, 0, 0);
  const headCone = new ConeGeometry(headR, Math.max(head, 1e-4), 24);
  headCone.translate(0, Math.max(head, 1e-4) / 2, 0);
  headCone.applyQuaternion(new Quaternion().setFromUnitVectors(Y, dirUnit));
  headCone.translate(base.x, base.y, base.z);
  pieces.push(headCone);
  const ball = new SphereGeometry(rad, 12, 8);
  ball.translate(pts[0][0], pts[0][1], pts[0][2]);
  pieces.push(ball);
  return merge(pieces);
}

function latheKind(r: Recipe): BufferGeometry {
  let profile = points2(r.profile, 400).map(([x, y]) => [Math.max(0, x), y] as [number, number]);
  if (profile.length < 2) profile = [[0, 0], [1, 0], [1, 1], [0, 1]];
  return lathe(profile, r);
}

function sphere(r: Recipe): BufferGeometry {
  const seg = count(r.seg, 48, 8, 128);
  const rings = clamp(Math.round((seg * 2) / 3), 6, 96);
  return new SphereGeometry(size(r.r, 0.5), seg, rings, 0, Math.PI * 2, 0, r.dome === true ? Math.PI / 2 : Math.PI);
}

function torus(r: Recipe): BufferGeometry {
  const g = new TorusGeometry(size(r.r, 1), size(r.tube, 0.2), 24, 72, arcOf(r));
  g.rotateX(-Math.PI / 2);
  return g;
}

function pipe(r: Recipe): BufferGeometry {
  let pts = points3(r.points, 200);
  if (pts.length < 2) pts = [[0, 0, 0], [0, 1, 0]];
  const closed = r.closed === true && pts.length >= 3;
  const segs = clamp(24 * pts.length, 24, 2400);
  return new TubeGeometry(smooth(pts, closed), segs, size(r.r, 0.1), count(r.seg, 16, 4, 32), closed);
}

class Helix extends Curve<Vector3> {
  constructor(private radius: number, private height: number, private coils: number) { super(); }
  override getPoint(t: number, target = new Vector3()): Vector3 {
    const a = 2 * Math.PI * this.coils * t;
    return target.set(this.radius * Math.cos(a), -this.height / 2 + this.height * t, this.radius * Math.sin(a));
  }
}

function spring(r: Recipe): BufferGeometry {
  const coils = clamp(num(r.coils, 8), 0.25, 60);
  const segs = clamp(Math.round(40 * coils), 16, 2400);
  return new TubeGeometry(new Helix(size(r.r, 0.5), size(r.h, 2), coils), segs, size(r.wire, 0.06), 10, false);
}

function gear(r: Recipe): BufferGeometry {
  const teeth = count(r.teeth, 16, 6, 200);
  const rad = size(r.r, 1);
  const depth = clamp(num(r.tooth, 0.14 * rad), 0.02 * rad, 0.5 * rad);
  const w = size(r.w, 0.3);
  const bevel = finite(r.bevel) ? Math.max(0, Math.min(r.bevel, 0.45 * w, 0.45 * depth)) : Math.min(0.02, 0.2 * w);
  const shape = new Shape();
  const n = teeth * 4;
  for (let i = 0; i < n; i++) {
    const a = (2 * Math.PI * i) / n;
    const radius = i % 4 < 2 ? rad : rad - depth;
    if (i === 0) shape.moveTo(radius * Math.cos(a), radius * Math.sin(a));
    else shape.lineTo(radius * Math.cos(a), radius * Math.sin(a));
  }
  shape.closePath();
  const hole = num(r.hole, 0);
  if (hole > 0 && hole < rad - depth) {
    const path = new Path();
    path.absarc(0, 0, hole, 0, Math.PI * 2, true);
    shape.holes.push(path);
  }
  const g = new ExtrudeGeometry(shape, {
    depth: w, bevelEnabled: bevel > 0, bevelThickness: bevel, bevelSize: bevel, bevelSegments: 2, curveSegments: 4,
  });
  g.translate(0, 0, -w / 2);
  return g;
}

function extrude(r: Recipe): BufferGeometry {
  const depth = size(r.depth, 0.3);
  let shapes: Shape[] = [];
  if (typeof r.d === "string" && r.d.length <= 20000) shapes = svgShapes(r.d, num(r.unit, 0.01));
  if (shapes.length === 0) {
    let pts = points2(r.shape, 2000);
    if (pts.length < 3) pts = [[0, 0], [1, 0], [1, 1]];
    const shape = new Shape(pts.map(([x, y]) => new Vector2(x, y)));
    if (Array.isArray(r.holes)) {
      for (const h of r.holes) {
        const hp = points2(h, 2000);
        if (hp.length >= 3) shape.holes.push(new Path(hp.map(([x, y]) => new Vector2(x, y))));
      }
    }
    shapes = [shape];
  }
  const bevel = r.bevel === false ? 0 : finite(r.bevel) ? Math.max(0, Math.min(r.bevel, 0.45 * depth)) : Math.min(0.015, 0.2 * depth);
  const g = new ExtrudeGeometry(shapes, {
    depth, bevelEnabled: bevel > 0, bevelThickness: bevel, bevelSize: bevel,
    bevelSegments: finite(r.bevel) ? 3 : 2, curveSegments: 12,
  });
  g.translate(0, 0, -depth / 2);
  return g;
}

export function lumpy(r: Recipe): BufferGeometry {
  const radius = num(r.r, 1);
  const squash = num(r.squash, 1);
  const s = Array.isArray(r.size) ? r.size : [];
  const sx = num(s[0], radius), sy = num(s[1], radius * squash), sz = num(s[2], radius);
  const seed = num(r.seed, 1);
  const lumps = clamp(num(r.lumps, 0.12), 0, 0.22);
  const detail = count(r.detail, 5, 2, 8);
  const base = new IcosahedronGeometry(1, detail);
  base.deleteAttribute("normal");
  base.deleteAttribute("uv");
  const g = mergeVertices(base);
  const pos = g.getAttribute("position");
  for (let i = 0; i < pos.count; i++) {
    const x = pos.getX(i), y = pos.getY(i), z = pos.getZ(i);
    const k = 1 + lumps * Math.sin(3.1 * x + seed) * Math.sin(2.7 * y + 1.7 * seed) * Math.sin(3.3 * z + 0.6 * seed);
    pos.setXYZ(i, x * sx * k, y * sy * k, z * sz * k);
  }
  g.computeVertexNormals();
  return g;
}

function blob(r: Recipe): BufferGeometry {
  return softShape(r as SoftRecipe) ?? lumpy(r);
}

function poly(r: Recipe): BufferGeometry {
  const rad = size(r.r, 0.5);
  const detail = count(r.detail, 0, 0, 3);
  switch (num(r.faces, 20)) {
    case 4: return new TetrahedronGeometry(rad, detail);
    case 6: return new BoxGeometry(1.15 * rad, 1.15 * rad, 1.15 * rad);
    case 8: return new OctahedronGeometry(rad, detail);
    case 12: return new DodecahedronGeometry(rad, detail);
    default: return new IcosahedronGeometry(rad, detail);
  }
}

const same = (a: V3, b: V3) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

function surface(r: Recipe): BufferGeometry {
  const rows: V3[][] = [];
  if (Array.isArray(r.grid)) {
    for (const row of r.grid) {
      if (!Array.isArray(row) || row.length < 2) continue;
      const pts = row.map(point3);
      if (pts.every((p) => p !== null)) rows.push(pts as V3[]);
    }
  }
  const cols = rows.length ? Math.min(...rows.map((row) => row.length)) : 0;
  if (rows.length < 2 || cols < 2) return new PlaneGeometry(1, 1);
  const grid = rows.map((row) => row.slice(0, cols));
  const positions: number[] = [];
  const uvs: number[] = [];
  grid.forEach((row, j) => row.forEach((p, i) => {
    positions.push(...p);
    uvs.push(i / (cols - 1), j / (grid.length - 1));
  }));
  const tris: number[] = [];
  for (let j = 0; j + 1 < grid.length; j++) {
    for (let i = 0; i + 1 < cols; i++) {
      const a = j * cols + i, b = a + 1, c = a + cols, d = c + 1;
      tris.push(a, c, b, b, c, d);
    }
  }
  if (shellFacesInward(grid, tris, positions)) for (let t = 0; t < tris.length; t += 3) [tris[t + 1], tris[t + 2]] = [tris[t + 2], tris[t + 1]];
  const g = new BufferGeometry();
  g.setAttribute("position", new Float32BufferAttribute(positions, 3));
  g.setAttribute("uv", new Float32BufferAttribute(uvs, 2));
  g.setIndex(tris);
  g.computeVertexNormals();
  return g;
}

function ringExtent(ring: V3[]): number {
  const box = [0, 1, 2].map((k) => Math.max(...ring.map((p) => p[k])) - Math.min(...ring.map((p) => p[k])));
  return Math.max(...box);
}

// A sheet that wraps round is a shell: true when its triangles enclose a negative volume.
function shellFacesInward(grid: V3[][], tris: number[], positions: number[]): boolean {
  const rowsWrap = grid.every((row) => same(row[0], row[row.length - 1]));
  const colsWrap = grid[0].every((p, i) => same(p, grid[grid.length - 1][i]));
  if (!rowsWrap && !colsWrap) return false;
  const all = tris.slice();
  if (rowsWrap !== colsWrap) {
    const rings = rowsWrap ? [grid[0], grid[grid.length - 1]] : [grid.map((row) => row[0]), grid.map((row) => row[row.length - 1])];
    const middle = rowsWrap ? grid[grid.length >> 1] : grid.map((row) => row[row.length >> 1]);
    const mid = ringExtent(middle);
    if (rings.some((ring) => ringExtent(ring) > mid / 10)) return false;
  }
  const p = (i: number) => [positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]];
  const o = p(0);
  let volume = 0;
  let magnitude = 0;
  for (let t = 0; t < all.length; t += 3) {
    const a = p(all[t]), b = p(all[t + 1]), c = p(all[t + 2]);
    const u = [a[0] - o[0], a[1] - o[1], a[2] - o[2]];
    const v = [b[0] - o[0], b[1] - o[1], b[2] - o[2]];
    const w = [c[0] - o[0], c[1] - o[1], c[2] - o[2]];
    const det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
    volume += det;
    magnitude += Math.abs(det);
  }
  return volume < -1e-10 * magnitude;
}

const BUILDERS: Record<string, (r: Recipe) => { g: BufferGeometry; natural: Vector3 | null }> = {
  box: (r) => ({ g: box(r), natural: Y }),
  cyl: (r) => ({ g: cyl(r), natural: Y }),
  cylinder: (r) => ({ g: cyl(r), natural: Y }),
  cone: (r) => ({ g: cone(r), natural: Y }),
  tube: (r) => ({ g: tube(r), natural: Y }),
  arrow: (r) => ({ g: arrow(r), natural: Y }),
  lathe: (r) => ({ g: latheKind(r), natural: Y }),
  sphere: (r) => ({ g: sphere(r), natural: Y }),
  torus: (r) => ({ g: torus(r), natural: Y }),
  capsule: (r) => ({ g: new CapsuleGeometry(size(r.r, 0.3), Math.max(0, num(r.h, 1)), 8, 24), natural: Y }),
  pipe: (r) => ({ g: pipe(r), natural: null }),
  spring: (r) => ({ g: spring(r), natural: Y }),
  gear: (r) => ({ g: gear(r), natural: Z }),
  extrude: (r) => ({ g: extrude(r), natural: Z }),
  blob: (r) => ({ g: blob(r), natural: null }),
  poly: (r) => ({ g: poly(r), natural: Y }),
  surface: (r) => ({ g: surface(r), natural: null }),
};

function indicesOf(g: BufferGeometry): number[] {
  const index = g.getIndex();
  if (index) return Array.from(index.array as ArrayLike<number>);
  return Array.from({ length: g.getAttribute("position").count }, (_, i) => i);
}

// Joins pieces into one indexed mesh; texture coordinates are 0 where a piece has none.
export function merge(pieces: BufferGeometry[]): BufferGeometry {
  const positions: number[] = [];
  const normals: number[] = [];
  const uvs: number[] = [];
  const indices: number[] = [];
  let offset = 0;
  for (const piece of pieces) {
    if (!piece.getAttribute("normal")) piece.computeVertexNormals();
    const pos = piece.getAttribute("position");
    const nor = piece.getAttribute("normal");
    const uv = piece.getAttribute("uv");
    for (let i = 0; i < pos.count; i++) {
      positions.push(pos.getX(i), pos.getY(i), pos.getZ(i));
      normals.push(nor.getX(i), nor.getY(i), nor.getZ(i));
      uvs.push(uv ? uv.getX(i) : 0, uv ? uv.getY(i) : 0);
    }
    for (const i of indicesOf(piece)) indices.push(i + offset);
    offset += pos.count;
  }
  const g = new BufferGeometry();
  g.setAttribute("position", new Float32BufferAttribute(positions, 3));
  g.setAttribute("normal", new Float32BufferAttribute(normals, 3));
  g.setAttribute("uv", new Float32BufferAttribute(uvs, 2));
  g.setIndex(indices);
  return g;
}

// Makes a surface a wall of thickness t: an inner copy pushed in along the welded normals, and a
// rim along every open edge.
export function wall(g: BufferGeometry, t: number): BufferGeometry {
  const pos = g.getAttribute("position");
  const tris = indicesOf(g);
  const weld = new Map<string, number>();
  const welded: number[] = [];
  for (let i = 0; i < pos.count; i++) {
    const key = [pos.getX(i), pos.getY(i), pos.getZ(i)].map((v) => Math.round(v / 1e-5)).join(",");
    if (!weld.has(key)) weld.set(key, weld.size);
    welded.push(weld.get(key)!);
  }
  const sums = new Float64Array(weld.size * 3);
  const v = (i: number) => new Vector3(pos.getX(i), pos.getY(i), pos.getZ(i));
  for (let k = 0; k < tris.length; k += 3) {
    const a = v(tris[k]), b = v(tris[k + 1]), c = v(tris[k + 2]);
    const n = b.clone().sub(a).cross(c.clone().sub(a));
    for (const i of [tris[k], tris[k + 1], tris[k + 2]]) {
      sums[3 * welded[i]] += n.x;
      sums[3 * welded[i] + 1] += n.y;
      sums[3 * welded[i] + 2] += n.z;
    }
  }
  const normalOf = (i: number) => new Vector3(sums[3 * welded[i]], sums[3 * welded[i] + 1], sums[3 * welded[i] + 2]).normalize();
  const innerPos: number[] = [];
  for (let i = 0; i < pos.count; i++) innerPos.push(...v(i).addScaledVector(normalOf(i), -t).toArray());
  const inner = new BufferGeometry();
  inner.setAttribute("position", new Float32BufferAttribute(innerPos, 3));
  const innerTris: number[] = [];
  for (let k = 0; k < tris.length; k += 3) innerTris.push(tris[k], tris[k + 2], tris[k + 1]);
  inner.setIndex(innerTris);
  inner.computeVertexNormals();

  const edges = new Map<string, { n: number; a: number; b: number }>();
  for (let k = 0; k < tris.length; k += 3) {
    for (let e = 0; e < 3; e++) {
      const a = tris[k + e], b = tris[k + ((e + 1) % 3)];
      const wa = welded[a], wb = welded[b];
      const key = wa < wb ? `${wa},${wb}` : `${wb},${wa}`;
      const entry = edges.get(key);
      if (entry) entry.n++;
      else edges.set(key, { n: 1, a, b });
    }
  }
  const rimPos: number[] = [];
  for (const { n, a, b } of edges.values()) {
    if (n !== 1) continue;
    const oa = v(a), ob = v(b);
    const ia = new Vector3(innerPos[3 * a], innerPos[3 * a + 1], innerPos[3 * a + 2]);
    const ib = new Vector3(innerPos[3 * b], innerPos[3 * b + 1], innerPos[3 * b + 2]);
    rimPos.push(...ob.toArray(), ...oa.toArray(), ...ia.toArray(), ...ob.toArray(), ...ia.toArray(), ...ib.toArray());
  }
  const pieces = [g, inner];
  if (rimPos.length) {
    const rim = new BufferGeometry();
    rim.setAttribute("position", new Float32BufferAttribute(rimPos, 3));
    rim.computeVertexNormals();
    pieces.push(rim);
  }
  return merge(pieces);
}

function framing(positions: Float32Array): Float32Array {
  const n = positions.length / 3;
  if (n <= MAX_SAMPLES) return positions.slice();
  const chosen: number[] = [];
  for (let axis = 0; axis < 3; axis++) {
    let lo = 0, hi = 0;
    for (let i = 1; i < n; i++) {
      if (positions[3 * i + axis] < positions[3 * lo + axis]) lo = i;
      if (positions[3 * i + axis] > positions[3 * hi + axis]) hi = i;
    }
    chosen.push(lo, hi);
  }
  const k = Math.max(1, Math.floor(n / (MAX_SAMPLES - chosen.length)));
  for (let i = 0; i < n && chosen.length < MAX_SAMPLES; i += k) chosen.push(i);
  const out = new Float32Array(chosen.length * 3);
  chosen.forEach((i, j) => out.set(positions.subarray(3 * i, 3 * i + 3), 3 * j));
  return out;
}

function pack(g: BufferGeometry): Built {
  if (!g.getAttribute("normal")) g.computeVertexNormals();
  const pos = g.getAttribute("position");
  if (pos.count > MAX_VERTICES) throw new Error(`part too detailed (${pos.count} vertices)`);
  const positions = Float32Array.from(pos.array as ArrayLike<number>);
  const uv = g.getAttribute("uv");
  return {
    positions,
    normals: Float32Array.from(g.getAttribute("normal").array as ArrayLike<number>),
    uvs: uv ? Float32Array.from(uv.array as ArrayLike<number>) : null,
    indices: Uint32Array.from(indicesOf(g)),
    samples: framing(positions),
  };
}

function scaleFactors(r: Recipe): V3 {
  const stretch = Array.isArray(r.stretch) ? r.stretch : [];
  const mirror = Array.isArray(r.mirror) ? r.mirror : [];
  return [0, 1, 2].map((i) => {
    const s = finite(stretch[i]) && stretch[i] !== 0 ? stretch[i] : 1;
    return finite(mirror[i]) && mirror[i] < 0 ? -s : s;
  }) as V3;
}

export function buildPart(kind: string, recipeJSON?: string | null): Built {
  const builder = Object.prototype.hasOwnProperty.call(BUILDERS, kind) ? BUILDERS[kind] : null;
  if (!builder) throw new Error(`unknown 3D part "${kind}"`);
  const parsed = recipeJSON ? JSON.parse(recipeJSON) : {};
  const r: Recipe = parsed && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
  const { g: shaped, natural } = builder(r);
  if (natural) orient(shaped, natural, r.axis);
  let g = shaped;
  const thick = num(r.thick, 0);
  if (thick > 0) g = wall(g, Math.min(thick, 10));
  const [sx, sy, sz] = scaleFactors(r);
  if (sx !== 1 || sy !== 1 || sz !== 1) {
    g.scale(sx, sy, sz);
    if (sx * sy * sz < 0) {
      const tris = indicesOf(g);
      for (let k = 0; k < tris.length; k += 3) [tris[k + 1], tris[k + 2]] = [tris[k + 2], tris[k + 1]];
      g.setIndex(tris);
    }
  }
  return pack(g);
}
