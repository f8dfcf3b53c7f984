import { describe, expect, it } from "vitest";
import { FaceAnimator } from "./faceAnimator";
import { LevelSmoother } from "./levelSmoother";
import { moodTable, samePose, type EyeShape, type FaceInputs, type Pose } from "./faceModel";
import type { FaceMood } from "../appearance";

const FRAME = 1 / 60;
const ahead = { x: 0, y: 0 };

// Runs frames from `from` to `to` seconds and returns the last pose.
function run(animator: FaceAnimator, from: number, to: number, inputs: FaceInputs, mood: FaceMood = "happy"): Pose {
  let pose = animator.pose(from, inputs, ahead, mood);
  for (let t = from + FRAME; t <= to; t += FRAME) pose = animator.pose(t, inputs, ahead, mood);
  return pose;
}

// A random source that always gives the same share, so blinks and gaps are predictable.
const fixedRandom = (share: number) => () => share;

describe("FaceAnimator dozing", () => {
  it("closes an idle face's eyes within about a second", () => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    const pose = run(animator, 0, 1, { phase: "idle", startAwake: true });
    expect(pose.left.open).toBeLessThan(0.1);
    expect(pose.right.open).toBeLessThan(0.1);
  });

  it("starts one of its mood's tricks about 3 s after falling asleep", () => {
    const animator = new FaceAnimator(fixedRandom(0.99));
    run(animator, 0, 2.9, { phase: "idle" }, "playful");
    expect(animator.trick).toBeNull();
    run(animator, 2.9 + FRAME, 3.1, { phase: "idle" }, "playful");
    expect(animator.trick).toBe(moodTable.playful.tricks.at(-1));
  });

  it("waits the calm mood's 16 to 30 s between tricks", () => {
    for (const share of [0, 1]) {
      const animator = new FaceAnimator(fixedRandom(share));
      run(animator, 0, 3.1, { phase: "idle" }, "calm");
      const trick = animator.trick!;
      const trickStart = animator.trickStart;
      const end = run(animator, 3.1 + FRAME, 12, { phase: "idle" }, "calm");
      expect(trick).not.toBeNull();
      expect(animator.trick).toBeNull();
      expect(end.snore).toBe(0);
      expect(animator.nextTrick - trickStart).toBeGreaterThanOrEqual(16);
      expect(animator.nextTrick - trickStart).toBeLessThanOrEqual(30 + 4.1);
    }
  });

  it("floats the z letters only during a snore", () => {
    const animator = new FaceAnimator(fixedRandom(0.99));
    const pose = run(animator, 0, 4.5, { phase: "idle" }, "calm");
    expect(animator.trick).toBe("dream");
    expect(pose.snore).toBe(0);
    const snoring = new FaceAnimator(fixedRandom(0.6));
    const mid = run(snoring, 0, 5, { phase: "idle" }, "calm");
    expect(snoring.trick).toBe("snore");
    expect(mid.snore).toBeGreaterThan(0.9);
  });
});

describe("FaceAnimator drift", () => {
  // A calm face: its first trick runs from 3 s, the next comes 16 s after it with random 0.
  const settledAt = (seconds: number) => {
    const animator = new FaceAnimator(fixedRandom(0));
    run(animator, 0, seconds, { phase: "idle" }, "calm");
    return animator;
  };

  it("tells how a settled sleeping face breathes until its next trick, and the animator agrees", () => {
    const animator = settledAt(8);
    const drift = animator.drift!;
    expect(drift).not.toBeNull();
    expect(drift.until).toBe(animator.nextTrick);
    for (const at of [8.3, 9.71, 13.05, drift.until - 0.01]) {
      const foretold = drift.pose(at);
      expect(foretold.offset.y).toBeCloseTo(0.6 * Math.sin(1.3 * at), 9);
      expect(samePose(foretold, animator.pose(at, { phase: "idle" }, ahead, "calm"))).toBe(true);
    }
  });

  it("foretells the breath in one pose changed at each moment, apart from the pose it was told from", () => {
    const animator = settledAt(8);
    const told = animator.pose(8 + FRAME, { phase: "idle" }, ahead, "calm");
    const before = structuredClone(told);
    const drift = animator.drift!;
    const first = drift.pose(9.71);
    expect(drift.pose(13.05)).toBe(first);
    expect(first.offset.y).toBeCloseTo(0.6 * Math.sin(1.3 * 13.05), 9);
    expect(first).not.toBe(told);
    expect(told).toEqual(before);
  });

  it.each([
    ["while its eyes are still closing", 0.5, { phase: "idle", startAwake: true }],
    ["during a trick", 3.5, { phase: "idle" }],
    ["while it is awake", 8, { phase: "idle", awake: true, startAwake: true }],
    ["while it is dragged", 8, { phase: "idle", dragging: true }],
  ] as const)("tells no drift %s", (_, seconds, inputs) => {
    const animator = new FaceAnimator(fixedRandom(0));
    run(animator, 0, seconds, inputs, "calm");
    expect(animator.drift).toBeNull();
  });

  it("tells no drift once the trick that the drift ends at has started", () => {
    const animator = settledAt(8);
    const trickAt = animator.drift!.until;
    run(animator, 8 + FRAME, trickAt + 0.1, { phase: "idle" }, "calm");
    expect(animator.trick).not.toBeNull();
    expect(animator.drift).toBeNull();
  });
});

describe("FaceAnimator waking", () => {
  it("bounces for 0.55 s when an asleep face starts listening and drops its trick", () => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    run(animator, 0, 4, { phase: "idle" });
    expect(animator.trick).not.toBeNull();
    const listening: FaceInputs = { phase: "listening", micLevel: 0 };
    animator.pose(4 + 0.275, listening, ahead, "calm");
    expect(animator.trick).toBeNull();
    expect(animator.wakeStart).toBeCloseTo(4.275, 6);
    run(animator, 4.275 + FRAME, 4.5, listening, "calm");
    const mid = animator.pose(4.275 + 0.275, listening, ahead, "calm");
    expect(mid.offset.y).toBeCloseTo(-1.4, 1);
    expect(mid.left.pupil).toBeCloseTo(0.75, 2);
    const after = run(animator, 4.275 + 0.6, 5, listening, "calm");
    expect(after.offset.y).toBe(0);
  });

  it("does not bounce a face that starts awake", () => {
    const animator = new FaceAnimator(fixedRandom(1));
    const first = animator.pose(1, { phase: "listening", startAwake: true }, ahead, "calm");
    expect(first.offset.y).toBe(0);
    expect(first.left.open).toBeCloseTo(1, 5);
  });
});

describe("FaceAnimator targets", () => {
  it.each([0, 0.5, 1])("holds muted listening at 0.78 plus the mood's boost at mic level %s", (micLevel) => {
    const animator = new FaceAnimator(fixedRandom(1));
    const pose = run(animator, 0, 2, { phase: "listening", micClosed: true, micLevel, startAwake: true }, "playful");
    expect(pose.left.open).toBeCloseTo(0.78 + 0.16, 3);
  });

  it("looks up and to the side while thinking", () => {
    const animator = new FaceAnimator(fixedRandom(1));
    const pose = run(animator, 0, 2, { phase: "thinking", startAwake: true }, "calm");
    expect(pose.left.look.x).toBeGreaterThan(0.4);
    expect(pose.left.look.y).toBeLessThan(-0.4);
    expect(pose.left.open).toBeCloseTo(0.86, 2);
  });

  it("lets travel win over dragging and the phase", () => {
    const animator = new FaceAnimator(fixedRandom(1));
    const travel = { x: -1, y: 0.5 };
    const pose = run(animator, 0, 2, { phase: "thinking", dragging: true, travel, startAwake: true }, "calm");
    expect(pose.left.look.x).toBeCloseTo(-1, 3);
    expect(pose.left.look.y).toBeCloseTo(0.5, 3);
    expect(pose.left.pupil).toBe(0.8);
    expect(pose.left.open).toBeCloseTo(1.15, 3);
  });

  it("blinks: both eyes shut halfway through a blink", () => {
    const animator = new FaceAnimator(fixedRandom(0));
    run(animator, 0, 2.79, { phase: "acting", startAwake: true }, "calm");
    const blinkStart = run(animator, 2.8, 2.8, { phase: "acting" }, "calm");
    const shut = animator.pose(2.88, { phase: "acting" }, ahead, "calm");
    expect(blinkStart.left.open).toBeCloseTo(0.84, 2);
    expect(shut.left.open).toBeLessThan(0.01);
    expect(shut.right.open).toBeLessThan(0.01);
  });

  it("shows crosses for an error and happy eyes for a cheer", () => {
    const animator = new FaceAnimator(fixedRandom(1));
    expect(animator.pose(0, { phase: "error" }, ahead, "happy").left.shape).toBe("cross");
    expect(animator.pose(0.1, { phase: "error", cheer: true }, ahead, "happy").right.shape).toBe("happy");
  });
});

describe("LevelSmoother", () => {
  it("rises faster than it falls and clamps its target", () => {
    const rising = new LevelSmoother();
    rising.step(5, 0);
    const up = rising.step(5, 0.05);
    const falling = new LevelSmoother();
    falling.current = 1;
    falling.step(-2, 0);
    const down = 1 - falling.step(-2, 0.05);
    expect(up).toBeLessThanOrEqual(1);
    expect(up).toBeGreaterThan(down);
    expect(rising.step(1, 10)).toBeLessThanOrEqual(1);
  });

  it("uses a sixtieth of a second on the first call and caps later steps at 0.1 s", () => {
    const first = new LevelSmoother();
    expect(first.step(1, 100)).toBeCloseTo(1 - Math.exp(-22 / 60), 9);
    const capped = new LevelSmoother();
    capped.step(0, 0);
    expect(capped.step(1, 50)).toBeCloseTo(1 - Math.exp(-2.2), 9);
  });
});

describe("FaceAnimator holding still", () => {
  const awake: FaceInputs = { phase: "idle", awake: true, micLevel: 0, outLevel: 0 };

  it("holds an idle face still until its next blink, and the pose then does not change", () => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    run(animator, 0, 0.5, awake);
    expect(animator.stillUntil).toBeNull();
    const settled = run(animator, 0.5 + FRAME, 2, awake);
    expect(animator.stillUntil).toBeCloseTo(animator.nextBlink, 9);
    const later = animator.pose(animator.nextBlink - 0.01, awake, ahead, "happy");
    expect(samePose(later, settled)).toBe(true);
  });

  it("moves again for a whole blink when the still time is over", () => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    run(animator, 0, 2, awake);
    const blinkAt = animator.nextBlink;
    const closing = run(animator, blinkAt, blinkAt + 0.08, awake);
    expect(closing.left.open).toBeLessThan(0.1);
    expect(animator.stillUntil).toBeNull();
    run(animator, blinkAt + 0.08 + FRAME, blinkAt + 0.3, awake);
    expect(animator.stillUntil).toBeGreaterThan(blinkAt + 2);
  });

  it.each<[string, FaceInputs]>([
    ["thinking", { phase: "thinking", awake: true }],
    ["dozing", { phase: "idle" }],
    ["searching", { phase: "searching", awake: true }],
    ["speaking with bounce", { phase: "speaking", awake: true, speechBounce: true }],
    ["cheering", { phase: "idle", awake: true, cheer: true }],
  ])("never holds still while %s", (_what, inputs) => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    for (let t = 0; t < 3; t += FRAME) {
      animator.pose(t, inputs, ahead, "happy");
      expect(animator.stillUntil).toBeNull();
    }
  });

  it("holds a crossed-out error face still for good", () => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    run(animator, 0, 2, { phase: "error", awake: true });
    expect(animator.stillUntil).toBe(Infinity);
  });
});

describe("samePose", () => {
  it("tells apart poses that draw differently, and never calls a snoring pose the same", () => {
    const animator = new FaceAnimator(fixedRandom(0.5));
    const pose = run(animator, 0, 2, { phase: "idle", awake: true });
    const copy = structuredClone(pose);
    expect(samePose(pose, copy)).toBe(true);
    expect(samePose(pose, { ...copy, left: { ...copy.left, open: copy.left.open - 0.01 } })).toBe(false);
    expect(samePose(pose, { ...copy, right: { ...copy.right, shape: "cross" } })).toBe(false);
    expect(samePose({ ...pose, snore: 0.5 }, { ...copy, snore: 0.5 })).toBe(false);
  });

  it("takes eyes drawn as one line alike whatever their openness, but not once they open or look away", () => {
    const eye = (shape: EyeShape, open: number, x = 0, pupil = 1): Pose => {
      const one = { open, look: { x, y: 0 }, shape, pupil };
      return { left: one, right: { ...one, look: { x, y: 0 } }, offset: { x: 0, y: 0 }, stretch: 1, snore: 0 };
    };
    const cases: [string, Pose, Pose, boolean][] = [
      ["closed mid-blink", eye("open", 0.03), eye("open", 0.1, 0, 0.7), true],
      ["closed below zero", eye("open", -0.2), eye("open", 0.15), true],
      ["closed against barely open", eye("open", 0.15), eye("open", 0.17), false],
      ["closed looking elsewhere", eye("open", 0.05), eye("open", 0.05, 0.3), false],
      ["happy eyes of any openness", eye("happy", 0.2), eye("happy", 1.1), true],
      ["happy against closed", eye("happy", 0.05), eye("open", 0.05), false],
    ];
    for (const [name, a, b, alike] of cases) expect(samePose(a, b), name).toBe(alike);
  });
});
