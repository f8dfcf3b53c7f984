import { describe, expect, it } from "vitest";
import { BlinkPlanner } from "./blinkPlanner";
import { FaceAnimator } from "./faceAnimator";
import type { FaceInputs } from "./faceModel";

const FRAME = 1 / 60;
const awake: FaceInputs = { phase: "idle", awake: true, startAwake: true };
const ahead = { x: 0, y: 0 };

// A seeded random source (a small linear congruential generator).
function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1664525 + 1013904223) % 2 ** 32;
    return state / 2 ** 32;
  };
}

// The times at which each face starts a blink while a page runs frames up to `to` seconds; a
// face comes into the page at its own time.
function blinkStarts(faces: { animator: FaceAnimator; from: number }[], to: number): number[][] {
  const starts: number[][] = faces.map(() => []);
  for (let frame = 0; frame * FRAME <= to; frame += 1) {
    faces.forEach(({ animator, from }, index) => {
      if (frame * FRAME < from) return;
      animator.pose(frame * FRAME, awake, ahead, "happy");
      const mine = starts[index];
      if (mine.at(-1) !== animator.blinkStart && animator.blinkStart >= 0) mine.push(animator.blinkStart);
    });
  }
  return starts;
}

describe("BlinkPlanner", () => {
  it("plans inside the asked range and hands a blink planned there to the next face", () => {
    const planner = new BlinkPlanner(() => 0.5);
    expect(planner.plan(10, 2.8, 5.5)).toBeCloseTo(14.15, 6);
    const cases = [
      { t: 10.5, low: 2.8, high: 5.5, shared: true },
      { t: 11.4, low: 2.2, high: 5.5, shared: true },
      { t: 12, low: 2.8, high: 5.5, shared: false },
      { t: 7, low: 2.2, high: 5.5, shared: false },
    ];
    for (const c of cases) {
      const time = planner.plan(c.t, c.low, c.high);
      expect(time).toBeGreaterThanOrEqual(c.t + c.low);
      expect(time).toBeLessThanOrEqual(c.t + c.high);
      expect(time === 14.15, `planned at ${c.t}`).toBe(c.shared);
    }
  });

  it("forgets blinks that have passed", () => {
    const draws = [0, 1];
    const planner = new BlinkPlanner(() => draws.shift() ?? 0.5);
    expect(planner.plan(0, 2.2, 5.5)).toBeCloseTo(2.2, 6);
    expect(planner.plan(3, 0, 5.5)).toBeCloseTo(8.5, 6);
  });
});

describe("Faces sharing a blink planner", () => {
  it("blink together, each gap within 2.2 to 5.5 s, even when one face starts later", () => {
    const planner = new BlinkPlanner(seeded(7));
    const [firstStarts, secondStarts] = blinkStarts(
      [
        { animator: new FaceAnimator(seeded(1), planner), from: 0 },
        { animator: new FaceAnimator(seeded(2), planner), from: 1 },
      ],
      60,
    );
    for (const starts of [firstStarts, secondStarts]) {
      expect(starts.length).toBeGreaterThan(8);
      for (let i = 1; i < starts.length; i += 1) {
        expect(starts[i] - starts[i - 1]).toBeGreaterThanOrEqual(2.2 - FRAME);
        expect(starts[i] - starts[i - 1]).toBeLessThanOrEqual(5.5 + FRAME);
      }
    }
    const together = secondStarts.filter((start) => firstStarts.includes(start));
    expect(together.length).toBeGreaterThanOrEqual(secondStarts.length - 2);
  });
});
