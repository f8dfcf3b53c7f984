// Hover over the drop: opens 350 ms after the pointer enters and closes 260 ms after it leaves,
// with the icons' fade, the hovered action and its tooltip.
import { useEffect, useRef, useState } from "react";
import { ISLAND } from "./layout";

export type HoverAction = "chat" | "dashboard";

export function useHover(forced: boolean, forcedAction: HoverAction, blocked: boolean) {
  const [pointerOver, setPointerOver] = useState(false);
  const [hovered, setHovered] = useState(forced);
  const [iconsShown, setIconsShown] = useState(forced);
  const [hoveredAction, setHoveredAction] = useState<HoverAction | null>(forced ? forcedAction : null);
  const [tooltipAction, setTooltipAction] = useState<HoverAction | null>(forced ? forcedAction : null);
  const [lastChangeWasClose, setLastChangeWasClose] = useState(false);
  const openTimer = useRef<number | null>(null);
  const closeTimer = useRef<number | null>(null);
  const tooltipTimer = useRef<number | null>(null);
  const frame = useRef<number | null>(null);
  const hoveredRef = useRef(hovered);
  hoveredRef.current = hovered;

  const clear = (timer: React.MutableRefObject<number | null>) => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  const clearAll = () => {
    clear(openTimer);
    clear(closeTimer);
    clear(tooltipTimer);
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  };
  useEffect(() => clearAll, []);

  const closeNow = (markClose: boolean) => {
    clearAll();
    if (markClose) setLastChangeWasClose(true);
    setHoveredAction(null);
    setTooltipAction(null);
    setIconsShown(false);
    setHovered(false);
  };

  const enter = () => {
    setPointerOver(true);
    if (forced || blocked) return;
    clear(closeTimer);
    if (hoveredRef.current || openTimer.current !== null) return;
    openTimer.current = window.setTimeout(() => {
      openTimer.current = null;
      setLastChangeWasClose(false);
      setHovered(true);
      frame.current = requestAnimationFrame(() => setIconsShown(true));
    }, ISLAND.hoverOpenDelayMs);
  };

  const leave = () => {
    setPointerOver(false);
    if (forced || blocked) return;
    clear(openTimer);
    if (!hoveredRef.current || closeTimer.current !== null) return;
    closeTimer.current = window.setTimeout(() => {
      closeTimer.current = null;
      closeNow(true);
    }, ISLAND.hoverCloseDelayMs);
  };

  const pointer = (over: boolean) => (over ? enter() : leave());

  const hoverAction = (action: HoverAction | null) => {
    if (forced) return;
    clear(tooltipTimer);
    setHoveredAction(action);
    if (action === null) return setTooltipAction(null);
    if (tooltipAction !== null) return setTooltipAction(action);
    tooltipTimer.current = window.setTimeout(() => setTooltipAction(action), ISLAND.tooltipDelayMs);
  };

  useEffect(() => {
    if (!hovered || forced || blocked) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeNow(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [hovered, forced, blocked]);

  return {
    pointerOver, hovered, iconsShown, hoveredAction, tooltipAction, lastChangeWasClose, pointer,
    hoverAction,
    // Opening the compose area or pressing an action closes hover without marking a close.
    closeForCompose: () => closeNow(false),
    leaveAction: (action: HoverAction) => {
      if (hoveredAction === action) hoverAction(null);
    },
  };
}

export type Hover = ReturnType<typeof useHover>;
