// Draws one hoop picture: the board, rim and net on a canvas, the streak badge with its pop and
// shake, the "+1" of a basket, and the slide in and out at the hoop's edge.
import { useEffect, useRef, useState } from "react";
import { basePalette } from "../../common/palette";
import { basketTime, BASKET_SECONDS, drawHoop, stageLayout, type HoopWireState } from "./hoopDraw";
import { shakeOffset } from "./hoopMotion";

const POP_MS = 160;
const PLUS_ONE_MS = 650;
const SHAKE_MS = 340;
const FLAME = "M8 1.5c.6 2.3 3.5 3.6 3.5 7.1A3.5 3.5 0 0 1 8 14.5a3.5 3.5 0 0 1-3.5-3.9c.2-1.6 1.2-2.4 1.6-3.7.7 1 1 1.7 1.2 2.6C8.6 8.3 8.9 5 8 1.5z";

const seconds = () => performance.now() / 1000;

// Calls `effect` when `value` changes to one above 0 after the first rendering.
function useTick(value: number, effect: () => (() => void) | void) {
  const seen = useRef(value);
  useEffect(() => {
    if (value === seen.current) return;
    seen.current = value;
    if (value > 0) return effect();
  }, [value]);
}

function useBadgeMotion(state: HoopWireState) {
  const [scale, setScale] = useState(1);
  const [plusOne, setPlusOne] = useState(false);
  const [shake, setShake] = useState(0);
  const [lastBasket, setLastBasket] = useState(-Infinity);
  const reduce = state.reduceMotion;

  useTick(state.swishTick, () => {
    setLastBasket(seconds());
    if (reduce) return;
    setScale(1.24);
    setPlusOne(true);
    const pop = setTimeout(() => setScale(1), POP_MS);
    const plus = setTimeout(() => setPlusOne(false), PLUS_ONE_MS);
    return () => {
      clearTimeout(pop);
      clearTimeout(plus);
    };
  });

  useTick(state.missTick, () => {
    if (reduce) return;
    const start = performance.now();
    let frame = 0;
    const step = (now: number) => {
      const elapsed = now - start;
      if (elapsed >= SHAKE_MS) {
        setShake(0);
        return;
      }
      setShake(shakeOffset(elapsed / SHAKE_MS, 4.5, 2.5));
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(frame);
      setShake(0);
    };
  });
  return { scale, plusOne, shake, lastBasket };
}

function useHoopCanvas(state: HoopWireState, lastBasket: number) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext("2d");
    if (!element || !ctx) return;
    const ratio = Math.min(window.devicePixelRatio || 1, 3);
    element.width = Math.max(1, Math.round(state.panel.width * ratio));
    element.height = Math.max(1, Math.round(state.panel.height * ratio));
    let frame = 0;
    const paint = () => {
      const t = basketTime(seconds(), lastBasket, state.reduceMotion);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      drawHoop(ctx, state, t);
      if (t !== null && t < BASKET_SECONDS) frame = requestAnimationFrame(paint);
    };
    paint();
    return () => cancelAnimationFrame(frame);
  }, [state, lastBasket]);
  return canvas;
}

function BadgeIcon({ hot }: { hot: boolean }) {
  return (
    <svg width={11} height={11} viewBox="0 0 16 16" aria-hidden="true">
      {hot ? (
        <path d={FLAME} fill={basePalette.accentNudge} />
      ) : (
        <g fill="none" stroke={basePalette.textMuted} strokeWidth={1.4}>
          <circle cx={8} cy={8} r={6} />
          <path d="M2 8h12M8 2v12" />
        </g>
      )}
    </svg>
  );
}

export function HoopStage({ state }: { state: HoopWireState }) {
  const { scale, plusOne, shake, lastBasket } = useBadgeMotion(state);
  const canvas = useHoopCanvas(state, lastBasket);
  const layout = stageLayout(state);
  const hot = state.streak > 0;
  return (
    <div
      className="hoop-stage"
      data-testid="hoop-stage"
      style={{
        position: "absolute",
        left: 0,
        top: 0,
        width: state.panel.width,
        height: state.panel.height,
        transform: `translateX(${layout.shift}px)`,
        opacity: layout.opacity,
        transition: layout.transition,
        pointerEvents: "none",
      }}
    >
      <canvas
        className="hoop-canvas"
        ref={canvas}
        style={{ position: "absolute", left: 0, top: 0, width: state.panel.width, height: state.panel.height }}
      />
      <div
        className="hoop-streak-badge"
        style={{
          position: "absolute",
          left: layout.badge.x,
          top: layout.badge.y,
          transform: `translate(-50%, -50%) translateX(${shake}px) scale(${scale})`,
          display: "flex",
          alignItems: "center",
          gap: 3,
          padding: "2px 6px",
          borderRadius: 999,
          background: basePalette.surface,
          border: `1px solid ${hot ? "rgba(255, 138, 41, 0.65)" : basePalette.rimNeutral}`,
          color: basePalette.textPrimary,
          font: "600 11px sans-serif",
        }}
      >
        <BadgeIcon hot={hot} />
        <span className="hoop-streak-count">{state.streak}</span>
      </div>
      {plusOne && (
        <div
          className="hoop-plus-one"
          style={{
            position: "absolute",
            left: layout.plusOne.x,
            top: layout.plusOne.y,
            color: basePalette.accentSuccess,
            font: "700 13px sans-serif",
          }}
        >
          +1
        </div>
      )}
    </div>
  );
}
