// The assistant's face: two eyes on one canvas that tell the agent's phase, follow the pointer,
// blink and doze. Draws on animation frames while the face moves and only when its pose changed;
// a still face waits for its next blink, the pointer or new inputs, and a hidden page draws
// nothing. With motion off it draws once per resize.
import { useEffect, useRef } from "react";
import type { FaceAvatar, FaceColorName, FaceMood } from "../appearance";
import { canvasPixelSize, drawFace, type FaceLookOptions } from "./drawFace";
import { pageBlinks } from "./blinkPlanner";
import { FaceAnimator } from "./faceAnimator";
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
  gazeOverride?: Gaze;
  tintOverride?: string;
  inkOverride?: string;
  className?: string;
};

const DOZING_FRAME_MS = 50;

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
  const { isLight = false, reduceMotion = false, animated = true, gazeOverride, tintOverride, inkOverride } = props;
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
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let lastPaint = -Infinity;
    let painted: Pose | null = null;
    const halt = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      clearTimeout(timer);
      timer = undefined;
    };
    const tick = (now: number) => {
      frame = 0;
      if (dozing && painted !== null && now - lastPaint < DOZING_FRAME_MS) {
        frame = requestAnimationFrame(tick);
        return;
      }
      lastPaint = now;
      const t = now / 1000;
      const pose = animator.pose(t, inputs, gaze(), mood);
      // Compared with the pose on the canvas, so that slow drift still shows once it adds up.
      if (painted === null || !samePose(pose, painted)) {
        paint(pose, t);
        painted = pose;
      }
      const stillUntil = animator.stillUntil;
      if (stillUntil === null) frame = requestAnimationFrame(tick);
      else if (Number.isFinite(stillUntil)) timer = setTimeout(wake, Math.max(0, (stillUntil - t) * 1000));
    };
    const wake = () => {
      halt();
      if (document.visibilityState !== "hidden") frame = requestAnimationFrame(tick);
    };
    const redraw = () => {
      painted = null;
      wake();
    };
    const onVisibility = () => (document.visibilityState === "hidden" ? halt() : wake());
    const stopWatching = watchPixelRatio(redraw);
    document.addEventListener("visibilitychange", onVisibility);
    if (!gazeOverride) window.addEventListener("pointermove", wake, { passive: true });
    wake();
    return () => {
      halt();
      stopWatching();
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("pointermove", wake);
    };
  }, [inputs, width, height, avatar, color, mood, isLight, reduceMotion, animated, gazeOverride, tintOverride, inkOverride, pointer]);

  return (
    <canvas
      ref={canvasRef}
      className={props.className}
      style={{ width, height, display: "block" }}
      aria-hidden="true"
    />
  );
}
