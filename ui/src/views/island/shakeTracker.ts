// Recent pointer samples of a drag: whether the user shakes the orb, where the shake is, and
// the release velocity (at most 2800 px/s).
import type { Point } from "./placement";

const WINDOW_S = 0.45;
const REVERSAL_WINDOW_S = 0.65;
const REVERSAL_PX = 30;
const REVERSALS = 3;
const SHAKE_GAP_S = 1;
const MAX_SPEED = 2800;

type Axis = { extreme: number; direction: number; reversals: number[] };
type Sample = { p: Point; t: number };

const freshAxis = (value: number): Axis => ({ extreme: value, direction: 0, reversals: [] });

function recordAxis(axis: Axis, value: number, t: number): boolean {
  axis.reversals = axis.reversals.filter((r) => t - r <= REVERSAL_WINDOW_S);
  const c = value - axis.extreme;
  if (axis.direction === 0) {
    if (Math.abs(c) >= REVERSAL_PX) {
      axis.direction = Math.sign(c);
      axis.extreme = value;
    }
  } else if (Math.sign(c) === axis.direction) {
    axis.extreme = value;
  } else if (Math.abs(c) >= REVERSAL_PX) {
    axis.extreme = value;
    axis.direction = -axis.direction;
    axis.reversals.push(t);
  }
  return axis.reversals.length >= REVERSALS;
}

export class ShakeTracker {
  private samples: Sample[] = [];
  private x = freshAxis(0);
  private y = freshAxis(0);
  private lastShake = -Infinity;
  private current: Point = { x: 0, y: 0 };

  reset(p: Point, t: number): void {
    this.samples = [{ p, t }];
    this.x = freshAxis(p.x);
    this.y = freshAxis(p.y);
    this.current = p;
  }

  // Records a point at t seconds; true when this point completes a shake.
  record(p: Point, t: number): boolean {
    this.current = p;
    this.samples.push({ p, t });
    this.samples = this.samples.filter((s) => t - s.t <= WINDOW_S);
    const shakeX = recordAxis(this.x, p.x, t);
    const shakeY = recordAxis(this.y, p.y, t);
    if (!(shakeX || shakeY) || t - this.lastShake < SHAKE_GAP_S) return false;
    this.lastShake = t;
    this.x.reversals = [];
    this.y.reversals = [];
    return true;
  }

  centroid(): Point {
    if (this.samples.length === 0) return this.current;
    const sum = this.samples.reduce((acc, s) => ({ x: acc.x + s.p.x, y: acc.y + s.p.y }), { x: 0, y: 0 });
    return { x: sum.x / this.samples.length, y: sum.y / this.samples.length };
  }

  releaseVelocity(t: number): Point {
    const last = this.samples[this.samples.length - 1];
    if (!last || t - last.t > 0.065) return { x: 0, y: 0 };
    let dx = 0;
    let dy = 0;
    let dt = 0;
    for (let i = 1; i < this.samples.length; i++) {
      const a = this.samples[i - 1];
      const b = this.samples[i];
      if (last.t - a.t > 0.085 || b.t - a.t < 0.001) continue;
      const weight = Math.exp(24 * (b.t - last.t));
      dx += (b.p.x - a.p.x) * weight;
      dy += (b.p.y - a.p.y) * weight;
      dt += (b.t - a.t) * weight;
    }
    const divisor = Math.max(dt, Math.hypot(dx, dy) / MAX_SPEED);
    return divisor > 0 ? { x: dx / divisor, y: dy / divisor } : { x: 0, y: 0 };
  }
}
