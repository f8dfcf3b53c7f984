// Seeded noise, curves, dashes and stroke outlines: the hand-drawn look.
import { HAND, type Point } from "./marks";
import type { Box } from "./sections";

export type Random = () => number;

export function rng(seed: unknown): Random {
  const text = String(seed);
  let state = 0;
  for (let i = 0; i < text.length; i++) state = (Math.imul(state, 31) + text.charCodeAt(i)) >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

// The square root of the squares: for canvas-sized numbers it differs from Math.hypot in the last
// bits at most, and is several times faster.
export function dist(a: Point, b: Point): number {
  const dx = b[0] - a[0], dy = b[1] - a[1];
  return Math.sqrt(dx * dx + dy * dy);
}

export function densify(pts: Point[], step = 6): Point[] {
  if (pts.length === 0) return [];
  const out: Point[] = [[pts[0][0], pts[0][1]]];
  for (let i = 1; i < pts.length; i++) {
    const a = pts[i - 1];
    const b = pts[i];
    const k = Math.max(1, Math.ceil(dist(a, b) / step));
    for (let s = 1; s <= k; s++) out.push([a[0] + ((b[0] - a[0]) * s) / k, a[1] + ((b[1] - a[1]) * s) / k]);
  }
  return out;
}

export function catmull(pts: Point[], closed = false, seg = 10): Point[] {
  if (pts.length < 2) return pts.map((p) => [p[0], p[1]] as Point);
  if (pts.length === 2 && !closed) return densify(pts, 12);
  const n = pts.length;
  const ctl: Point[] = closed ? [pts[n - 1], ...pts, pts[0], pts[1]] : [pts[0], ...pts, pts[n - 1]];
  const out: Point[] = [];
  const spans = closed ? n : n - 1;
  for (let i = 0; i < spans; i++) {
    const p0 = ctl[i], p1 = ctl[i + 1], p2 = ctl[i + 2], p3 = ctl[i + 3];
    const samples = Math.min(3 * seg, Math.max(2, Math.ceil(dist(p1, p2) / 4)));
    const x0 = p0[0], x1 = p1[0], x2 = p2[0], x3 = p3[0], y0 = p0[1], y1 = p1[1], y2 = p2[1], y3 = p3[1];
    for (let s = 0; s < samples; s++) {
      const t = s / samples;
      const t2 = t * t;
      const t3 = t2 * t;
      out.push([
        0.5 * (2 * x1 + (x2 - x0) * t + (2 * x0 - 5 * x1 + 4 * x2 - x3) * t2 + (3 * x1 - x0 - 3 * x2 + x3) * t3),
        0.5 * (2 * y1 + (y2 - y0) * t + (2 * y0 - 5 * y1 + 4 * y2 - y3) * t2 + (3 * y1 - y0 - 3 * y2 + y3) * t3),
      ]);
    }
  }
  const last = closed ? pts[0] : pts[n - 1];
  out.push([last[0], last[1]]);
  return out;
}

export function dashes(pts: Point[], on: number, off: number): Point[][] {
  const line = densify(pts, 2);
  const out: Point[][] = [];
  if (line.length === 0) return out;
  let down = true;
  let run = 0;
  let current: Point[] = [line[0]];
  for (let i = 1; i < line.length; i++) {
    run += dist(line[i - 1], line[i]);
    if (down) {
      current.push(line[i]);
      if (run >= on) {
        out.push(current);
        current = [];
        down = false;
        run = 0;
      }
    } else if (run >= off) {
      down = true;
      run = 0;
      current = [line[i]];
    }
  }
  if (down && current.length > 1) out.push(current);
  return out;
}

function unitPointsNow(): number {
  const v = (globalThis as Record<string, unknown>).__canvasUnitPoints;
  return typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 1;
}

// The pen's bow in points for an edge of that many points.
export function penBowPoints(lengthPoints: number): number {
  const bow = 0.03 * lengthPoints;
  return lengthPoints < 24 ? bow : Math.min(7, Math.max(2, bow));
}

export function handSegments(
  pts: Point[], closed: boolean, r: Random, amt = 1, bowStyle?: string, jitter = 0,
): Point[] {
  if (pts.length === 0) return [];
  const upp = unitPointsNow();
  let src = pts;
  if (jitter) {
    const j = jitter / upp;
    src = src.map((p) => {
      const x = p[0] + (r() * 2 - 1) * j;
      const y = p[1] + (r() * 2 - 1) * j;
      return [x, y] as Point;
    });
  }
  // A closed line's last segment runs back to its first point.
  const ends = closed ? src.length + 1 : src.length;
  const out: Point[] = [[src[0][0], src[0][1]]];
  for (let i = 1; i < ends; i++) {
    const a = src[i - 1];
    const b = src[i === src.length ? 0 : i];
    const len = dist(a, b);
    const n = Math.max(2, Math.ceil(len / 5));
    let bow: number;
    if (bowStyle === "pen") {
      const side = r() < 0.5 ? -1 : 1;
      bow = (side * penBowPoints(len * upp) * (0.6 + 0.4 * r()) / upp) * amt;
    } else {
      bow = (r() - 0.5) * Math.min(3.2, 0.03 * len * amt * HAND);
    }
    const l = len || 1;
    const nx = -(b[1] - a[1]) / l;
    const ny = (b[0] - a[0]) / l;
    for (let s = 1; s <= n; s++) {
      const t = s / n;
      const k = Math.sin(Math.PI * t) * bow;
      out.push([a[0] + (b[0] - a[0]) * t + nx * k, a[1] + (b[1] - a[1]) * t + ny * k]);
    }
  }
  return out;
}

export function ellipsePts(
  cx: number, cy: number, rx: number, ry: number, rot: number, r: Random, wobble = 1, overshoot = true,
): Point[] {
  const n = Math.max(28, Math.round((rx + ry) / 2.2));
  const start = r() * Math.PI * 2;
  const sweep = Math.PI * 2 * (overshoot ? 1.06 : 1);
  const ph1 = r() * 6;
  const ph2 = r() * 6;
  const c = Math.cos(rot);
  const s = Math.sin(rot);
  const out: Point[] = [];
  for (let i = 0; i <= n; i++) {
    const a = start + (sweep * i) / n;
    let f = 1 + wobble * HAND * (0.018 * Math.sin(2 * a + ph1) + 0.012 * Math.sin(3 * a + ph2));
    if (overshoot) f += (0.02 * wobble * i) / n;
    const x = Math.cos(a) * rx * f;
    const y = Math.sin(a) * ry * f;
    out.push([cx + x * c - y * s, cy + x * s + y * c]);
  }
  return out;
}

// v.toFixed(1), built from integers where v * 10 lies clearly off a half (toFixed rounds the
// exact value, so near a half and for huge values it decides itself).
export function fixed1(v: number): string {
  const t = v * 10;
  const r = Math.round(t);
  const off = t - r;
  if (!(off < 0.49 && off > -0.49 && r < 1e14 && r > -1e14)) return v.toFixed(1);
  const a = r < 0 ? -r : r;
  const tenth = a % 10;
  return (v < 0 ? "-" : "") + (a - tenth) / 10 + "." + tenth;
}

// v.toFixed(2), in the same way.
export function fixed2(v: number): string {
  const t = v * 100;
  const r = Math.round(t);
  const off = t - r;
  if (!(off < 0.49 && off > -0.49 && r < 1e14 && r > -1e14)) return v.toFixed(2);
  const a = r < 0 ? -r : r;
  const cents = a % 100;
  return (v < 0 ? "-" : "") + (a - cents) / 100 + (cents < 10 ? ".0" : ".") + cents;
}

const fmt = (p: Point) => fixed1(p[0]) + " " + fixed1(p[1]);

// Decimal digits of a whole number below 1e8.
const digitCount = (q: number) =>
  q < 10 ? 1 : q < 100 ? 2 : q < 1000 ? 3 : q < 10000 ? 4 : q < 100000 ? 5 : q < 1000000 ? 6 : q < 10000000 ? 7 : 8;

// Path data written as bytes with no strings made on the way, one string a path: "M" before the
// first point, the further points as implicit line-tos, each number as toFixed(1) writes it but
// for a whole number's ".0", a blank before a number only where no minus sign parts it.
class PathText {
  #buf = new Uint8Array(1 << 14);
  #n = 0;
  readonly #decoder = new TextDecoder();
  // The box of the numbers as written, x and y apart.
  #x0 = Infinity;
  #y0 = Infinity;
  #x1 = -Infinity;
  #y1 = -Infinity;
  // The last path taken and the box of its points.
  last: { text: string; box: Box } | null = null;

  #room(extra: number) {
    if (this.#n + extra <= this.#buf.length) return;
    const bigger = new Uint8Array(Math.max(2 * this.#buf.length, this.#n + extra));
    bigger.set(this.#buf.subarray(0, this.#n));
    this.#buf = bigger;
  }

  // Drops what a path left unfinished.
  begin(): this {
    this.#n = 0;
    this.#x0 = this.#y0 = Infinity;
    this.#x1 = this.#y1 = -Infinity;
    return this;
  }

  ascii(text: string) {
    this.#room(text.length);
    for (let i = 0; i < text.length; i++) this.#buf[this.#n++] = text.charCodeAt(i);
  }

  // fixed1(v) without a whole number's ".0", digit by digit, after a blank unless it is negative;
  // gives the number as written. Below 1e9 tenths, v * 10 is within 1e-7 of its exact value, so
  // only a number that near a half needs toFixed's own rounding, and the tenths fit an int32, whose
  // digits integer division gives.
  num(v: number, spaced: boolean): number {
    const t = v * 10;
    const r = Math.round(t);
    const off = t - r;
    if (!(off < 0.4999 && off > -0.4999 && r < 1e9 && r > -1e9)) {
      const text = v.toFixed(1);
      this.ascii((spaced && text[0] !== "-" ? " " : "") + (text.endsWith(".0") ? text.slice(0, -2) : text));
      return Number(text);
    }
    this.#room(13);
    const buf = this.#buf;
    let n = this.#n;
    if (v < 0) buf[n++] = 45;
    else if (spaced) buf[n++] = 32;
    const a = (r < 0 ? -r : r) | 0;
    const tenth = a % 10;
    let whole = (a / 10) | 0;
    n += digitCount(whole);
    let at = n;
    do {
      buf[--at] = 48 + (whole % 10);
      whole = (whole / 10) | 0;
    } while (whole > 0);
    if (tenth !== 0) {
      buf[n++] = 46;
      buf[n++] = 48 + tenth;
    }
    this.#n = n;
    return r / 10;
  }

  // "M x y" for the first point of a path, " x y" for each further one.
  point(x: number, y: number) {
    this.#room(1);
    const first = this.#n === 0;
    if (first) this.#buf[this.#n++] = 77;
    const wx = this.num(x, !first), wy = this.num(y, true);
    if (wx < this.#x0) this.#x0 = wx;
    if (wx > this.#x1) this.#x1 = wx;
    if (wy < this.#y0) this.#y0 = wy;
    if (wy > this.#y1) this.#y1 = wy;
  }

  take(): string {
    const text = this.#decoder.decode(this.#buf.subarray(0, this.#n));
    this.last = this.#x0 <= this.#x1 ? { text, box: [this.#x0, this.#y0, this.#x1, this.#y1] } : null;
    this.begin();
    return text;
  }
}

const pathText = new PathText();

// The box of the points of path data d when it is the path last written here: a path of straight
// lines lies within the box of its points, which reach it.
export function writtenBox(d: string): Box | null {
  const last = pathText.last;
  return last !== null && last.text === d ? last.box : null;
}

// How far, in card units, a written line may pass from a point it leaves out: under a fifth of a
// pixel at the overlay's scale, where the numbers' own rounding is half a tenth.
export const LINE_TOLERANCE = 0.15;

// A line's points gathered before they are written, so that those within the tolerance of the
// line through their neighbours are left out (Douglas-Peucker, kept between lines so that none
// allocates).
class Trace {
  xs = new Float64Array(512);
  ys = new Float64Array(512);
  keep = new Uint8Array(512);
  spans = new Int32Array(1024);
  n = 0;

  begin(): this {
    this.n = 0;
    return this;
  }

  add(x: number, y: number) {
    if (this.n === this.xs.length) this.#grow();
    this.xs[this.n] = x;
    this.ys[this.n++] = y;
  }

  #grow() {
    const size = 2 * this.xs.length;
    const xs = new Float64Array(size), ys = new Float64Array(size);
    xs.set(this.xs);
    ys.set(this.ys);
    this.xs = xs;
    this.ys = ys;
    this.keep = new Uint8Array(size);
    this.spans = new Int32Array(2 * size);
  }

  // Marks the points to write: the ends, and within each span the point farthest from its chord
  // while that lies beyond the tolerance.
  #simplify(tolerance: number) {
    const { xs, ys, keep, spans, n } = this;
    keep.fill(0, 0, n);
    keep[0] = 1;
    keep[n - 1] = 1;
    const limit = tolerance * tolerance;
    let top = 0;
    spans[top++] = 0;
    spans[top++] = n - 1;
    while (top > 0) {
      const b = spans[--top], a = spans[--top];
      const ax = xs[a], ay = ys[a], dx = xs[b] - ax, dy = ys[b] - ay;
      const chord = dx * dx + dy * dy;
      // The farthest point by its squared distance from the chord times the chord's squared
      // length, or from the chord's start when the chord has no length.
      let far = -1, farthest = 0;
      if (chord > 0) {
        for (let i = a + 1; i < b; i++) {
          const across = dx * (ys[i] - ay) - dy * (xs[i] - ax);
          const d = across * across;
          if (d > farthest) {
            farthest = d;
            far = i;
          }
        }
      } else {
        for (let i = a + 1; i < b; i++) {
          const px = xs[i] - ax, py = ys[i] - ay;
          const d = px * px + py * py;
          if (d > farthest) {
            farthest = d;
            far = i;
          }
        }
      }
      if (far < 0 || farthest <= limit * (chord > 0 ? chord : 1)) continue;
      keep[far] = 1;
      spans[top++] = a;
      spans[top++] = far;
      spans[top++] = far;
      spans[top++] = b;
    }
  }

  // Writes the kept points into the path text, which it begins afresh.
  write(tolerance: number) {
    pathText.begin();
    if (this.n === 0) return;
    this.#simplify(tolerance);
    for (let i = 0; i < this.n; i++) if (this.keep[i]) pathText.point(this.xs[i], this.ys[i]);
  }
}

const trace = new Trace();

function linePoints(pts: Point[]) {
  pathText.begin();
  for (const p of pts) pathText.point(p[0], p[1]);
}

// "M" before the first point and the further ones as line-tos, numbers with one decimal; with a
// tolerance, the points within it of the line through the others are left out.
export function centreLine(pts: Point[], tolerance = 0): string {
  if (tolerance > 0) {
    trace.begin();
    for (const p of pts) trace.add(p[0], p[1]);
    trace.write(tolerance);
  } else {
    linePoints(pts);
  }
  return pathText.take();
}

// The centre line closed with "Z"; nothing for no points.
export function closedLine(pts: Point[]): string {
  if (!pts.length) return "";
  linePoints(pts);
  return closedPath();
}

// Each point's unit normal and half width, kept between outlines so that none allocates.
let nx = new Float64Array(256), ny = new Float64Array(256), half = new Float64Array(256);

function normalsOf(pts: Point[]) {
  const n = pts.length;
  if (nx.length < n) {
    nx = new Float64Array(2 * n);
    ny = new Float64Array(2 * n);
    half = new Float64Array(2 * n);
  }
  for (let i = 0; i < n; i++) {
    const a = pts[i > 0 ? i - 1 : 0];
    const b = pts[i < n - 1 ? i + 1 : n - 1];
    const d = dist(a, b) || 1;
    nx[i] = -(b[1] - a[1]) / d;
    ny[i] = (b[0] - a[0]) / d;
  }
}

// The points of an outline's two sides: each point moved along its normal by its half width,
// the left side forward, the right side back.
function leftSide(pts: Point[]) {
  for (let i = 0; i < pts.length; i++) trace.add(pts[i][0] + nx[i] * half[i], pts[i][1] + ny[i] * half[i]);
}
function rightSideBack(pts: Point[]) {
  for (let i = pts.length - 1; i >= 0; i--) trace.add(pts[i][0] - nx[i] * half[i], pts[i][1] - ny[i] * half[i]);
}

function closedPath(): string {
  pathText.ascii("Z");
  return pathText.take();
}

// The traced outline written within the tolerance and closed.
function closedTrace(): string {
  trace.write(LINE_TOLERANCE);
  return closedPath();
}

// Felt-pen ramp length: exposed for the timing of tapered strokes.
export function taperRamp(total: number, size: number, taper: number): number {
  const ramp = Math.min(0.3 * total, 5 * size) * taper;
  return ramp > 0 ? ramp : 1e-9;
}

export function outline(pts: Point[], size: number, taper = 1): string | null {
  if (pts.length < 2) return null;
  if (taper === 0) return evenOutline(pts, size / 2);
  normalsOf(pts);
  // Arc lengths first, in the half widths' place.
  half[0] = 0;
  for (let i = 1; i < pts.length; i++) half[i] = half[i - 1] + dist(pts[i - 1], pts[i]);
  const total = half[pts.length - 1] || 1;
  const ramp = taperRamp(total, size, taper);
  for (let i = 0; i < pts.length; i++) {
    const at = half[i];
    const pressure = Math.min(1, 0.35 + (0.65 * Math.min(at, total - at)) / ramp);
    half[i] = (size / 2) * pressure * (0.94 + 0.06 * Math.sin(at / 7));
  }
  trace.begin();
  leftSide(pts);
  rightSideBack(pts);
  return closedTrace();
}

// A round cap's seven points about its centre, traced.
function cap(center: Point, w: number, startAngle: number) {
  for (let k = 1; k <= 7; k++) {
    const a = startAngle - (k * Math.PI) / 8;
    trace.add(center[0] + Math.cos(a) * w, center[1] + Math.sin(a) * w);
  }
}

export function evenOutline(pts: Point[], w: number): string | null {
  if (pts.length < 2) return null;
  normalsOf(pts);
  half.fill(w, 0, pts.length);
  const last = pts.length - 1;
  const endAngle = Math.atan2(ny[last], nx[last]);
  const startAngle = Math.atan2(ny[0], nx[0]) + Math.PI;
  trace.begin();
  leftSide(pts);
  cap(pts[last], w, endAngle);
  rightSideBack(pts);
  cap(pts[0], w, startAngle);
  return closedTrace();
}

export function poly(pts: Point[]): string {
  return "M" + pts.map(fmt).join(" L");
}

export function plen(pts: Point[]): number {
  let sum = 0;
  for (let i = 1; i < pts.length; i++) sum += dist(pts[i - 1], pts[i]);
  return sum;
}

// Points along SVG path data, measured through a probe group of the page's SVG.
export function samplePath(probe: SVGGElement, d: string, n = 120): Point[] {
  const el = probe.ownerDocument.createElementNS("http://www.w3.org/2000/svg", "path");
  el.setAttribute("d", d);
  probe.appendChild(el);
  try {
    const total = el.getTotalLength();
    const out: Point[] = [];
    for (let i = 0; i <= n; i++) {
      const p = el.getPointAtLength((total * i) / n);
      out.push([p.x, p.y]);
    }
    return out;
  } finally {
    probe.removeChild(el);
  }
}
