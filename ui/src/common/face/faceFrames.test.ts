import { describe, expect, it } from "vitest";
import { FaceAnimator } from "./faceAnimator";
import { FaceFrames, type FrameHost } from "./faceFrames";
import { drawnTolerance } from "./drawFace";
import { CLOSED_BELOW, samePose, type FaceInputs, type Pose } from "./faceModel";
import type { FaceMood } from "../appearance";

const VSYNC_MS = 1000 / 60;
const ahead = { x: 0, y: 0 };

// A page's frames and timers on a clock of its own: frames run at the display's refresh ticks,
// timers when due. It counts the frames that ran and the times of the paints.
class FakePage implements FrameHost {
  time = 0;
  hiddenPage = false;
  framesRun = 0;
  paints: number[] = [];
  private nextHandle = 1;
  private frames = new Map<number, (now: number) => void>();
  private timers = new Map<number, { at: number; run: () => void }>();

  requestFrame(step: (now: number) => void): number {
    this.frames.set(this.nextHandle, step);
    return this.nextHandle++;
  }
  cancelFrame(handle: number): void {
    this.frames.delete(handle);
  }
  setTimer(run: () => void, ms: number): number {
    this.timers.set(this.nextHandle, { at: this.time + ms, run });
    return this.nextHandle++;
  }
  clearTimer(handle: number): void {
    this.timers.delete(handle);
  }
  now(): number {
    return this.time;
  }
  hidden(): boolean {
    return this.hiddenPage;
  }
  pending(): { frames: number; timers: number } {
    return { frames: this.frames.size, timers: this.timers.size };
  }

  // Runs the page up to `until` milliseconds.
  runUntil(until: number): void {
    while (this.time < until) {
      const vsync = (Math.floor(this.time / VSYNC_MS + 1e-9) + 1) * VSYNC_MS;
      const [handle, timer] = [...this.timers].sort((a, b) => a[1].at - b[1].at)[0] ?? [];
      if (timer && timer.at <= Math.min(vsync, until)) {
        this.time = Math.max(this.time, timer.at);
        this.timers.delete(handle!);
        timer.run();
        continue;
      }
      this.time = Math.min(vsync, until);
      if (this.time < vsync) break;
      const due = [...this.frames.values()];
      this.frames.clear();
      if (due.length > 0) this.framesRun += 1;
      for (const step of due) step(this.time);
    }
  }

  paintsBetween(from: number, to: number): number {
    return this.paints.filter((at) => at >= from && at < to).length;
  }
}

type FaceSetup = { frameGapMs?: number; mood?: FaceMood; random?: number; alike?: (a: Pose, b: Pose) => boolean; noDrift?: boolean };

function faceOn(page: FakePage, inputs: FaceInputs, setup: FaceSetup = {}) {
  const animator = new FaceAnimator(() => setup.random ?? 0.5);
  const painted: Pose[] = [];
  const looks: number[] = [];
  const frames = new FaceFrames(page, {
    pose: (t) => {
      looks.push(page.time);
      const pose = animator.pose(t, inputs, ahead, setup.mood ?? "happy");
      return { pose, stillUntil: animator.stillUntil, drift: setup.noDrift ? null : animator.drift };
    },
    paint: (pose: Pose) => {
      page.paints.push(page.time);
      painted.push(pose);
    },
    frameGapMs: setup.frameGapMs ?? 0,
    alike: setup.alike,
  });
  frames.wake();
  return { animator, frames, painted, looks };
}

const awake: FaceInputs = { phase: "idle", awake: true, startAwake: true };

describe("FaceFrames of a still face", () => {
  it("settles, sleeps until its blink, paints the blink and sleeps again", () => {
    const page = new FakePage();
    const { animator } = faceOn(page, awake);
    page.runUntil(1000);
    expect(page.pending()).toEqual({ frames: 0, timers: 1 });
    const settled = page.framesRun;
    const blinkAt = animator.nextBlink * 1000;
    expect(blinkAt).toBeGreaterThan(2000);
    page.runUntil(blinkAt);
    expect(page.framesRun).toBe(settled);
    page.runUntil(blinkAt + 1000);
    // A 0.16 s blink spans about ten refresh ticks; the ticks with the eyes shut draw one line
    // and paint once.
    const blinkTicks = Math.ceil(160 / VSYNC_MS);
    const blinkPaints = page.paintsBetween(blinkAt, blinkAt + 200);
    expect(blinkPaints).toBeGreaterThanOrEqual(6);
    expect(blinkPaints).toBeLessThan(blinkTicks);
    expect(page.framesRun - settled).toBeLessThanOrEqual(blinkTicks + 2);
    expect(page.pending()).toEqual({ frames: 0, timers: 1 });
  });

  it("runs no frames over a minute beyond its settling and its blinks", () => {
    const page = new FakePage();
    faceOn(page, awake);
    page.runUntil(60_000);
    // Blinks at least 2.2 s apart, each about ten frames; a minute of frames would be 3600.
    expect(page.framesRun).toBeLessThanOrEqual(60 + (60 / 2.2) * 12);
  });

  it("takes a frame for a wake but paints only when the pose changed", () => {
    const page = new FakePage();
    const { frames } = faceOn(page, awake);
    page.runUntil(1000);
    const [frames0, paints0] = [page.framesRun, page.paints.length];
    frames.wake();
    page.runUntil(1500);
    expect([page.framesRun, page.paints.length]).toEqual([frames0 + 1, paints0]);
    frames.redraw();
    page.runUntil(2000);
    expect([page.framesRun, page.paints.length]).toEqual([frames0 + 2, paints0 + 1]);
  });
});

describe("FaceFrames of a hidden page", () => {
  it("stops while hidden and picks up again when shown", () => {
    const thinking: FaceInputs = { phase: "thinking", startAwake: true };
    const page = new FakePage();
    const { frames } = faceOn(page, thinking);
    page.runUntil(500);
    expect(page.paints.length).toBeGreaterThan(20);
    page.hiddenPage = true;
    frames.visibilityChanged();
    const hiddenAt = page.time;
    page.runUntil(10_000);
    frames.wake();
    page.runUntil(12_000);
    expect(page.paintsBetween(hiddenAt, 12_000)).toBe(0);
    expect(page.pending()).toEqual({ frames: 0, timers: 0 });
    page.hiddenPage = false;
    frames.visibilityChanged();
    page.runUntil(12_500);
    expect(page.paintsBetween(12_000, 12_500)).toBeGreaterThan(20);
  });

  it("leaves nothing running once stopped", () => {
    for (const inputs of [awake, { phase: "thinking" } as FaceInputs]) {
      const page = new FakePage();
      const { frames } = faceOn(page, inputs);
      page.runUntil(300);
      frames.stop();
      frames.wake();
      expect(page.pending()).toEqual({ frames: 0, timers: 0 });
    }
  });
});

describe("FaceFrames of a dozing face", () => {
  it("looks at most every 50 ms and waits on a timer between, a wake included", () => {
    const page = new FakePage();
    const { frames, looks } = faceOn(page, { phase: "idle" }, { frameGapMs: 50, noDrift: true });
    // Between two looks, so that a look at once would come too soon.
    page.runUntil(960);
    frames.wake();
    page.runUntil(2000);
    const gaps = looks.slice(1).map((at, i) => at - looks[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(50);
    expect(Math.max(...gaps)).toBeLessThan(50 + 2 * VSYNC_MS);
    expect(page.framesRun).toBeLessThanOrEqual(page.paints.length + 1);
  });
});

describe("FaceFrames of a dozing face drawn in steps", () => {
  // A calm face with its first trick over by 5 s and its next one not before 21 s: only breathing.
  const breathing = (step = 1 / 8, noDrift = false) => {
    const page = new FakePage();
    const tolerance = drawnTolerance(32, 28, 1, step);
    const face = faceOn(page, { phase: "idle" }, {
      frameGapMs: 50,
      mood: "calm",
      random: 0,
      alike: (a, b) => samePose(a, b, tolerance),
      noDrift,
    });
    page.runUntil(6000);
    return { page, tolerance, ...face };
  };

  it("paints its breathing a few times a second and takes frames only to paint", () => {
    const { page, painted } = breathing(1 / 8, true);
    const [frames0, paints0] = [page.framesRun, page.paints.length];
    page.runUntil(20_000);
    const paints = page.paints.length - paints0;
    // Looking every 50 ms over 14 s would be 280 paints.
    expect(paints).toBeGreaterThan(14);
    expect(paints).toBeLessThan(14 * 8);
    expect(page.framesRun - frames0).toBe(paints);
    // The breathing still shows its whole height, 0.6 units up and down.
    const offsets = painted.slice(-paints).map((pose) => pose.offset.y);
    expect(Math.max(...offsets) - Math.min(...offsets)).toBeGreaterThan(2 * 0.6 - 2 * drawnTolerance(32, 28, 1).offset);
  });

  // Coarser steps paint less often, yet every step shows the whole breath; with the drift known
  // the face looks only when it paints, on the 50 ms grid of looks.
  it.each([[1 / 8], [1 / 4], [1 / 2]])("sleeps between the paints of %s px steps", (step) => {
    const { page, painted, looks, tolerance } = breathing(step);
    const [paints0, looks0] = [page.paints.length, looks.length];
    page.runUntil(20_000);
    const paints = page.paints.length - paints0;
    const breaths = 14 / ((2 * Math.PI) / 1.3);
    expect(paints).toBeGreaterThanOrEqual(Math.floor((breaths * 4 * 0.6) / (2 * tolerance.offset)));
    expect(paints).toBeLessThanOrEqual(Math.ceil((breaths * 4 * 0.6) / tolerance.offset) + 2);
    expect(looks.length - looks0).toBeLessThanOrEqual(paints + 2);
    const offsets = painted.slice(-paints).map((pose) => pose.offset.y);
    expect(Math.max(...offsets) - Math.min(...offsets)).toBeGreaterThan(2 * 0.6 - 2 * tolerance.offset);
    const gaps = page.paints.slice(-paints).map((at, i, all) => (i === 0 ? 50 : at - all[i - 1]));
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(50 - 1e-6);
  });

  it("still starts its next trick on time", () => {
    const { page, animator, painted } = breathing(1 / 2);
    const trickAt = animator.nextTrick * 1000;
    expect(trickAt).toBeGreaterThan(20_000);
    page.runUntil(trickAt - 1);
    const before = painted.length;
    page.runUntil(trickAt + 300);
    // The calm face's first trick with random 0 is a peek: the right eye opens.
    const peeking = painted.slice(before).findIndex((pose) => pose.right.open >= CLOSED_BELOW);
    expect(peeking).toBeGreaterThanOrEqual(0);
    expect(page.paints[before + peeking]).toBeLessThan(trickAt + 300);
    expect(page.paints.length - before).toBeGreaterThan(3);
  });

  it("paints a trick at every look", () => {
    const page = new FakePage();
    const tolerance = drawnTolerance(32, 28, 1);
    const { looks } = faceOn(page, { phase: "idle" }, { frameGapMs: 50, mood: "sassy", random: 0, alike: (a, b) => samePose(a, b, tolerance) });
    // The sassy face's first trick rolls its eyes a whole turn, from 3 s to 5.2 s.
    page.runUntil(3300);
    const [paints0, looks0] = [page.paints.length, looks.length];
    page.runUntil(4900);
    // The last look's paint may wait for its frame.
    expect(page.paints.length - paints0).toBeGreaterThanOrEqual(looks.length - looks0 - 1);
    expect(page.paints.length - paints0).toBeGreaterThan(20);
  });

  it("looks again at once when woken on a long sleep", () => {
    const { page, frames, looks } = breathing(1 / 2);
    page.runUntil(7000);
    const looks0 = looks.length;
    frames.wake();
    page.runUntil(7000 + 60);
    expect(looks.length).toBe(looks0 + 1);
  });
});

describe("FaceFrames of a small thinking face", () => {
  // The chat window's 24-pixel face while a reply streams, looked at every 40 ms.
  const paintsOver4s = (step: number) => {
    const page = new FakePage();
    const tolerance = drawnTolerance(24, 24, 1, step);
    faceOn(page, { phase: "thinking", awake: true, startAwake: true }, { frameGapMs: 40, alike: (a, b) => samePose(a, b, tolerance) });
    page.runUntil(1000);
    const before = page.paints.length;
    page.runUntil(5000);
    return page.paints.length - before;
  };

  it("moving by half pixels, paints a few times a second and still moves", () => {
    const halves = paintsOver4s(1 / 2);
    expect(halves).toBeGreaterThan(4);
    expect(halves).toBeLessThanOrEqual(4 * 6);
    expect(halves).toBeLessThan(paintsOver4s(1 / 8) / 2);
  });
});
