// The chat bubbles beside the drop: user and assistant lines, the nudge, the pending pill, their
// enter and exit motion, the tight width of wrapped text and the copy button.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { glassSurface, userBubbleShadow } from "../../common/appearance";
import { Icon } from "../../common/Icon";
import { writeClipboardText } from "../../common/markdown/CodeCard";
import { renderBubbleInline } from "../../common/markdown/inline";
import { MarkdownView } from "../../common/markdown/MarkdownView";
import { basePalette, themePalette } from "../../common/palette";
import { useCopiedFlag } from "../../common/useCopiedFlag";
import type { BubbleItem } from "./compose";
import type { AppState } from "./islandState";
import { ISLAND } from "./layout";

const COPIED_MS = 2000;

export type Motion = { visible: boolean; exiting: boolean; reducedMotion: boolean };

export function bubbleMotion(index: number, motion: Motion, stagger = true, lift = { enter: 18, exit: 14 }): CSSProperties {
  const i = stagger ? Math.min(index, 8) : 0;
  const { visible, exiting, reducedMotion } = motion;
  const shown = visible && !exiting;
  const delay = reducedMotion ? 0 : i * (exiting ? ISLAND.bubbleExitStaggerMs : ISLAND.bubbleEnterStaggerMs);
  const hidden = reducedMotion ? "none" : exiting ? `translate3d(0, -${lift.exit}px, 0) scale(0.94)` : `translate3d(0, -${lift.enter}px, 0) scale(0.96)`;
  const duration = reducedMotion ? 160 : exiting ? ISLAND.bubbleExitDurationMs : 460;
  const easing = reducedMotion ? "ease-out" : exiting ? ISLAND.bubbleExitEasing : "cubic-bezier(0.22, 1.12, 0.36, 1)";
  return {
    opacity: shown ? 1 : 0,
    transform: shown ? "translate3d(0, 0, 0) scale(1)" : hidden,
    transition: `opacity ${duration}ms ${easing} ${delay}ms, transform ${duration}ms ${easing} ${delay}ms`,
  };
}

// Narrows a wrapped text box to its widest line, measured after layout and after the fonts load.
function useTightWidth(text: string) {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => {
      element.style.width = "";
      const range = document.createRange();
      range.selectNodeContents(element);
      const lines: { top: number; left: number; right: number }[] = [];
      for (const box of Array.from(range.getClientRects())) {
        const line = lines.find((l) => Math.abs(l.top - box.top) < 4);
        if (!line) lines.push({ top: box.top, left: box.left, right: box.right });
        else {
          line.left = Math.min(line.left, box.left);
          line.right = Math.max(line.right, box.right);
        }
      }
      if (lines.length > 1) element.style.width = `${Math.ceil(Math.max(...lines.map((l) => l.right - l.left))) + 1}px`;
    };
    measure();
    void document.fonts?.ready.then(measure);
  }, [text]);
  return ref;
}

function TightText({ text }: { text: string }) {
  const ref = useTightWidth(text);
  return <span ref={ref} className="drop-bubble-text">{renderBubbleInline(text)}</span>;
}

type BubbleProps = { item: BubbleItem; index: number; state: AppState; motion: Motion; streaming: boolean; maxWidth: number; onLayout(): void; onOpenChat(): void; onDismissNudge(): void };

function CopyButton({ text, visible, glass }: { text: string; visible: boolean; glass: boolean }) {
  const [copied, markCopied] = useCopiedFlag(COPIED_MS);
  const shown = visible || copied;
  const label = copied ? "Copied" : "Copy";
  return (
    <button
      type="button"
      className={shown ? `drop-bubble-copy${glass ? " drop-bubble--glass" : ""}` : "drop-bubble-copy drop-bubble-copy--hidden"}
      data-hit-rect={shown ? "true" : undefined}
      tabIndex={shown ? 0 : -1}
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.stopPropagation();
        if (writeClipboardText(text)) markCopied();
      }}
    >
      <Icon kind={copied ? "checkmark" : "copy"} size={11} />
    </button>
  );
}

export function Bubble({ item, index, state, motion, streaming, maxWidth, onLayout, onOpenChat, onDismissNudge }: BubbleProps) {
  const [over, setOver] = useState(false);
  const appearance = state.appearance;
  const glass = glassSurface(state.glass, appearance);
  let bubble: ReactNode;
  if (item.fromUser) {
    const style = {
      maxWidth, background: appearance === "dark" ? basePalette.bubbleUserDarkFill : basePalette.bubbleUserLightFill,
      boxShadow: userBubbleShadow(appearance), color: appearance === "dark" ? basePalette.bubbleUserDarkInk : "#ffffff",
    };
    bubble = <div className={`drop-bubble drop-bubble--user drop-bubble--user-${appearance}`} data-hit-rect="true" style={style}><TightText text={item.text} /></div>;
  } else {
    const classes = glass.useBlur ? `drop-bubble drop-bubble--glass drop-bubble--${appearance}` : `drop-bubble drop-bubble--${appearance}`;
    const style = { maxWidth, background: glass.backgroundColor, boxShadow: glass.boxShadow, color: glass.textColor };
    bubble = item.nudge ? (
      <div className={classes} data-hit-rect="true" style={style} onClick={(e) => { e.stopPropagation(); onOpenChat(); }}>
        <button type="button" className="drop-bubble-nudge-btn"><TightText text={item.text} /></button>
        <button type="button" className="drop-bubble-dismiss" aria-label="Dismiss note" title="Dismiss" onClick={(e) => { e.stopPropagation(); onDismissNudge(); }}>
          <Icon kind="close" size={10} />
        </button>
      </div>
    ) : (
      <div className={classes} data-hit-rect="true" style={style}><MarkdownView text={item.text} compact streaming={streaming} /></div>
    );
  }
  return (
    <div
      className={`drop-bubble-row ${item.fromUser ? "drop-bubble-row--user" : "drop-bubble-row--assistant"}`}
      style={bubbleMotion(index, motion)}
      onTransitionEnd={onLayout}
      onMouseEnter={() => setOver(true)}
      onMouseLeave={() => setOver(false)}
    >
      {bubble}
      {!item.fromUser && !item.nudge && <CopyButton text={item.text} visible={over && !streaming} glass={glass.useBlur} />}
    </div>
  );
}

export function PendingPill({ state, motion, index, onLayout }: { state: AppState; motion: Motion; index: number; onLayout(): void }) {
  const glass = glassSurface(state.glass, state.appearance);
  const palette = themePalette(state.appearance === "light");
  const action = state.chatAction.trim();
  return (
    <div className="drop-bubble-row drop-bubble-row--assistant" style={bubbleMotion(index, motion, true, { enter: 14, exit: 12 })} onTransitionEnd={onLayout}>
      <div className={`drop-pending-pill${glass.useBlur ? " drop-bubble--glass" : ""}`} data-hit-rect="true" role="status" aria-live="polite"
        style={{ background: glass.backgroundColor, boxShadow: glass.boxShadow, color: glass.textColor }}>
        <span className="drop-typing-dots">
          {[0, 200, 400].map((delay) => (
            <span key={delay} className={motion.reducedMotion ? "drop-typing-dot drop-typing-dot--static" : "drop-typing-dot"}
              style={{ background: palette.accentSystem, animationDelay: motion.reducedMotion ? undefined : `${delay}ms` }} />
          ))}
        </span>
        {action !== "" ? <span className="drop-pending-text">{action}</span> : <span className="sr-only">Zanvel is replying</span>}
      </div>
    </div>
  );
}
