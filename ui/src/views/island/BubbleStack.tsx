// The stack that hangs beside the drop: the project picker, the prompt card, or the chat
// bubbles with the pending pill; alone, the nudge under a closed island.
import { useLayoutEffect, useRef, useState } from "react";
import { Bubble, PendingPill, type Motion } from "./Bubbles";
import { bubbleItems } from "./compose";
import type { AppState } from "./islandState";
import type { IslandLayout } from "./layout";
import { ProjectPicker } from "./ProjectPicker";
import { PromptCard } from "./PromptCard";
import type { ComposeArea } from "./useCompose";

type Props = {
  state: AppState;
  layout: IslandLayout;
  compose: ComposeArea;
  nudgeOnly: boolean;
  reducedMotion: boolean;
  onLayout(): void;
  onOpenChat(): void;
  onDismissNudge(): void;
};

export function BubbleStack({ state, layout, compose, nudgeOnly, reducedMotion, onLayout, onOpenChat, onDismissNudge }: Props) {
  const scroll = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [overflow, setOverflow] = useState(false);
  const prompt = nudgeOnly ? null : compose.prompts.active;
  const items = nudgeOnly ? bubbleItems({ chat: [], nudge: state.nudge }) : bubbleItems(state);
  const pending = !nudgeOnly && !prompt && state.chatReplying && !state.chatStreaming;
  const maxHeight = layout.bubbleMaxHeight;
  const column = Math.round(0.88 * layout.bubbleColumnWidth);
  const motion: Motion = nudgeOnly
    ? { visible: true, exiting: false, reducedMotion }
    : { visible: compose.bubblesVisible, exiting: compose.bubblesExiting, reducedMotion };
  const last = items[items.length - 1];

  useLayoutEffect(() => {
    const measure = () => {
      const height = Math.ceil(list.current?.getBoundingClientRect().height ?? 0);
      setOverflow(height > maxHeight + 1);
      onLayout();
    };
    measure();
    const observer = new ResizeObserver(measure);
    if (list.current) observer.observe(list.current);
    return () => observer.disconnect();
  });

  useLayoutEffect(() => {
    if (!prompt && scroll.current) scroll.current.scrollTop = scroll.current.scrollHeight;
  }, [items.length, last?.text, pending, prompt?.id]);

  if (!nudgeOnly && state.projectPickerOpen && compose.isComposing) {
    return (
      <div className={outerClass(layout, false)} style={{ width: layout.bubbleColumnWidth + 36 }}>
        <ProjectPicker state={state} draft={compose.draft} width={layout.bubbleColumnWidth} maxHeight={maxHeight}
          onPick={compose.pick} onCreate={compose.create} onLayout={onLayout} />
      </div>
    );
  }
  const scrollClass = ["drop-bubble-scroll", nudgeOnly ? "drop-bubble-scroll--nudge-centered" : "", overflow ? "drop-bubble-scroll--overflow" : ""].filter(Boolean).join(" ");
  return (
    <div className={outerClass(layout, nudgeOnly)} style={{ width: layout.bubbleColumnWidth + 36 }}>
      <div ref={scroll} className={scrollClass} data-hit-rect={overflow ? "true" : undefined}
        style={{ maxHeight, minHeight: nudgeOnly ? maxHeight : undefined }} onScroll={onLayout}>
        <div ref={list} className="drop-bubble-list">
          {prompt ? (
            <PromptCard prompt={prompt} controller={compose.prompts} state={state} width={layout.bubbleColumnWidth} motion={motion} focus={compose.focusInput} onLayout={onLayout} />
          ) : (
            items.map((item, index) => (
              <Bubble key={item.id} item={item} index={index} state={state} motion={motion} streaming={state.chatStreaming && index === items.length - 1 && !item.fromUser}
                maxWidth={column} onLayout={onLayout} onOpenChat={onOpenChat} onDismissNudge={onDismissNudge} />
            ))
          )}
          {pending && <PendingPill state={state} motion={motion} index={items.length} onLayout={onLayout} />}
        </div>
      </div>
    </div>
  );
}

function outerClass(layout: IslandLayout, nudgeOnly: boolean): string {
  const classes = ["drop-stack-outer", nudgeOnly ? "drop-stack-outer--nudge" : "drop-stack-outer--compose"];
  if (!nudgeOnly && layout.stackUp && layout.isVerticalEdge) classes.push("drop-stack-outer--up");
  if (layout.isVerticalEdge) classes.push(layout.edge === "left" ? "drop-stack-align--left" : "drop-stack-align--right");
  return classes.join(" ");
}
