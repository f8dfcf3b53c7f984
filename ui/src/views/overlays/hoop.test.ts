import { describe, expect, it } from "vitest";
import { basketTime, flashLevel, netGeometry, readHoopState, roundedRectPath, stageLayout, type HoopWireState } from "./hoopDraw";
import { shakeOffset, springStep } from "./hoopMotion";

const state: HoopWireState = {
  visible: true,
  edge: "right",
  panel: { x: 1000, y: 200, width: 124, height: 236 },
  board: { x: 1100, y: 260, width: 20, height: 100 },
  rim: 300,
  front: 1040,
  back: 1095,
  face: 1100,
  streak: 0,
  swishTick: 0,
  missTick: 0,
  reduceMotion: false,
};

describe("springStep", () => {
  it("caps a long frame at 1/30 s in two sub-steps", () => {
    const long = springStep({ value: 0, velocity: 0 }, 100, { duration: 0.5, bounce: 0 }, 0.1);
    const omega = (2 * Math.PI) / 0.5;
    let manual = { value: 0, velocity: 0 };
    for (let i = 0; i < 2; i += 1) {
      const acceleration = (100 - manual.value) * omega * omega - manual.velocity * 2 * omega;
      const velocity = manual.velocity + acceleration / 60;
      manual = { value: manual.value + velocity / 60, velocity };
    }
    expect(long.state.value).toBeCloseTo(manual.value);
    expect(springStep({ value: 0, velocity: 0 }, 100, { duration: 0.5, bounce: 0 }, 1 / 30)).toEqual(long);
    expect(long.settled).toBe(false);
  });

  it("snaps to the target when near and slow", () => {
    expect(springStep({ value: 99.9, velocity: 1 }, 100, { duration: 0.4, bounce: 0.2 }, 0.001)).toEqual({
      state: { value: 100, velocity: 0 },
      settled: true,
    });
  });
});

describe("shakeOffset", () => {
  it.each([
    [0, 0],
    [1, 0],
    [-0.2, 0],
    [0.5, 1.125],
  ])("at %f is %f", (progress, offset) => {
    expect(shakeOffset(progress, 4.5, 2.5)).toBeCloseTo(offset);
  });
  it("defaults to 6 px over 3 cycles", () => {
    expect(shakeOffset(1 / 12)).toBeCloseTo(6 * (11 / 12) ** 2);
  });
});

describe("stage layout", () => {
  it.each([
    ["right", true, false, 0, 1, "transform 420ms"],
    ["right", false, false, 132, 0, "transform 320ms"],
    ["left", false, false, -132, 0, "transform 320ms"],
    ["left", false, true, -132, 0, "opacity 160ms ease-out"],
  ] as const)("%s visible=%s reduce=%s", (edge, visible, reduceMotion, shift, opacity, transition) => {
    const layout = stageLayout({ ...state, edge, visible, reduceMotion });
    expect(layout.shift).toBe(shift);
    expect(layout.opacity).toBe(opacity);
    expect(layout.transition.startsWith(transition)).toBe(true);
  });

  it("keeps the badge inside the panel and above the board", () => {
    const layout = stageLayout(state);
    expect(layout.rimCentre).toBe(67.5);
    expect(layout.badge).toEqual({ x: 67.5, y: 38 });
    expect(layout.plusOne).toEqual({ x: 67.5, y: 10 });
    expect(stageLayout({ ...state, front: 1000, back: 1010 }).badge.x).toBe(34);
  });
});

describe("net and basket", () => {
  it("hangs still without a basket and sways towards the edge during one", () => {
    const still = netGeometry(40, 95, 100, true, null);
    expect(still.topWidth).toBe(43);
    expect(still.bottomWidth).toBeCloseTo(0.58 * 43);
    expect(still.bottomY).toBe(156);
    expect(still.controlY).toBeCloseTo(100 + 0.55 * 56);
    expect(still.sway).toBe(0);
    const right = netGeometry(40, 95, 100, true, 0.05);
    const left = netGeometry(40, 95, 100, false, 0.05);
    expect(right.sway).toBeGreaterThan(0);
    expect(left.sway).toBeCloseTo(-right.sway);
  });

  it("animates 0.85 s, flashes 0.45 s and not at all with reduced motion", () => {
    expect(basketTime(10.5, 10, false)).toBeCloseTo(0.5);
    expect(basketTime(10.9, 10, false)).toBeNull();
    expect(basketTime(10.1, 10, true)).toBeNull();
    expect(basketTime(5, -Infinity, false)).toBeNull();
    expect(flashLevel(0)).toBe(1);
    expect(flashLevel(0.45)).toBe(0);
    expect(flashLevel(null)).toBe(0);
  });
});

describe("reading and paths", () => {
  it("takes only whole hoop states", () => {
    expect(readHoopState(state)).toEqual(state);
    expect(readHoopState({ ...state, edge: "top" })).toBeNull();
    expect(readHoopState({ ...state, panel: null })).toBeNull();
    expect(readHoopState({ ...state, rim: null })).toBeNull();
    expect(readHoopState("x")).toBeNull();
  });

  it("rounds corners by at most half the shorter side, clockwise from the top edge", () => {
    const calls: string[] = [];
    const ctx = {
      beginPath: () => calls.push("begin"),
      moveTo: (x: number, y: number) => calls.push(`M${x},${y}`),
      lineTo: (x: number, y: number) => calls.push(`L${x},${y}`),
      quadraticCurveTo: (cx: number, cy: number, x: number, y: number) => calls.push(`Q${cx},${cy},${x},${y}`),
      closePath: () => calls.push("close"),
    };
    roundedRectPath(ctx, 0, 0, 10, 4, 5);
    expect(calls.slice(0, 4)).toEqual(["begin", "M2,0", "L8,0", "Q10,0,10,2"]);
    expect(calls.at(-1)).toBe("close");
  });
});
