// The cursor halo: a glowing ring round the pointer with a fading trail, a ripple on each click
// and a small face in a pill that leans with the pointer's speed. The core moves the window so
// that the newest sample is its centre; the page only draws, until 1.1 s after that sample.
import { useEffect, useRef, useState } from "react";
import { defaultAppearanceValues, mergeAppearanceValues, type FaceLook } from "../../common/appearance";
import { emit, isInShell } from "../../common/bridge";
import { Face } from "../../common/face/Face";
import { faceColors } from "../../common/face/faceModel";
import { createSubscriptionSet } from "../../common/subscriptions";
import { usePrefersReducedMotion } from "../../common/useReducedMotion";
import {
  CENTRE,
  fadeOpacity,
  isAlive,
  pillPose,
  readSamples,
  receiveSamples,
  ringRadius,
  ripple,
  trailSegments,
  velocity,
  type HaloFrame,
  type Kept,
} from "./haloModel";

function useHaloFrames(): HaloFrame | null {
  const [frame, setFrame] = useState<HaloFrame | null>(null);
  const kept = useRef<Kept>({ samples: [], lastClick: -Infinity });
  const loop = useRef<number | null>(null);

  useEffect(() => {
    if (!isInShell()) return;
    const step = (now: number) => {
      if (!isAlive(kept.current.samples, now)) {
        kept.current = { samples: [], lastClick: kept.current.lastClick };
        loop.current = null;
        setFrame(null);
        return;
      }
      setFrame({ now, samples: kept.current.samples, pressed: kept.current.lastClick });
      loop.current = requestAnimationFrame(step);
    };
    const subscriptions = createSubscriptionSet();
    let gone = false;
    void subscriptions
      .add("cursor-halo-samples", (payload) => {
        kept.current = receiveSamples(kept.current, readSamples(payload), performance.now());
        if (loop.current === null) loop.current = requestAnimationFrame(step);
      })
      .then(() => {
        if (!gone) void emit("cursor-halo-ready").catch(() => undefined);
      });
    return () => {
      gone = true;
      subscriptions.dispose();
      if (loop.current !== null) cancelAnimationFrame(loop.current);
      loop.current = null;
    };
  }, []);
  return frame;
}

function useFaceLook(): FaceLook {
  const [look, setLook] = useState(defaultAppearanceValues.face);
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    let values = defaultAppearanceValues;
    void subscriptions.add("app-state", (payload) => {
      values = mergeAppearanceValues(values, payload);
      setLook(values.face);
    });
    return () => subscriptions.dispose();
  }, []);
  return look;
}

export function CursorHaloPage() {
  const frame = useHaloFrames();
  const look = useFaceLook();
  const reduceMotion = usePrefersReducedMotion();
  const newest = frame?.samples.at(-1);
  if (!frame || !newest) return <div data-view="cursor-halo" />;

  const colour = faceColors[look.color];
  const age = Math.max(0, frame.now - newest.time);
  const sinceClick = Math.max(0, frame.now - frame.pressed);
  const v = velocity(frame, reduceMotion);
  const pill = pillPose(v);
  const wave = ripple(sinceClick);
  const radius = ringRadius(sinceClick);
  return (
    <div
      data-view="cursor-halo"
      aria-hidden="true"
      style={{ position: "fixed", inset: 0, overflow: "hidden", pointerEvents: "none", opacity: fadeOpacity(age) }}
    >
      <svg width={240} height={240} style={{ position: "absolute", left: 0, top: 0 }}>
        <defs>
          <filter id="cursor-trail-glow" filterUnits="userSpaceOnUse" x={0} y={0} width={240} height={240}>
            <feGaussianBlur stdDeviation={4} />
          </filter>
          <filter id="cursor-ring-glow" filterUnits="userSpaceOnUse" x={0} y={0} width={240} height={240}>
            <feDropShadow dx={0} dy={0} stdDeviation={6} floodColor={colour} floodOpacity={0.9} />
          </filter>
        </defs>
        {trailSegments(frame, reduceMotion).map((segment, i) => (
          <g key={i}>
            <line
              x1={segment.from.x}
              y1={segment.from.y}
              x2={segment.to.x}
              y2={segment.to.y}
              stroke={colour}
              strokeOpacity={0.5 * segment.strength}
              strokeWidth={1 + 6 * segment.strength}
              strokeLinecap="round"
              filter="url(#cursor-trail-glow)"
            />
            <line
              x1={segment.from.x}
              y1={segment.from.y}
              x2={segment.to.x}
              y2={segment.to.y}
              stroke={colour}
              strokeOpacity={0.75 * segment.strength}
              strokeWidth={0.5 + 3 * segment.strength}
              strokeLinecap="round"
            />
          </g>
        ))}
        <circle cx={CENTRE} cy={CENTRE} r={radius} fill="none" stroke="black" strokeOpacity={0.3} strokeWidth={4.5} />
        <circle
          cx={CENTRE}
          cy={CENTRE}
          r={radius}
          fill={colour}
          fillOpacity={0.18}
          stroke={colour}
          strokeWidth={2.5}
          filter="url(#cursor-ring-glow)"
        />
        {wave && (
          <circle cx={CENTRE} cy={CENTRE} r={wave.radius} fill="none" stroke={colour} strokeOpacity={wave.opacity} strokeWidth={2} />
        )}
      </svg>
      <div
        style={{
          position: "absolute",
          left: pill.x,
          top: pill.y,
          transform: `translate(-50%, -50%) rotate(${pill.rotate}deg) scale(${pill.scaleX}, ${pill.scaleY})`,
          background: "rgba(0, 0, 0, 0.88)",
          borderRadius: 999,
          padding: "3px 6px",
          display: "flex",
          boxShadow: `inset 0 0 0 1px ${colour}80, 0 0 6px ${colour}66`,
        }}
      >
        <Face
          inputs={{ phase: "acting", micClosed: false, micLevel: 0, outLevel: 0, travel: pill.travel }}
          width={42}
          height={26}
          avatar={look.avatar}
          color={look.color}
          mood={look.mood}
          reduceMotion={reduceMotion}
        />
      </div>
    </div>
  );
}
