import { describe, expect, it } from "vitest";
import {
  fadeOpacity,
  isAlive,
  pillPose,
  readSamples,
  receiveSamples,
  ringRadius,
  ripple,
  trailSegments,
  velocity,
  type HaloFrame,
  type HaloSample,
  type Kept,
} from "./haloModel";

const sample = (x: number, y: number, age = 0, click = false, scale = 1): HaloSample => ({ x, y, scale, click, age });
const empty: Kept = { samples: [], lastClick: -Infinity };

function frameAt(now: number, deliveries: Array<[number, HaloSample[]]>): HaloFrame {
  let kept = empty;
  for (const [at, samples] of deliveries) kept = receiveSamples(kept, samples, at);
  return { now, samples: kept.samples, pressed: kept.lastClick };
}

describe("receiving samples", () => {
  it("stamps ages, remembers clicks and drops samples older than 400 ms but never the newest", () => {
    let kept = receiveSamples(empty, [sample(0, 0, 10, true)], 1000);
    expect(kept.samples[0].time).toBe(990);
    expect(kept.lastClick).toBe(990);
    kept = receiveSamples(kept, [sample(5, 5)], 1500);
    expect(kept.samples.map((s) => s.x)).toEqual([5]);
    kept = receiveSamples(kept, [sample(9, 9, 900)], 1600);
    expect(kept.samples.map((s) => s.x)).toEqual([5, 9]);
  });

  it("reads only samples from the payload", () => {
    expect(readSamples([{ x: 1, y: 2, scale: 2, click: true, age: 3 }, { x: "a" }, null])).toEqual([sample(1, 2, 3, true, 2)]);
    expect(readSamples({})).toEqual([]);
  });
});

describe("one frame", () => {
  it("a single sample shows no trail, lean or squash", () => {
    const frame = frameAt(1000, [[1000, [sample(500, 500)]]]);
    expect(trailSegments(frame, false)).toEqual([]);
    expect(velocity(frame, false)).toEqual({ x: 0, y: 0 });
    expect(pillPose({ x: 0, y: 0 })).toEqual({ x: 154, y: 150, rotate: 0, scaleX: 1, scaleY: 1, travel: undefined });
  });

  it("moves the trail by CSS pixels, half as far on a display of scale 2", () => {
    for (const [scale, expected] of [
      [1, 100],
      [2, 110],
    ]) {
      const frame = frameAt(1000, [
        [980, [sample(480, 500, 0, false, scale)]],
        [1000, [sample(500, 500, 0, false, scale)]],
      ]);
      const [segment] = trailSegments(frame, false);
      expect(segment.from.x).toBe(expected);
      expect(segment.to).toEqual({ x: 120, y: 120 });
    }
  });

  it("measures speed over 80 ms and lets it die away within 120 ms", () => {
    const deliveries: Array<[number, HaloSample[]]> = [
      [900, [sample(400, 500)]],
      [950, [sample(450, 500)]],
      [1000, [sample(500, 500)]],
    ];
    expect(velocity(frameAt(1000, deliveries), false).x).toBeCloseTo(1000);
    expect(velocity(frameAt(1060, deliveries), false).x).toBeCloseTo(500);
    expect(velocity(frameAt(1200, deliveries), false).x).toBe(0);
    expect(velocity(frameAt(1000, deliveries), true)).toEqual({ x: 0, y: 0 });
    expect(trailSegments(frameAt(1000, deliveries), true)).toEqual([]);
  });

  it("keeps the pill within 18 px of its place however fast the pointer goes", () => {
    const pose = pillPose({ x: 1e6, y: 0 });
    expect(pose.x).toBeCloseTo(154 - 18);
    expect(pose.rotate).toBe(16);
    expect(pose.scaleX).toBeCloseTo(1.14);
    expect(pose.scaleY).toBeCloseTo(0.93);
    expect(pose.travel).toEqual({ x: 1, y: 0 });
    expect(pillPose({ x: 50, y: 0 }).travel).toBeUndefined();
  });

  it("pulses the ring to 72 % at 110 ms and grows the ripple to 29.9 px within 450 ms", () => {
    const cases: Array<[number, number, number | null]> = [
      [0, 13, 13],
      [110, 13 * 0.72, null],
      [220, 13, null],
      [449.999, 13, 29.9],
    ];
    for (const [t, ring, wave] of cases) {
      expect(ringRadius(t)).toBeCloseTo(ring);
      if (wave !== null) expect(ripple(t)?.radius).toBeCloseTo(wave, 2);
    }
    expect(ripple(450)).toBeNull();
  });

  it("fades from 800 ms to 1100 ms and stops there", () => {
    expect(fadeOpacity(800)).toBe(1);
    expect(fadeOpacity(950)).toBeCloseTo(0.5);
    expect(fadeOpacity(1100)).toBe(0);
    const kept = receiveSamples(empty, [sample(0, 0)], 0);
    expect(isAlive(kept.samples, 1099)).toBe(true);
    expect(isAlive(kept.samples, 1100)).toBe(false);
  });
});
