// When a moving face draws. A frame runs only while the face moves, and it paints only when the
// pose differs from the one on the canvas; a still face sleeps on one timer until its next blink,
// a dozing face waits out its gap between frames on a timer, and a hidden page runs nothing.
import { samePose, type Pose } from "./faceModel";

// The browser calls the frames go through.
export type FrameHost = {
  requestFrame(step: (now: number) => void): number;
  cancelFrame(handle: number): void;
  setTimer(run: () => void, ms: number): number;
  clearTimer(handle: number): void;
  hidden(): boolean;
};

// The moment's pose and until when, in seconds, it holds still (Infinity: for good; null: the
// face moves on its own).
export type PosedFrame = { pose: Pose; stillUntil: number | null };

export type FaceFramesOptions = {
  pose(t: number): PosedFrame;
  paint(pose: Pose, t: number): void;
  // The least time between two looks at the pose, in milliseconds (0: every frame).
  frameGapMs: number;
};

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

  // Looks again at the next frame: something the pose depends on may have changed.
  wake(): void {
    this.schedule(false);
  }

  // Paints at the next frame even when the pose is the same (the canvas was resized).
  redraw(): void {
    this.painted = null;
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

  // `due`: the frame gap is over (a timer of ours waited it out).
  private schedule(due: boolean): void {
    if (this.stopped || this.frame !== null) return;
    this.clearTimer();
    if (this.host.hidden()) return;
    this.frame = this.host.requestFrame((now) => this.tick(now, due));
  }

  private tick(now: number, due: boolean): void {
    this.frame = null;
    if (this.stopped) return;
    const wait = this.lastLook + this.options.frameGapMs - now;
    if (!due && this.painted !== null && wait > 0) {
      this.sleep(wait);
      return;
    }
    this.lastLook = now;
    const t = now / 1000;
    const { pose, stillUntil } = this.options.pose(t);
    // Compared with the pose on the canvas, so that slow drift still shows once it adds up.
    if (this.painted === null || !samePose(pose, this.painted)) {
      this.options.paint(pose, t);
      this.painted = pose;
    }
    if (stillUntil === null && this.options.frameGapMs > 0) this.sleep(this.options.frameGapMs);
    else if (stillUntil === null) this.frame = this.host.requestFrame((next) => this.tick(next, false));
    else if (Number.isFinite(stillUntil)) this.sleep((stillUntil - t) * 1000);
  }

  private sleep(ms: number): void {
    this.timer = this.host.setTimer(() => {
      this.timer = null;
      this.schedule(true);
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
