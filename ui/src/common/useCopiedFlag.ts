// A "copied" look that switches itself off after a while, also across re-renders.
import { useEffect, useState } from "react";

export function useCopiedFlag(durationMs: number): [boolean, () => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), durationMs);
    return () => clearTimeout(timer);
  }, [copied, durationMs]);
  return [copied, () => setCopied(true)];
}
