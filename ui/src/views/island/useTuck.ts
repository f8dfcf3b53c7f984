// The full-screen tuck on animation frames: the spring runs only while it moves.
import { useEffect, useRef, useState } from "react";
import { setTuckTarget, SHOWN_TUCK, stepTuck, type TuckState } from "./tuck";

export function useTuck(wanted: boolean, reduceMotion: boolean): TuckState {
  const [tuck, setTuck] = useState<TuckState>(SHOWN_TUCK);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    if (reduceMotion) {
      setTuck({ value: wanted ? 1 : 0, velocity: 0, hiding: wanted, settled: true });
      return;
    }
    setTuck((t) => setTuckTarget(t, wanted));
  }, [wanted, reduceMotion]);

  useEffect(() => {
    if (tuck.settled || reduceMotion) return;
    let last = performance.now();
    frame.current = requestAnimationFrame(function tick(now) {
      const dt = (now - last) / 1000;
      last = now;
      setTuck((t) => stepTuck(t, dt));
      frame.current = requestAnimationFrame(tick);
    });
    return () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, [tuck.settled, reduceMotion]);

  return tuck;
}
