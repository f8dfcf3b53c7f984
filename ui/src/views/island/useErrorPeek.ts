// Phase "error": the brief error text for a while and the shake of the motion frame.
import { useEffect, useState } from "react";
import type { AppState } from "./islandState";
import { ISLAND } from "./layout";
import { shakeOffset } from "../overlays/hoopMotion";

export function useErrorPeek(state: AppState, forced: boolean, reduceMotion: boolean) {
  const [peek, setPeek] = useState(false);
  const [shake, setShake] = useState(0);
  const isError = state.phase === "error";
  const text = state.errorText.trim();

  useEffect(() => {
    if (!isError || text === "") return setPeek(false);
    setPeek(true);
    const timer = window.setTimeout(() => setPeek(false), ISLAND.errorPeekDurationMs);
    return () => window.clearTimeout(timer);
  }, [isError, text]);

  useEffect(() => {
    if (!isError || reduceMotion) return;
    const began = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      const p = (now - began) / ISLAND.errorShakeDurationMs;
      setShake(shakeOffset(p, ISLAND.errorShakeAmplitudePx, ISLAND.errorShakeCycles));
      if (p < 1) frame = requestAnimationFrame(tick);
    });
    return () => {
      cancelAnimationFrame(frame);
      setShake(0);
    };
  }, [isError, state.errorText, reduceMotion]);

  return { briefError: forced || peek, shake };
}
