import { describe, expect, it } from "vitest";
import { glideRoute, routeLength } from "./glideRoute";
import { flyingBody, stepBody, type FlyingBody } from "./flight";
import { computeLayout } from "./layout";
import { DEFAULT_APP_STATE } from "./islandState";
import { dockedFrame, frameKey, hoopGeometry, nearestEdgePlacement, normalisePlacement, orbFrame, type DisplayArea } from "./placement";
import { ShakeTracker } from "./shakeTracker";
import { setTuckTarget, SHOWN_TUCK, stepTuck, tuckRendering } from "./tuck";

const display = (id: string, x: number, y = 0, width = 1000, height = 800): DisplayArea => ({
  id, frame: { x, y, width, height }, work: { x, y, width, height: height - 40 }, scale: 1, primary: id === "a",
});
const a = display("a", 0);
const b = display("b", 1000);

describe("placement", () => {
  it.each([
    [{ edge: "bottom", fraction: 0.3, screenID: "a" }, { edge: "left", fraction: 0.92, screenID: "a" }],
    [{ edge: "bottom", fraction: 0.7, screenID: "a" }, { edge: "right", fraction: 0.92, screenID: "a" }],
    [{ edge: "notch", fraction: 0.2, screenID: "a" }, { edge: "top", fraction: 0.5, screenID: "a" }],
    [{ edge: "left", fraction: 0, screenID: "a" }, { edge: "left", fraction: 0.08, screenID: "a" }],
    [{ edge: "right", fraction: Number.NaN }, { edge: "right", fraction: 0.5, screenID: "primary" }],
    ["junk", { edge: "top", fraction: 0.5, screenID: "primary" }],
  ])("normalises %j", (raw, expected) => {
    expect(normalisePlacement(raw)).toEqual(expected);
  });

  it("docks the compact island at the fraction along the work area, touching the true edge", () => {
    const layout = computeLayout(DEFAULT_APP_STATE, {
      isHovered: false, isComposing: false, isOrb: false, edge: "left", fraction: 0.5, activeComposePrompt: null,
      measuredComposerHeight: null, briefErrorFlag: false, pickerOpen: false, work: a.work, textWidth: (text) => text.length * 6,
    });
    expect(dockedFrame(layout, { edge: "left", fraction: 0.5, screenID: "b" }, b, "docked")).toEqual({
      screenID: "b", edge: "left", x: 1000, y: 380 - 39, width: 54, height: 78, mode: "docked",
    });
    const top = { ...layout, panelWidth: 180, panelHeight: 120 };
    expect(dockedFrame(top, { edge: "top", fraction: 0.08, screenID: "a" }, a, "tuck")).toMatchObject({ x: 4, y: 0 });
    expect(frameKey(dockedFrame(top, { edge: "top", fraction: 0.5, screenID: "a" }, a, "docked"))).toBe("a|top|410|0|180|120|docked");
  });

  it.each([
    [{ x: 500, y: 10 }, { edge: "top", fraction: 0.5 }],
    [{ x: 20, y: 400 }, { edge: "left", fraction: 400 / 760 }],
    [{ x: 990, y: 600 }, { edge: "right", fraction: 600 / 760 }],
    [{ x: 400, y: 755 }, { edge: "left", fraction: 0.92 }],
  ])("the nearest edge of %j", (p, expected) => {
    expect(nearestEdgePlacement(a, p)).toMatchObject(expected);
  });

  it("centres the orb's window on it, or covers the nearest display", () => {
    expect(orbFrame([a, b], { x: 1200, y: 300 }, "window", "drag")).toEqual({ screenID: "b", edge: null, x: 1166, y: 266, width: 68, height: 68, mode: "drag" });
    expect(orbFrame([a, b], { x: 100, y: 300 }, "monitor", "flight")).toMatchObject({ screenID: "a", x: 0, width: 1000 });
  });
});

function fly(body: FlyingBody, displays: DisplayArea[], limit = 2000) {
  for (let i = 0; i < limit; i++) {
    const step = stepBody(body, 1 / 60, displays, null);
    if (step.landing) return step.landing;
  }
  return null;
}

describe("flight", () => {
  it.each([
    ["a slow fall lands on the floor by the half", { x: 300, y: 700 }, { x: 0, y: 100 }, { edge: "left", screenID: "a" }],
    ["a slow fall right of the middle lands right", { x: 700, y: 700 }, { x: 0, y: 100 }, { edge: "right", screenID: "a" }],
    ["a slow push lands on that side", { x: 60, y: 300 }, { x: -500, y: -100 }, { edge: "left", screenID: "a" }],
    ["a throw past a continued edge flies on", { x: 900, y: 300 }, { x: 1800, y: -300 }, { screenID: "b" }],
  ])("%s", (_name, p, v, expected) => {
    expect(fly(flyingBody(p, v), [a, b])).toMatchObject(expected);
  });

  it("ends the flight at the eighth bounce at the latest", () => {
    const body = flyingBody({ x: 500, y: 300 }, { x: 2800, y: 0 });
    const landing = fly(body, [a]);
    expect(landing).not.toBeNull();
    expect(body.bounces).toBeLessThanOrEqual(8);
  });

  it("scores through the rim once", () => {
    const hoop = hoopGeometry(a, "right");
    const centre = (hoop.front + hoop.back) / 2;
    const body = flyingBody({ x: centre, y: hoop.rim - 60 }, { x: 0, y: 300 });
    let scored = 0;
    for (let i = 0; i < 30; i++) if (stepBody(body, 1 / 60, [a], hoop).scored) scored++;
    expect(scored).toBe(1);
  });
});

describe("shake tracker", () => {
  it("reports a shake after three reversals, at most once a second", () => {
    const tracker = new ShakeTracker();
    tracker.reset({ x: 0, y: 0 }, 0);
    const shakes: number[] = [];
    for (let i = 1; i <= 40; i++) {
      const t = i * 0.05;
      if (tracker.record({ x: i % 2 === 0 ? 0 : 60, y: 0 }, t)) shakes.push(t);
    }
    expect(shakes.length).toBeGreaterThanOrEqual(1);
    for (let i = 1; i < shakes.length; i++) expect(shakes[i] - shakes[i - 1]).toBeGreaterThanOrEqual(1);
  });

  it("gives the release velocity, zero when the last sample is stale, at most 2800 px/s", () => {
    const tracker = new ShakeTracker();
    tracker.reset({ x: 0, y: 0 }, 0);
    for (let i = 1; i <= 5; i++) tracker.record({ x: i * 10, y: 0 }, i * 0.01);
    expect(tracker.releaseVelocity(0.05).x).toBeCloseTo(1000, 0);
    expect(tracker.releaseVelocity(0.2)).toEqual({ x: 0, y: 0 });
    const fast = new ShakeTracker();
    fast.reset({ x: 0, y: 0 }, 0);
    fast.record({ x: 500, y: 0 }, 0.01);
    expect(fast.releaseVelocity(0.01).x).toBeCloseTo(2800, 5);
  });
});

describe("tuck", () => {
  it("hides with a push out first, settles at 1, and comes back to 0", () => {
    let tuck = setTuckTarget(SHOWN_TUCK, true);
    expect(tuck.velocity).toBe(-3.8);
    for (let i = 0; i < 200 && !tuck.settled; i++) tuck = stepTuck(tuck, 1 / 60);
    expect(tuck).toMatchObject({ value: 1, settled: true });
    tuck = setTuckTarget(tuck, false);
    expect(tuck.velocity).toBe(-4.6);
    let lowest = 1;
    for (let i = 0; i < 600 && !tuck.settled; i++) {
      tuck = stepTuck(tuck, 1 / 60);
      lowest = Math.min(lowest, tuck.value);
    }
    expect(tuck).toMatchObject({ value: 0, settled: true });
    expect(lowest).toBeGreaterThanOrEqual(-0.32);
  });

  it.each([
    [0, "top", null],
    [1, "top", { transform: "translate(0px, -39px) scale(0.8, 1.1)", contentOpacity: 0, transformOrigin: "center top" }],
    [-0.2, "left", { width: 36 + Math.min(16, 0.2 * 36 * 0.85), transformOrigin: "left center" }],
  ])("renders tuck value %s on %s", (v, edge, expected) => {
    const rendering = tuckRendering(v as number, edge as "top" | "left", 36, 36);
    if (expected === null) expect(rendering).toBeNull();
    else expect(rendering).toMatchObject(expected);
  });
});

describe("glide route", () => {
  it("walks the border of the first display, crosses where the displays touch, and ends at the end", () => {
    const route = glideRoute([a, b], a, b, { x: 500, y: 0 }, { x: 1500, y: 0 }, "top");
    expect(route[0]).toEqual({ x: 500, y: 0 });
    expect(route[1]).toEqual({ x: 500, y: 22 });
    expect(route).toContainEqual({ x: 978, y: 22 });
    expect(route).toContainEqual({ x: 1022, y: 22 });
    expect(route[route.length - 1]).toEqual({ x: 1500, y: 0 });
    expect(routeLength(route)).toBeCloseTo(22 + 478 + 44 + 478 + 22, 6);
  });

  it("runs straight without a chain of touching displays", () => {
    const far = display("far", 3000);
    expect(glideRoute([a, far], a, far, { x: 1, y: 2 }, { x: 3, y: 4 }, "top")).toEqual([{ x: 1, y: 2 }, { x: 3, y: 4 }]);
  });
});
