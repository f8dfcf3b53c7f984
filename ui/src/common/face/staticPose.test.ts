import { describe, expect, it } from "vitest";
import { staticPose } from "./staticPose";
import { pointerGaze } from "./pointerGaze";
import type { FaceInputs } from "./faceModel";

const pointer = { x: 0.3, y: 0.2 };

describe("staticPose", () => {
  it.each<[string, FaceInputs, { x: number; y: number }, number, string]>([
    ["asleep idle", { phase: "idle" }, pointer, 0, "open"],
    ["awake idle", { phase: "idle", awake: true }, pointer, 1, "open"],
    ["connecting", { phase: "connecting" }, { x: 0.45, y: -0.15 }, 1, "open"],
    ["muted listening", { phase: "listening", micClosed: true, micLevel: 1 }, pointer, 0.78, "open"],
    ["loud listening", { phase: "listening", micLevel: 3 }, pointer, 1.28, "open"],
    ["thinking", { phase: "thinking" }, { x: 0.62, y: -0.62 }, 0.86, "open"],
    ["searching", { phase: "searching" }, { x: 0.55, y: -0.05 }, 0.78, "open"],
    ["silent speaking", { phase: "speaking" }, pointer, 0.9, "open"],
    ["speaking", { phase: "speaking", outLevel: 0.5 }, pointer, 0.84, "open"],
    ["acting", { phase: "acting" }, pointer, 0.84, "open"],
    ["error", { phase: "error" }, pointer, 1, "cross"],
    ["cheer", { phase: "idle", cheer: true }, { x: 0, y: 0 }, 1, "happy"],
    ["travel", { phase: "thinking", travel: { x: -1, y: 1 } }, { x: -1, y: 1 }, 1.15, "open"],
  ])("%s", (_name, inputs, look, open, shape) => {
    const pose = staticPose(inputs, pointer, "calm");
    expect(pose.left.look).toEqual(look);
    expect(pose.left.open).toBeCloseTo(open, 9);
    expect(pose.left.shape).toBe(shape);
    expect(pose.right).toEqual(pose.left);
    expect(pose.snore).toBe(0);
    expect(pose.offset.x).toBe(0);
  });

  it.each([
    ["happy", 1.06],
    ["playful", 1.16],
    ["sassy", 0.86],
  ] as const)("adds the %s mood's boost to an open eye", (mood, open) => {
    expect(staticPose({ phase: "acting", awake: true, travel: undefined }, pointer, mood).left.open).toBeCloseTo(open - 0.16, 9);
    expect(staticPose({ phase: "idle", awake: true }, pointer, mood).left.open).toBeCloseTo(open, 9);
  });

  it("gives no boost to searching, crossed or sleeping eyes", () => {
    expect(staticPose({ phase: "searching" }, pointer, "playful").left.open).toBe(0.78);
    expect(staticPose({ phase: "error" }, pointer, "playful").left.open).toBe(1);
    expect(staticPose({ phase: "idle" }, pointer, "playful").left.open).toBe(0);
  });

  it("lifts and stretches a speaking face by its voice level", () => {
    const pose = staticPose({ phase: "speaking", outLevel: 1 }, pointer, "calm");
    expect(pose.offset.y).toBeCloseTo(-1.8, 9);
    expect(pose.stretch).toBeCloseTo(1.1, 9);
  });
});

describe("pointerGaze", () => {
  const centre = { x: 100, y: 100 };
  it.each([
    [null, 0, 0],
    [{ x: 190, y: 100 }, 0.5, 0],
    [{ x: 500, y: 100 }, 1, 0],
    [{ x: 100, y: -300 }, 0, -1],
    [{ x: 100.5, y: 100 }, 0.5 / 180, 0],
  ])("pointer at %j gives (%s, %s)", (point, x, y) => {
    const gaze = pointerGaze(centre, point);
    expect(gaze.x).toBeCloseTo(x, 9);
    expect(gaze.y).toBeCloseTo(y, 9);
  });
});
