// The island: a black drop at the top of its window with the face and the caption; a press on it
// tells the core. Only the drop takes the pointer: its rectangle is the window's input area.
import { useEffect, useMemo, useRef, useState } from "react";
import { emit, isInShell } from "../../common/bridge";
import { Face } from "../../common/face/Face";
import { createSubscriptionSet } from "../../common/subscriptions";
import { usePrefersReducedMotion } from "../../common/useReducedMotion";
import { watchHitAreas } from "./hitAreas";
import { faceInputs, mergeAppState, START_VIEW, type IslandView } from "./islandView";

const DROP_WIDTH = 220;
const DROP_HEIGHT = 44;

export function IslandPage() {
  const [view, setView] = useState<IslandView>(START_VIEW);
  const root = useRef<HTMLDivElement>(null);
  const reduceMotion = usePrefersReducedMotion();
  const inputs = useMemo(() => faceInputs(view), [view]);

  useEffect(() => {
    const subscriptions = createSubscriptionSet();
    if (isInShell()) void subscriptions.add("app-state", (payload) => setView((old) => mergeAppState(old, payload)));
    return () => subscriptions.dispose();
  }, []);

  useEffect(() => {
    if (!root.current) return;
    const areas = watchHitAreas(root.current, () => false);
    return () => areas.stop();
  }, []);

  const press = () => {
    if (isInShell()) void emit("island-pressed").catch(() => undefined);
  };

  return (
    <div data-view="island" ref={root} style={{ position: "fixed", inset: 0, pointerEvents: "none" }}>
      <div
        data-hit-rect="true"
        data-island-drop="true"
        onClick={press}
        style={{
          position: "absolute",
          top: 0,
          left: "50%",
          transform: "translateX(-50%)",
          width: DROP_WIDTH,
          height: DROP_HEIGHT,
          background: "#000",
          borderRadius: "0 0 22px 22px",
          display: "flex",
          alignItems: "center",
          gap: 10,
          padding: "0 14px",
          boxSizing: "border-box",
          pointerEvents: "auto",
          cursor: "default",
        }}
      >
        <Face inputs={inputs} width={40} height={28} reduceMotion={reduceMotion} isLight={view.appearance === "light"} />
        <span style={{ color: "#eee", font: "13px sans-serif", overflow: "hidden", whiteSpace: "nowrap", textOverflow: "ellipsis" }}>
          {view.caption}
        </span>
      </div>
    </div>
  );
}
