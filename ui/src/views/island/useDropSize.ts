// The drawn drop size: one spring per axis towards the layout's size, or a jump to it.
import { useEffect, useRef, useState } from "react";
import { springStep, type SpringFeel, type SpringState } from "../overlays/hoopMotion";

type Size = { width: number; height: number };
const MIN_SIZE = 16;

export function useDropSize(target: Size, feel: SpringFeel, immediate: boolean, onStep: () => void): Size {
  const [size, setSize] = useState(target);
  const springs = useRef<{ w: SpringState; h: SpringState }>({ w: { value: target.width, velocity: 0 }, h: { value: target.height, velocity: 0 } });
  const stepRef = useRef(onStep);
  stepRef.current = onStep;

  useEffect(() => {
    if (immediate) {
      springs.current = { w: { value: target.width, velocity: 0 }, h: { value: target.height, velocity: 0 } };
      setSize(target);
      return;
    }
    let last = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      const dt = (now - last) / 1000;
      last = now;
      const w = springStep(springs.current.w, target.width, feel, dt);
      const h = springStep(springs.current.h, target.height, feel, dt);
      springs.current = { w: w.state, h: h.state };
      setSize({ width: Math.max(MIN_SIZE, w.state.value), height: Math.max(MIN_SIZE, h.state.value) });
      stepRef.current();
      if (!(w.settled && h.settled)) frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [target.width, target.height, feel, immediate]);

  return size;
}
