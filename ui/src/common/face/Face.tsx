// The assistant's face: two eyes on one canvas that tell the agent's phase, follow the pointer,
// blink and doze. Its frames are planned by FaceFrames: drawn only while the face moves and its
// pose changed by a drawn step, none while the page is hidden. With motion off it draws once per
// resize.
import { useEffect, useRef } from "react";
import type { FaceAvatar, FaceColorName, FaceMood } from "../appearance";
import { canvasPixelSize, drawFace, toleranceAtPixelRatio, type FaceLookOptions } from "./drawFace";
import { pageBlinks } from "./blinkPlanner";
import { FaceAnimator } from "./faceAnimator";
import { FaceFrames, type FrameHost } from "./faceFrames";
import { samePose, type FaceInputs, type Gaze, type Pose } from "./faceModel";
import { pointerGaze, type Point } from "./pointerGaze";

export type FaceProps = {
  inputs: FaceInputs;
  width: number;
  height: number;
  avatar?: FaceAvatar;
  color?: FaceColorName;
  mood?: FaceMood;
  isLight?: boolean;
  reduceMotion?: boolean;
  animated?: boolean;
  // The least time between two looks at a moving face's pose, in milliseconds; without it an
  // awake face looks at every frame. A face that looks on a timer asks for a frame only to paint.
  frameGapMs?: number;
  // The least pose change worth a paint, in device pixels of what it moves (drawFace's
  // DRAWN_STEP without it; a dozing face always moves by half pixels at least).
  drawnStep?: number;
  gazeOverride?: Gaze;
  tintOverride?: string;
  inkOverride?: string;
  className?: string;
};

const DOZING_FRAME_MS = 50;
const DOZING_STEP = 1 / 2;

const browserFrames: FrameHost = {
  requestFrame: (step) => requestAnimationFrame(step),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  setTimer: (run, ms) => window.setTimeout(run, ms),
  clearTimer: (handle) => window.clearTimeout(handle),
  now: () => performance.now(),
  hidden: () => document.visibilityState === "hidden",
};

function usePointerPosition() {
  const position = useRef<Point | null>(null);
  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      if (event.pointerType !== "touch") position.current = { x: event.clientX, y: event.clientY };
    };
    window.addEventListener("pointermove", onMove, { passive: true });
    return () => window.removeEventListener("pointermove", onMove);
  }, []);
  return position;
}

// Calls `onChange` whenever the display's pixel ratio changes, until the returned stop is called.
function watchPixelRatio(onChange: () => void): () => void {
  let query: MediaQueryList | null = null;
  const listen = () => {
    query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", handle, { once: true });
  };
  const handle = () => {
    onChange();
    listen();
  };
  listen();
  return () => query?.removeEventListener("change", handle);
}

export function Face(props: FaceProps) {
  const { inputs, width, height, avatar = "classic", color = "white", mood = "happy" } = props;
  const { isLight = false, reduceMotion = false, animated = true, frameGapMs = 0, drawnStep, gazeOverride, tintOverride, inkOverride } = props;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const animatorRef = useRef<FaceAnimator | null>(null);
  const pointer = usePointerPosition();

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    animatorRef.current ??= new FaceAnimator(Math.random, pageBlinks);
    const animator = animatorRef.current;
    const look: FaceLookOptions = { avatar, color, mood, isLight, tintOverride, inkOverride };

    const gaze = (): Gaze => {
      if (gazeOverride) return gazeOverride;
      const box = canvas.getBoundingClientRect();
      return pointerGaze({ x: box.left + box.width / 2, y: box.top + box.height / 2 }, pointer.current);
    };
    const paint = (pose: Pose, t: number) => {
      const size = canvasPixelSize(width, height, window.devicePixelRatio);
      if (canvas.width !== size.width) canvas.width = size.width;
      if (canvas.height !== size.height) canvas.height = size.height;
      ctx.setTransform(size.scale, 0, 0, size.scale, 0, 0);
      ctx.clearRect(0, 0, width, height);
      drawFace(ctx, pose, width, height, t, look);
    };

    if (!animated || reduceMotion) {
      const still = () => paint(FaceAnimator.staticPose(inputs, gaze(), mood), 0);
      still();
      window.addEventListener("resize", still);
      const stopWatching = watchPixelRatio(still);
      return () => {
        window.removeEventListener("resize", still);
        stopWatching();
      };
    }

    const dozing = inputs.phase === "idle" && !inputs.awake;
    // The pixel ratio is read at each look, as paint reads it.
    const step = dozing ? Math.max(DOZING_STEP, drawnStep ?? 0) : drawnStep;
    const tolerance = toleranceAtPixelRatio(width, height, () => window.devicePixelRatio, step);
    const frames = new FaceFrames(browserFrames, {
      pose: (t) => ({ pose: animator.pose(t, inputs, gaze(), mood), stillUntil: animator.stillUntil, drift: animator.drift }),
      paint,
      frameGapMs: dozing ? Math.max(DOZING_FRAME_MS, frameGapMs) : frameGapMs,
      alike: (a, b) => samePose(a, b, tolerance()),
    });
    const wake = () => frames.wake();
    const redraw = () => frames.redraw();
    const onVisibility = () => frames.visibilityChanged();
    const stopWatching = watchPixelRatio(redraw);
    document.addEventListener("visibilitychange", onVisibility);
    if (!gazeOverride) window.addEventListener("pointermove", wake, { passive: true });
    wake();
    return () => {
      frames.stop();
      stopWatching();
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("pointermove", wake);
    };
  }, [inputs, width, height, avatar, color, mood, isLight, reduceMotion, animated, frameGapMs, drawnStep, gazeOverride, tintOverride, inkOverride, pointer]);

  // A layer of its own (will-change), so that a new frame of the face repaints the canvas alone
  // and not the page under it.
  return (
    <canvas
      ref={canvasRef}
      className={props.className}
      style={{ width, height, display: "block", willChange: "transform" }}
      aria-hidden="true"
    />
  );
}
