// The thrown orb: gravity, air drag, bounces off screen edges that no other display continues,
// the hoop's backboard and rim, a score through the rim, and the landing placement.
import { nearestDisplay, type DisplayArea, type DropPlacement, type HoopGeometry, type Point, edgeFraction } from "./placement";

const R = 22;
const GRAVITY = 2100;
const AIR_DRAG = 0.22;
const RESTITUTION = 0.6;
const KEEP_WALL = 0.88;
const KEEP_FLOOR = 0.84;
const LEAST_WALL = 820;
const LEAST_FLOOR = 420;
const MOST_BOUNCES = 8;
const RIM_REACH = 26.5;

export type Impact = { normal: Point; intensity: number };
export type FlyingBody = { x: number; y: number; vx: number; vy: number; bounces: number; scored: boolean };
export type StepResult = { impact: Impact | null; scored: boolean; landing: DropPlacement | null };

export const flyingBody = (p: Point, v: Point): FlyingBody => ({ x: p.x, y: p.y, vx: v.x, vy: v.y, bounces: 0, scored: false });

export function collideHoop(body: FlyingBody, hoop: HoopGeometry): Impact | null {
  const d = hoop.edge === "right" ? -1 : 1;
  const { board } = hoop;
  const withinBoard = body.y >= board.y - 8.8 && body.y <= board.y + board.height + 8.8;
  const depth = (body.x - hoop.face) * d;
  if (withinBoard && depth >= -10 && depth <= 22 && body.vx * d < 0) {
    body.x = hoop.face + R * d;
    body.vx = d * Math.abs(body.vx) * 0.72;
    body.vy *= 0.92;
    return { normal: { x: d, y: 0 }, intensity: Math.min(1, Math.abs(body.vx) / 1200) };
  }
  for (const end of [hoop.front, hoop.back]) {
    const dx = body.x - end;
    const dy = body.y - hoop.rim;
    const distance = Math.hypot(dx, dy);
    if (distance <= 0.001 || distance >= RIM_REACH) continue;
    const n = { x: dx / distance, y: dy / distance };
    body.x = end + n.x * RIM_REACH;
    body.y = hoop.rim + n.y * RIM_REACH;
    const into = body.vx * n.x + body.vy * n.y;
    if (into < 0) {
      body.vx -= 1.58 * into * n.x;
      body.vy -= 1.58 * into * n.y;
      return { normal: n, intensity: Math.min(1, -into / 1100) };
    }
  }
  return null;
}

type Side = "left" | "right" | "top" | "bottom";

// Whether another display continues past this side of the frame at the body's coordinate.
function continues(displays: DisplayArea[], own: DisplayArea, side: Side, at: number): boolean {
  const f = own.frame;
  return displays.some((other) => {
    if (other === own) return false;
    const o = other.frame;
    const span = (from: number, length: number) => at >= from - 8 && at <= from + length + 8;
    switch (side) {
      case "left": return Math.abs(o.x + o.width - f.x) <= 6 && span(o.y, o.height);
      case "right": return Math.abs(o.x - (f.x + f.width)) <= 6 && span(o.y, o.height);
      case "top": return Math.abs(o.y + o.height - f.y) <= 6 && span(o.x, o.width);
      case "bottom": return Math.abs(o.y - (f.y + f.height)) <= 6 && span(o.x, o.width);
    }
  });
}

function hitSide(body: FlyingBody, display: DisplayArea, displays: DisplayArea[]): Side | null {
  const f = display.frame;
  const floor = display.work.y + display.work.height;
  if (body.vx < 0 && body.x - R <= f.x && !continues(displays, display, "left", body.y)) return "left";
  if (body.vx > 0 && body.x + R >= f.x + f.width && !continues(displays, display, "right", body.y)) return "right";
  if (body.vy < 0 && body.y - R <= f.y && !continues(displays, display, "top", body.x)) return "top";
  if (body.vy > 0 && body.y + R >= floor && !continues(displays, display, "bottom", body.x)) return "bottom";
  return null;
}

function onBackboard(body: FlyingBody, hoop: HoopGeometry | null, display: DisplayArea, side: Side): boolean {
  if (!hoop || hoop.displayID !== display.id || hoop.edge !== side) return false;
  return body.y >= hoop.board.y - R && body.y <= hoop.board.y + hoop.board.height + R;
}

// Bounces off or lands on the side that was hit; returns the impact or the landing.
function meetSide(body: FlyingBody, display: DisplayArea, side: Side, hoop: HoopGeometry | null): { impact?: Impact; landing?: DropPlacement } {
  const f = display.frame;
  const across = side === "left" || side === "right";
  if (side === "left") body.x = f.x + R;
  if (side === "right") body.x = f.x + f.width - R;
  if (side === "top") body.y = f.y + R;
  if (side === "bottom") body.y = display.work.y + display.work.height - R;
  const speed = Math.abs(across ? body.vx : body.vy);
  const least = side === "bottom" ? LEAST_FLOOR : LEAST_WALL;
  if (!onBackboard(body, hoop, display, side) && (speed < least || body.bounces >= MOST_BOUNCES)) {
    const edge = side === "bottom" ? (body.x <= f.x + f.width / 2 ? "left" : "right") : side;
    return { landing: { edge, fraction: edgeFraction(display, edge, body), screenID: display.id } };
  }
  const s = side === "left" || side === "top" ? 1 : -1;
  const keep = side === "bottom" ? KEEP_FLOOR : KEEP_WALL;
  if (across) {
    body.vx = s * speed * RESTITUTION;
    body.vy *= keep;
  } else {
    body.vy = s * speed * RESTITUTION;
    body.vx *= keep;
  }
  body.bounces += 1;
  return { impact: { normal: across ? { x: s, y: 0 } : { x: 0, y: s }, intensity: Math.min(1, speed / 1400) } };
}

function passesRim(body: FlyingBody, from: Point, hoop: HoopGeometry): boolean {
  if (!(from.y < hoop.rim && body.y >= hoop.rim)) return false;
  const t = (hoop.rim - from.y) / (body.y - from.y);
  const x = from.x + (body.x - from.x) * t;
  return x >= Math.min(hoop.front, hoop.back) + 4 && x <= Math.max(hoop.front, hoop.back) - 4;
}

export function stepBody(body: FlyingBody, dt: number, displays: DisplayArea[], hoop: HoopGeometry | null): StepResult {
  const result: StepResult = { impact: null, scored: false, landing: null };
  if (displays.length === 0) return result;
  const h = Math.min(1 / 30, Math.max(0.001, dt)) / 2;
  for (let sub = 0; sub < 2; sub++) {
    const k = Math.max(0, 1 - AIR_DRAG * h);
    body.vx *= k;
    body.vy = (body.vy + GRAVITY * h) * k;
    const from = { x: body.x, y: body.y };
    body.x += body.vx * h;
    body.y += body.vy * h;
    if (hoop) {
      result.impact = collideHoop(body, hoop) ?? result.impact;
      if (!body.scored && passesRim(body, from, hoop)) {
        body.scored = true;
        result.scored = true;
        body.vx *= 0.48;
        body.vy = Math.min(body.vy * 0.62, 460);
      }
    }
    const display = nearestDisplay(displays, body);
    const side = hitSide(body, display, displays);
    if (!side) continue;
    const met = meetSide(body, display, side, hoop);
    if (met.landing) return { ...result, landing: met.landing };
    result.impact = met.impact ?? result.impact;
  }
  return result;
}

// The orb's scale: squashed along the last bounce's normal, or stretched along a fast flight.
export function orbScale(squash: number, normal: Point, flying: boolean, velocity: Point, reduceMotion: boolean): { x: number; y: number } {
  if (reduceMotion) return { x: 1, y: 1 };
  if (squash > 0.01) {
    return { x: 1 + (0.14 * Math.abs(normal.y) - 0.18 * Math.abs(normal.x)) * squash, y: 1 + (0.14 * Math.abs(normal.x) - 0.18 * Math.abs(normal.y)) * squash };
  }
  const speed = Math.hypot(velocity.x, velocity.y);
  if (!flying || speed <= 420) return { x: 1, y: 1 };
  const k = Math.min(0.08, (speed - 420) / 3600);
  return { x: 1 + ((Math.abs(velocity.x) - Math.abs(velocity.y)) / speed) * k, y: 1 + ((Math.abs(velocity.y) - Math.abs(velocity.x)) / speed) * k };
}
