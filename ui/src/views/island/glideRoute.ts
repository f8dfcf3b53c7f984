// The path the island glides along from one display to another: around the displays' borders
// (each inset by the orb radius) and across the spans where neighbouring displays touch.
import type { Edge } from "./layout";
import type { DisplayArea, Point, Rect } from "./placement";

const INSET = 22;
const TOUCH_PX = 6;

const inset = (r: Rect): Rect => ({ x: r.x + INSET, y: r.y + INSET, width: Math.max(0, r.width - 2 * INSET), height: Math.max(0, r.height - 2 * INSET) });
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const clampInto = (p: Point, r: Rect): Point => ({ x: clamp(p.x, r.x, r.x + r.width), y: clamp(p.y, r.y, r.y + r.height) });

type Touch = { sideBySide: boolean; from: number; to: number; firstBefore: boolean };

// How two frames touch: side by side or one above the other, with the crossing span.
function touching(a: Rect, b: Rect): Touch | null {
  const crossing = (start: number, end: number) => (end - start >= 2 * INSET ? [start + INSET, end - INSET] : [(start + end) / 2, (start + end) / 2]);
  const vStart = Math.max(a.y, b.y);
  const vEnd = Math.min(a.y + a.height, b.y + b.height);
  if (vEnd > vStart) {
    const [from, to] = crossing(vStart, vEnd);
    if (Math.abs(a.x + a.width - b.x) <= TOUCH_PX) return { sideBySide: true, from, to, firstBefore: true };
    if (Math.abs(b.x + b.width - a.x) <= TOUCH_PX) return { sideBySide: true, from, to, firstBefore: false };
  }
  const hStart = Math.max(a.x, b.x);
  const hEnd = Math.min(a.x + a.width, b.x + b.width);
  if (hEnd > hStart) {
    const [from, to] = crossing(hStart, hEnd);
    if (Math.abs(a.y + a.height - b.y) <= TOUCH_PX) return { sideBySide: false, from, to, firstBefore: true };
    if (Math.abs(b.y + b.height - a.y) <= TOUCH_PX) return { sideBySide: false, from, to, firstBefore: false };
  }
  return null;
}

function chain(displays: DisplayArea[], from: DisplayArea, to: DisplayArea): DisplayArea[] | null {
  const previous = new Map<DisplayArea, DisplayArea | null>([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const here = queue.shift() as DisplayArea;
    if (here === to) {
      const path: DisplayArea[] = [];
      for (let at: DisplayArea | null = here; at; at = previous.get(at) ?? null) path.unshift(at);
      return path;
    }
    for (const next of displays) {
      if (previous.has(next) || !touching(here.frame, next.frame)) continue;
      previous.set(next, here);
      queue.push(next);
    }
  }
  return null;
}

// Clockwise position on a rectangle's border from its top-left corner.
function borderPosition(r: Rect, p: Point): number {
  const { x, y, width: w, height: h } = r;
  if (Math.abs(p.y - y) < 1e-6) return p.x - x;
  if (Math.abs(p.x - (x + w)) < 1e-6) return w + (p.y - y);
  if (Math.abs(p.y - (y + h)) < 1e-6) return w + h + (x + w - p.x);
  return 2 * w + h + (y + h - p.y);
}

export function nearestBorderPoint(r: Rect, p: Point): Point {
  const c = clampInto(p, r);
  const options: Point[] = [
    { x: r.x, y: c.y },
    { x: r.x + r.width, y: c.y },
    { x: c.x, y: r.y },
    { x: c.x, y: r.y + r.height },
  ];
  let best = options[0];
  for (const option of options.slice(1)) if (Math.hypot(option.x - c.x, option.y - c.y) < Math.hypot(best.x - c.x, best.y - c.y)) best = option;
  return best;
}

// The corners passed walking the border the shorter way from one border point to another.
function borderWalk(r: Rect, from: Point, to: Point): Point[] {
  const perimeter = 2 * (r.width + r.height);
  if (perimeter === 0) return [to];
  const a = borderPosition(r, from);
  const b = borderPosition(r, to);
  const forward = (((b - a) % perimeter) + perimeter) % perimeter;
  const clockwise = forward <= perimeter - forward;
  const corners = [
    { at: 0, p: { x: r.x, y: r.y } },
    { at: r.width, p: { x: r.x + r.width, y: r.y } },
    { at: r.width + r.height, p: { x: r.x + r.width, y: r.y + r.height } },
    { at: 2 * r.width + r.height, p: { x: r.x, y: r.y + r.height } },
  ];
  const distanceFromA = (at: number) => (clockwise ? (((at - a) % perimeter) + perimeter) % perimeter : (((a - at) % perimeter) + perimeter) % perimeter);
  const span = clockwise ? forward : perimeter - forward;
  const passed = corners
    .map((corner) => ({ ...corner, d: distanceFromA(corner.at) }))
    .filter((corner) => corner.d > 0.5 && corner.d < span - 0.5)
    .sort((x, y) => x.d - y.d)
    .map((corner) => corner.p);
  return [...passed, to];
}

function crossingPoints(a: DisplayArea, b: DisplayArea, edge: Edge, current: Point): [Point, Point] {
  const touch = touching(a.frame, b.frame) as Touch;
  const ra = inset(a.frame);
  const rb = inset(b.frame);
  if (touch.sideBySide) {
    const y = touch.from;
    const exitX = touch.firstBefore ? ra.x + ra.width : ra.x;
    const entryX = touch.firstBefore ? rb.x : rb.x + rb.width;
    return [clampInto({ x: exitX, y }, ra), clampInto({ x: entryX, y }, rb)];
  }
  const useEnd = edge === "right" || (edge === "top" && current.x > (touch.from + touch.to) / 2);
  const x = useEnd ? touch.to : touch.from;
  const exitY = touch.firstBefore ? ra.y + ra.height : ra.y;
  const entryY = touch.firstBefore ? rb.y : rb.y + rb.height;
  return [clampInto({ x, y: exitY }, ra), clampInto({ x, y: entryY }, rb)];
}

export function glideRoute(displays: DisplayArea[], from: DisplayArea, to: DisplayArea, start: Point, end: Point, edge: Edge): Point[] {
  const path = chain(displays, from, to);
  if (!path) return [start, end];
  const route = [start];
  let rect = inset(from.frame);
  let at = nearestBorderPoint(rect, start);
  route.push(at);
  for (let i = 0; i + 1 < path.length; i++) {
    const [exit, entry] = crossingPoints(path[i], path[i + 1], edge, at);
    route.push(...borderWalk(rect, at, exit), entry);
    rect = inset(path[i + 1].frame);
    at = entry;
  }
  route.push(...borderWalk(rect, at, nearestBorderPoint(rect, end)), end);
  return route;
}

export function routeLength(route: Point[]): number {
  let total = 0;
  for (let i = 1; i < route.length; i++) total += Math.hypot(route[i].x - route[i - 1].x, route[i].y - route[i - 1].y);
  return total;
}

// The point at a distance along the route and the direction of its segment.
export function pointAlong(route: Point[], distance: number): { p: Point; direction: Point } {
  let left = distance;
  for (let i = 1; i < route.length; i++) {
    const a = route[i - 1];
    const b = route[i];
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    const direction = { x: (b.x - a.x) / Math.max(1, length), y: (b.y - a.y) / Math.max(1, length) };
    if (left <= length || i === route.length - 1) {
      const t = length === 0 ? 1 : Math.min(1, left / length);
      return { p: { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t }, direction };
    }
    left -= length;
  }
  return { p: route[route.length - 1] ?? { x: 0, y: 0 }, direction: { x: 0, y: 0 } };
}

// The edge a gliding island shows at a point of a display frame.
export function glideEdge(frame: Rect, p: Point, direction: Point): Edge {
  const dLeft = Math.abs(p.x - frame.x);
  const dRight = Math.abs(frame.x + frame.width - p.x);
  const side: Edge = dLeft <= dRight ? "left" : "right";
  const d = Math.min(dLeft, dRight);
  const h = Math.abs(p.y - frame.y);
  if (Math.abs(d - h) < 1) return Math.abs(direction.x) > Math.abs(direction.y) ? "top" : side;
  return d < h ? side : "top";
}
