// The hoop game: where the hoop stands, its streak and ticks, and the commands that show,
// update and hide the hoop overlay.
import { useEffect, useRef } from "react";
import { invoke, isInShell } from "../../common/bridge";
import { hoopGeometry, type DisplayArea, type HoopGeometry, type HoopSide } from "./placement";

export type HoopWireState = {
  visible: boolean;
  edge: HoopSide;
  panel: HoopGeometry["panel"];
  board: HoopGeometry["board"];
  face: number;
  back: number;
  front: number;
  rim: number;
  streak: number;
  swishTick: number;
  missTick: number;
  reduceMotion: boolean;
};

export function useHoopGame(reduceMotion: boolean) {
  const geometry = useRef<HoopGeometry | null>(null);
  const visible = useRef(false);
  const counters = useRef({ streak: 0, swishTick: 0, missTick: 0 });
  const hideTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(hideTimer.current), []);

  const wire = (): HoopWireState | null => {
    const g = geometry.current;
    if (!g) return null;
    const { displayID: _id, ...shape } = g;
    return { ...shape, visible: visible.current, ...counters.current, reduceMotion };
  };

  const send = (command: Record<string, unknown>) => {
    const state = wire();
    if (!state) return;
    if (isInShell()) void invoke("island_hoop_command", { command: { ...command, state } }).catch(() => undefined);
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
    show(display: DisplayArea, side: HoopSide) {
      cancelHide();
      const previous = geometry.current;
      geometry.current = hoopGeometry(display, side);
      if (previous && previous.displayID !== display.id) counters.current.streak = 0;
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
