// When a moving face draws. It paints only when the pose draws differently from the one on the
// canvas. A face without a frame gap looks at every frame while it moves; a still face sleeps on
// one timer until its next blink. A dozing face (a frame gap) looks on a timer and asks for a
// frame only to paint, so that its slow drift costs no frames between its paints; while its pose
// is a known drift it sleeps until the first look that would paint. A hidden page runs nothing.
import { samePose, type Drift, type Pose } from "./faceModel";

// The browser calls the frames go through.
export type FrameHost = {
  requestFrame(step: (now: number) => void): number;
  cancelFrame(handle: number): void;
  setTimer(run: () => void, ms: number): number;
  clearTimer(handle: number): void;
  // The clock of the frames' times, in milliseconds.
  now(): number;
  hidden(): boolean;
};

// The moment's pose and until when, in seconds, it holds still (Infinity: for good; null: the
// face moves on its own); a face that moves may tell how it drifts from now on.
export type PosedFrame = { pose: Pose; stillUntil: number | null; drift?: Drift | null };

export type FaceFramesOptions = {
  pose(t: number): PosedFrame;
  paint(pose: Pose, t: number): void;
  // The least time between two looks at the pose, in milliseconds (0: every frame).
  frameGapMs: number;
  // Whether two poses draw alike (by default: any change tells).
  alike?(a: Pose, b: Pose): boolean;
};

// The longest sleep on a drift before the face looks again anyway.
const MAX_QUIET_MS = 10_000;

export class FaceFrames {
  private frame: number | null = null;
  private timer: number | null = null;
  private lastLook = -Infinity;
  private painted: Pose | null = null;
  private stopped = false;

  constructor(
    private readonly host: FrameHost,
    private readonly options: FaceFramesOptions,
  ) {}

  // Looks again soon: something the pose depends on may have changed.
  wake(): void {
    if (this.stopped || this.frame !== null || this.host.hidden()) return;
    if (this.options.frameGapMs === 0) {
      this.clearTimer();
      this.frame = this.host.requestFrame((now) => this.onFrame(now));
      return;
    }
    const wait = this.lastLook + this.options.frameGapMs - this.host.now();
    if (this.painted === null || wait <= 0) this.lookBetweenFrames();
    else this.sleep(wait);
  }

  // Paints soon even when the pose is the same (the canvas was resized).
  redraw(): void {
    this.painted = null;
    this.clearTimer();
    this.wake();
  }

  // Follows the page's visibility: nothing runs while it is hidden.
  visibilityChanged(): void {
    if (this.host.hidden()) this.halt();
    else this.wake();
  }

  stop(): void {
    this.stopped = true;
    this.halt();
  }

  private look(nowMs: number): PosedFrame & { t: number; changed: boolean } {
    this.lastLook = nowMs;
    const t = nowMs / 1000;
    const posed = this.options.pose(t);
    // Compared with the pose on the canvas, so that slow drift still shows once it adds up.
    const alike = this.options.alike ?? samePose;
    return { ...posed, t, changed: this.painted === null || !alike(posed.pose, this.painted) };
  }

  private paint(pose: Pose, t: number): void {
    this.options.paint(pose, t);
    this.painted = pose;
  }

  // A frame of a face without a frame gap: look, paint what changed, go on while it moves.
  private onFrame(now: number): void {
    this.frame = null;
    if (this.stopped) return;
    const { pose, stillUntil, t, changed } = this.look(now);
    if (changed) this.paint(pose, t);
    if (stillUntil === null) this.frame = this.host.requestFrame((next) => this.onFrame(next));
    else this.sleepUntil(stillUntil, t);
  }

  // A look of a face with a frame gap: a frame only when there is something to paint.
  private lookBetweenFrames(): void {
    this.clearTimer();
    const posed = this.look(this.host.now());
    if (!posed.changed) {
      this.planNextLook(posed, posed.t);
      return;
    }
    this.frame = this.host.requestFrame(() => {
      this.frame = null;
      if (this.stopped) return;
      this.paint(posed.pose, posed.t);
      this.planNextLook(posed, posed.t);
    });
  }

  private planNextLook(posed: PosedFrame, t: number): void {
    if (posed.stillUntil !== null) this.sleepUntil(posed.stillUntil, t);
    else this.sleep(posed.drift ? this.quietSpan(posed.drift, t) : this.options.frameGapMs);
  }

  // How long the canvas stays right while the face drifts, in milliseconds: until the first look
  // whose pose would paint, at most until the drift ends and at most MAX_QUIET_MS.
  private quietSpan(drift: Drift, t: number): number {
    const gap = this.options.frameGapMs;
    const alike = this.options.alike ?? samePose;
    const painted = this.painted;
    if (painted === null) return gap;
    let wait = gap;
    for (; wait < MAX_QUIET_MS; wait += gap) {
      const at = t + wait / 1000;
      if (at >= drift.until) return Math.max(gap, (drift.until - t) * 1000);
      if (!alike(drift.pose(at), painted)) return wait;
    }
    return wait;
  }

  private sleepUntil(stillUntil: number, t: number): void {
    if (Number.isFinite(stillUntil)) this.sleep((stillUntil - t) * 1000);
  }

  private sleep(ms: number): void {
    this.clearTimer();
    this.timer = this.host.setTimer(() => {
      this.timer = null;
      if (this.stopped || this.host.hidden()) return;
      if (this.options.frameGapMs === 0) this.wake();
      else this.lookBetweenFrames();
    }, Math.max(0, ms));
  }

  private halt(): void {
    if (this.frame !== null) this.host.cancelFrame(this.frame);
    this.frame = null;
    this.clearTimer();
  }

  private clearTimer(): void {
    if (this.timer !== null) this.host.clearTimer(this.timer);
    this.timer = null;
  }
}
