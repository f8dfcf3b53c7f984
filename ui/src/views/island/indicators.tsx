// The island's small indicators: the three-bar level meter, the spinner and the nudge dot.
import { useEffect, useRef } from "react";
import { basePalette, darkPalette } from "../../common/palette";

const MAX_RATIO = 3;
const METER_FRAME_MS = 33;

function prepareCanvas(canvas: HTMLCanvasElement, side: number): CanvasRenderingContext2D | null {
  const ratio = Math.min(MAX_RATIO, window.devicePixelRatio || 1);
  const pixels = Math.round(side * ratio);
  if (canvas.width !== pixels) canvas.width = pixels;
  if (canvas.height !== pixels) canvas.height = pixels;
  const ctx = canvas.getContext("2d");
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

// Redraws on window resize (zoom and pixel-ratio changes resize too), until the returned stop.
function onResize(draw: () => void): () => void {
  window.addEventListener("resize", draw);
  return () => window.removeEventListener("resize", draw);
}

export function meterBarHeight(size: number, level: number, i: number, t: number, muted: boolean, reduceMotion: boolean): number {
  const p = reduceMotion || muted ? 0.5 : 0.5 + 0.5 * Math.sin(t * (5.1 + 1.3 * i) + 2.1 * i);
  const weight = i === 1 ? 1 : 0.72;
  const base = muted ? 0 : 0.14 * p;
  const l = muted ? 0 : Math.min(1, Math.max(0, level));
  const n = Math.min(1, base + l * weight * (0.65 + 0.35 * p));
  return 0.34 * size + (2.2 * size - 0.34 * size) * n;
}

type MeterProps = { size: number; level: number; color: string; muted: boolean; reduceMotion: boolean };

export function LevelMeter({ size, level, color, muted, reduceMotion }: MeterProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const levelRef = useRef(level);
  levelRef.current = level;
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const side = 3 * size;
    const w = 0.34 * size;
    const gap = 0.9 * w;
    const draw = (t: number) => {
      const ctx = prepareCanvas(element, side);
      if (!ctx) return;
      ctx.clearRect(0, 0, side, side);
      ctx.fillStyle = color;
      ctx.globalAlpha = muted ? 0.55 : 1;
      const left = (side - (3 * w + 2 * gap)) / 2;
      for (let i = 0; i < 3; i++) {
        const h = meterBarHeight(size, levelRef.current, i, t, muted, reduceMotion);
        ctx.beginPath();
        ctx.roundRect(left + i * (w + gap), (side - h) / 2, w, h, w / 2);
        ctx.fill();
      }
    };
    if (reduceMotion || muted) {
      draw(0);
      return onResize(() => draw(0));
    }
    let frame = 0;
    let last = -Infinity;
    const tick = (now: number) => {
      if (now - last >= METER_FRAME_MS) {
        last = now;
        draw(now / 1000);
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [size, color, muted, reduceMotion]);
  return <canvas ref={canvas} className="island-level-meter" style={{ width: 3 * size, height: 3 * size }} aria-hidden="true" />;
}

export function Spinner({ size = 15, reduceMotion }: { size?: number; reduceMotion: boolean }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const draw = (t: number) => {
      const ctx = prepareCanvas(element, size);
      if (!ctx) return;
      const c = size / 2;
      const r = Math.max(1, size / 2 - 2);
      ctx.clearRect(0, 0, size, size);
      ctx.globalAlpha = 1;
      ctx.strokeStyle = darkPalette.spinnerTrack;
      ctx.lineWidth = 1.7;
      ctx.beginPath();
      ctx.arc(c, c, r, 0, 2 * Math.PI);
      ctx.stroke();
      const start = reduceMotion ? -Math.PI / 2 : t * 4.4;
      const sweep = reduceMotion ? 1.15 * Math.PI : 0.92 * Math.PI + 0.36 * Math.sin(2.4 * t);
      ctx.lineWidth = 1.9;
      ctx.lineCap = "round";
      ctx.strokeStyle = basePalette.accentSystem;
      for (let j = 0; j < 18; j++) {
        ctx.globalAlpha = 0.15 + (0.85 * (j + 1)) / 18;
        ctx.beginPath();
        ctx.arc(c, c, r, start + (sweep * j) / 18, start + (sweep * (j + 1)) / 18);
        ctx.stroke();
      }
      ctx.globalAlpha = 1;
      ctx.fillStyle = basePalette.accentSystemLight;
      ctx.beginPath();
      ctx.arc(c + r * Math.cos(start + sweep), c + r * Math.sin(start + sweep), 1.5, 0, 2 * Math.PI);
      ctx.fill();
    };
    if (reduceMotion) {
      draw(0);
      return onResize(() => draw(0));
    }
    let frame = requestAnimationFrame(function tick(now) {
      draw(now / 1000);
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [size, reduceMotion]);
  return <canvas ref={canvas} className="island-spinner" style={{ width: size, height: size }} aria-hidden="true" />;
}

export function NudgeDot({ size = 8, color, reduceMotion }: { size?: number; color?: string; reduceMotion: boolean }) {
  const fill = color ?? darkPalette.accentNudge;
  return (
    <span className="island-nudge-dot" style={{ width: size + 4, height: size + 4 }} aria-hidden="true">
      <span
        className={reduceMotion ? "island-nudge-dot-halo island-nudge-dot-halo--static" : "island-nudge-dot-halo"}
        style={{ width: size + 5, height: size + 5, background: fill }}
      />
      <span className="island-nudge-dot-core" style={{ width: size, height: size, background: fill, boxShadow: `inset 0 0 0 1px ${darkPalette.nudgeStroke}` }} />
    </span>
  );
}
