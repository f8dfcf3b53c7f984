// The cursor halo's pure logic: samples stamped with the page's clock and kept for 400 ms, and
// everything one frame draws from them (ring, ripple, trail, fade and the pill's lean), in CSS
// pixels of the 240 x 240 window whose centre is the newest sample.

export type HaloSample = { x: number; y: number; scale: number; click: boolean; age: number };
export type KeptSample = HaloSample & { time: number };
export type HaloFrame = { now: number; samples: KeptSample[]; pressed: number };
export type Vec = { x: number; y: number };

export const CENTRE = 120;
export const KEEP_MS = 400;
export const TRAIL_MS = 280;
export const SPEED_MS = 80;
export const FADE_FROM_MS = 800;
export const LIFE_MS = 1100;
const RING_RADIUS = 13;
const PULSE_MS = 220;
const RIPPLE_MS = 450;

export type Kept = { samples: KeptSample[]; lastClick: number };

// Stamps a delivery and merges it into the kept samples; the newest always stays.
export function receiveSamples(kept: Kept, delivery: HaloSample[], now: number): Kept {
  let lastClick = kept.lastClick;
  const stamped = delivery.map((sample) => {
    const time = now - sample.age;
    if (sample.click) lastClick = time;
    return { ...sample, time };
  });
  const all = [...kept.samples, ...stamped];
  const newest = stamped.at(-1);
  const samples = all.filter((s) => now - s.time <= KEEP_MS || s === newest);
  return { samples, lastClick };
}

// Whether a frame loop at `now` still draws these samples.
export function isAlive(samples: KeptSample[], now: number): boolean {
  const newest = samples.at(-1);
  return newest !== undefined && now - newest.time < LIFE_MS;
}

export function relative(sample: KeptSample, newest: KeptSample): Vec {
  return { x: (sample.x - newest.x) / newest.scale, y: (sample.y - newest.y) / newest.scale };
}

export function velocity(frame: HaloFrame, reduceMotion: boolean): Vec {
  const f = frame.samples.at(-1);
  if (!f || reduceMotion) return { x: 0, y: 0 };
  const b = frame.samples.find((s) => f.time - s.time < SPEED_MS);
  if (!b || f.time - b.time <= 5) return { x: 0, y: 0 };
  const age = Math.max(0, frame.now - f.time);
  const factor = (Math.max(0, 1 - age / 120) * 1000) / (f.time - b.time);
  const p = relative(b, f);
  return { x: -p.x * factor, y: -p.y * factor };
}

export function ringRadius(sinceClick: number): number {
  return sinceClick < PULSE_MS ? RING_RADIUS * (1 - 0.28 * Math.sin((Math.PI * sinceClick) / PULSE_MS)) : RING_RADIUS;
}

// The ripple's radius and opacity, or none once it has run out.
export function ripple(sinceClick: number): { radius: number; opacity: number } | null {
  const p = sinceClick / RIPPLE_MS;
  if (p >= 1) return null;
  return { radius: RING_RADIUS * (1 + 1.3 * (1 - (1 - p) ** 2)), opacity: 1 - p };
}

export function fadeOpacity(age: number): number {
  const r = Math.max(0, (age - FADE_FROM_MS) / (LIFE_MS - FADE_FROM_MS));
  return 1 - r * r * (3 - 2 * r);
}

export type TrailSegment = { from: Vec; to: Vec; strength: number };

export function trailSegments(frame: HaloFrame, reduceMotion: boolean): TrailSegment[] {
  const f = frame.samples.at(-1);
  if (!f || reduceMotion) return [];
  const trail = frame.samples.filter((s) => frame.now - s.time < TRAIL_MS);
  const segments: TrailSegment[] = [];
  for (let i = 1; i < trail.length; i += 1) {
    const older = relative(trail[i - 1], f);
    const newer = relative(trail[i], f);
    const strength =
      (1 - (frame.now - trail[i].time) / TRAIL_MS) * Math.max(0, 1 - Math.hypot(newer.x, newer.y) / 100);
    if (strength <= 0) continue;
    segments.push({
      from: { x: older.x + CENTRE, y: older.y + CENTRE },
      to: { x: newer.x + CENTRE, y: newer.y + CENTRE },
      strength,
    });
  }
  return segments;
}

export type PillPose = { x: number; y: number; rotate: number; scaleX: number; scaleY: number; travel?: Vec };

// The face pill's centre, lean and squash for a velocity.
export function pillPose(v: Vec): PillPose {
  const speed = Math.hypot(v.x, v.y);
  const shift = speed > 0 ? Math.min(18, 0.012 * speed) / speed : 0;
  const rotate = Math.max(-16, Math.min(16, v.x / 110));
  return {
    x: CENTRE + 34 - v.x * shift,
    y: CENTRE + 30 - v.y * shift,
    rotate,
    scaleX: 1 + Math.min(0.14, speed / 10000),
    scaleY: 1 - Math.min(0.07, speed / 20000),
    travel: speed > 60 ? { x: v.x / speed, y: v.y / speed } : undefined,
  };
}

// Reads the core's payload leniently: items that are not samples are left out.
export function readSamples(payload: unknown): HaloSample[] {
  if (!Array.isArray(payload)) return [];
  const number = (v: unknown) => typeof v === "number" && Number.isFinite(v);
  return payload
    .filter((s) => typeof s === "object" && s !== null && number(s.x) && number(s.y))
    .map((s) => ({
      x: s.x,
      y: s.y,
      scale: number(s.scale) && s.scale > 0 ? s.scale : 1,
      click: s.click === true,
      age: number(s.age) ? s.age : 0,
    }));
}
