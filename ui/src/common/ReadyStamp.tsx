// The ready stamp's row in the window's corner, and the stamps a page takes for its reports.
import { useCallback, useRef, useState } from "react";
import { nextReadyStamp, readyStampPixels } from "./readyStamp";

// The stamp drawn now (0: none yet) and a function that takes the next one, draws it and gives it.
export function useReadyStamp(): [number, () => number] {
  const [stamp, setStamp] = useState(0);
  const last = useRef(0);
  const take = useCallback(() => {
    last.current = nextReadyStamp(last.current);
    setStamp(last.current);
    return last.current;
  }, []);
  return [stamp, take];
}

export function ReadyStamp({ stamp, alpha }: { stamp: number; alpha: number }) {
  if (stamp === 0) return null;
  return (
    <div className="ready-stamp" aria-hidden="true">
      {readyStampPixels(stamp, alpha).map((color, bit) => (
        <span key={bit} style={{ background: color }} />
      ))}
    </div>
  );
}
