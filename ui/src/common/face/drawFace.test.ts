import { describe, expect, it } from "vitest";
import { canvasPixelSize, drawFace, drawnTolerance, eyeColors, faceLayout, toleranceAtPixelRatio } from "./drawFace";
import { EXACT_POSE } from "./faceModel";
import { staticPose } from "./staticPose";

describe("eyeColors", () => {
  it.each([
    [{ isLight: true, color: "white" }, "rgba(0,0,0,0.86)", "#ffffff"],
    [{ isLight: true, color: "white", tintOverride: "#123456" }, "#123456", "#000000"],
    [{ isLight: true, color: "mint" }, "#73f2c7", "#000000"],
    [{ isLight: false, color: "white", inkOverride: "#222222" }, "#ffffff", "#222222"],
    [{ isLight: false, color: "amber" }, "#ffc252", "#000000"],
  ] as const)("%j draws %s eyes with %s pupils", (options, eye, pupil) => {
    expect(eyeColors({ avatar: "classic", mood: "happy", ...options })).toEqual({ eyeColor: eye, pupilColor: pupil });
  });
});

describe("canvasPixelSize", () => {
  it.each([
    [24, 16, 4, { scale: 3, width: 72, height: 48 }],
    [24, 16, undefined, { scale: 1, width: 24, height: 16 }],
    [10.3, 0.1, 2, { scale: 2, width: 21, height: 1 }],
  ])("%s x %s at ratio %s", (width, height, ratio, expected) => {
    expect(canvasPixelSize(width, height, ratio)).toEqual(expected);
  });
});

describe("faceLayout", () => {
  it("sizes the eyes from the smaller side and drifts glow faces further", () => {
    const pose = staticPose({ phase: "thinking" }, { x: 0, y: 0 }, "calm");
    const classic = faceLayout(pose, 100, 60, "classic");
    const glow = faceLayout(pose, 100, 60, "glow");
    expect(classic.eyeWidth).toBeCloseTo(19.8, 9);
    expect(classic.eyeHeight).toBeCloseTo(19.8 * 1.38, 9);
    expect(classic.x).toBeCloseTo(50 + 0.62 * 19.8 * 0.22, 9);
    expect(glow.x - 50).toBeGreaterThan(classic.x - 50);
    expect(glow.y).toBeCloseTo(30 - 0.62 * 19.8 * 0.42 * 0.75, 9);
  });
});

describe("drawnTolerance", () => {
  // A change of one tolerance moves the face's centre or an eye's height by the step in device
  // pixels (an eighth unless told), whatever the size and the pixel ratio.
  it.each([
    [32, 28, 1, undefined, 1 / 8],
    [32, 28, 2, undefined, 1 / 8],
    [120, 90, 3, undefined, 1 / 8],
    [32, 28, 1, 1 / 2, 1 / 2],
    [32, 28, 2, 1 / 2, 1 / 2],
  ])("%s x %s at scale %s, step %s", (width, height, scale, step, moved) => {
    const tolerance = drawnTolerance(width, height, scale, step);
    const still = staticPose({ phase: "idle", awake: true }, { x: 0, y: 0 }, "calm");
    const shifted = { ...still, offset: { x: 0, y: tolerance.offset } };
    const shift = faceLayout(shifted, width, height, "classic").y - faceLayout(still, width, height, "classic").y;
    expect(shift * scale).toBeCloseTo(moved, 9);
    expect(faceLayout(still, width, height, "classic").eyeHeight * tolerance.eye * scale).toBeCloseTo(moved, 9);
  });

  it("never tells less than the exact comparison, and falls back to it for an empty canvas", () => {
    expect(drawnTolerance(0, 28, 1)).toEqual(EXACT_POSE);
    const huge = drawnTolerance(4000, 4000, 3);
    expect(huge.offset).toBeGreaterThanOrEqual(EXACT_POSE.offset);
    expect(huge.eye).toBeGreaterThanOrEqual(EXACT_POSE.eye);
  });
});

describe("toleranceAtPixelRatio", () => {
  it("tells drawnTolerance at the ratio of the moment, and keeps it while the ratio holds", () => {
    let ratio: number | undefined = 1;
    const tolerance = toleranceAtPixelRatio(32, 28, () => ratio, 1 / 2);
    const atOne = tolerance();
    expect(atOne).toEqual(drawnTolerance(32, 28, 1, 1 / 2));
    expect(tolerance()).toBe(atOne);
    ratio = 2;
    expect(tolerance()).toEqual(drawnTolerance(32, 28, 2, 1 / 2));
    ratio = undefined;
    expect(tolerance()).toEqual(drawnTolerance(32, 28, 1, 1 / 2));
    ratio = 5;
    expect(tolerance()).toEqual(drawnTolerance(32, 28, 3, 1 / 2));
  });

  it("takes drawnTolerance's finest step unless told", () => {
    expect(toleranceAtPixelRatio(120, 90, () => 2)()).toEqual(drawnTolerance(120, 90, 2));
  });
});

// A 2D context that records the fonts set and the letters filled with their scale, and takes
// every other call as a no-op.
function recordingContext() {
  const fonts: string[] = [];
  const letters: { text: string; scale: number }[] = [];
  let scale = 1;
  const calls: Record<string, unknown> = {
    save: () => undefined,
    restore: () => (scale = 1),
    scale: (x: number) => (scale *= x),
    fillText: (text: string) => letters.push({ text, scale }),
  };
  const ctx = new Proxy({} as Record<string, unknown>, {
    get: (target, key: string) => calls[key] ?? target[key] ?? (() => undefined),
    set: (target, key: string, value) => {
      if (key === "font") fonts.push(value);
      target[key] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, fonts, letters };
}

describe("drawFace snore letters", () => {
  it("keep one font size over time and grow by scaling", () => {
    const { ctx, fonts, letters } = recordingContext();
    const snoring = { ...staticPose({ phase: "idle" }, { x: 0, y: 0 }, "calm"), snore: 1 };
    const look = { avatar: "classic", color: "white", mood: "calm", isLight: false } as const;
    for (const t of [0.1, 0.7, 1.3, 2.05]) drawFace(ctx, snoring, 32, 28, t, look);
    expect(new Set(fonts).size).toBe(1);
    expect(fonts[0]).toContain(`${faceLayout(snoring, 32, 28, "classic").eyeWidth}px`);
    expect(letters.map((l) => l.text)).toEqual(Array(8).fill("z"));
    const scales = letters.map((l) => l.scale);
    expect(Math.min(...scales)).toBeGreaterThanOrEqual(0.6);
    expect(Math.max(...scales)).toBeLessThanOrEqual(1);
    expect(new Set(scales.map((s) => s.toFixed(3))).size).toBeGreaterThan(4);
  });
});
