// The hoop game: where the hoop stands, its streak and ticks, and the commands that show,
// update and hide the hoop overlay. Outside the shell the page draws the hoop itself.
import { useEffect, useRef, useState } from "react";
import { invoke, isInShell } from "../../common/bridge";
import type { HoopWireState } from "../overlays/hoopDraw";
import { hoopGeometry, type DisplayArea, type HoopGeometry, type HoopSide } from "./placement";

const INLINE_HIDE_MS = 360;


export function useHoopGame(reduceMotion: boolean) {
  const geometry = useRef<HoopGeometry | null>(null);
  const visible = useRef(false);
  const counters = useRef({ streak: 0, swishTick: 0, missTick: 0 });
  const hideTimer = useRef<number | undefined>(undefined);
  const inlineTimer = useRef<number | undefined>(undefined);
  const [inline, setInline] = useState<HoopWireState | null>(null);
  useEffect(() => () => {
    window.clearTimeout(hideTimer.current);
    window.clearTimeout(inlineTimer.current);
  }, []);

  const wire = (): HoopWireState | null => {
    const g = geometry.current;
    if (!g) return null;
    const { displayID: _id, ...shape } = g;
    return { ...shape, visible: visible.current, ...counters.current, reduceMotion };
  };

  const send = (command: Record<string, unknown>) => {
    const state = wire();
    if (!state) return;
    if (isInShell()) {
      void invoke("island_hoop_command", { command: { ...command, state } }).catch(() => undefined);
      return;
    }
    window.clearTimeout(inlineTimer.current);
    if (command.action !== "hide") setInline(state);
    else if (command.animated) inlineTimer.current = window.setTimeout(() => setInline(null), INLINE_HIDE_MS);
    else setInline(null);
  };

  const cancelHide = () => window.clearTimeout(hideTimer.current);

  const hide = (animated: boolean) => {
    cancelHide();
    visible.current = false;
    counters.current.streak = 0;
    send({ action: "hide", animated });
  };

  return {
    isVisible: () => visible.current,
    geometry: () => (visible.current ? geometry.current : null),
    displayID: () => (visible.current ? (geometry.current?.displayID ?? null) : null),
    streak: () => counters.current.streak,
    inline,
    show(display: DisplayArea, side: HoopSide, preset?: { streak: number; swishTick: number }) {
      cancelHide();
      const previous = geometry.current;
      geometry.current = hoopGeometry(display, side);
      if (previous && previous.displayID !== display.id) counters.current.streak = 0;
      if (preset) Object.assign(counters.current, preset);
      visible.current = true;
      send({ action: "show", screenID: display.id });
    },
    score() {
      cancelHide();
      counters.current.streak += 1;
      counters.current.swishTick += 1;
      send({ action: "update" });
    },
    miss() {
      counters.current.streak = 0;
      counters.current.missTick += 1;
      send({ action: "update" });
    },
    hide,
    hideLater(seconds: number) {
      if (!visible.current) return;
      cancelHide();
      hideTimer.current = window.setTimeout(() => hide(true), seconds * 1000);
    },
    cancelHide,
  };
}

export type HoopGame = ReturnType<typeof useHoopGame>;
