// The prompt on the compose card: which one is active, its answer draft, and the operations the
// card, the composer and the keyboard call. Answers go out as "drop-prompt-" events.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { allPrompts, isAgentPrompt, type AppState, type IslandPromptItem, type PromptQuestion } from "./islandState";
import {
  activeIndex, answerPayload, canSubmit, currentQuestion, enterOnStep, freshDraft, moveHighlight, selectStep, stepBack,
  stepNext, withAnswerText, withToggledOption, type PromptDraft, type ReplyMode,
} from "./prompts";
import type { IslandActions } from "./useIslandState";

export type ComposeLink = {
  showsPrompt: boolean;
  isOpen: boolean;
  forced: boolean;
  composerText: string;
  setComposerText(text: string): void;
  close(dismissViewedFinished: boolean): void;
  stopShowingPrompt(): void;
};

export function usePromptController(state: AppState, actions: IslandActions, link: ComposeLink, previewFirstActive: boolean) {
  const prompts = useMemo(() => allPrompts(state), [state]);
  const [selected, setSelected] = useState(0);
  const [activeId, setActiveId] = useState<string | null>(previewFirstActive ? (prompts[0]?.id ?? null) : null);
  const [draft, setDraft] = useState<PromptDraft>(() => freshDraft(previewFirstActive ? (prompts[0]?.id ?? null) : null));
  const linkRef = useRef(link);
  linkRef.current = link;

  const index = activeIndex(prompts, activeId, selected);
  const active: IslandPromptItem | null = link.showsPrompt && prompts.length > 0 ? prompts[index] : null;

  const activate = useCallback((id: string | null) => {
    const target = (id !== null ? prompts.find((p) => p.id === id) : undefined) ?? (id === null ? prompts[activeIndex(prompts, null, selected)] : prompts[0]);
    if (!target) return;
    setSelected(prompts.indexOf(target));
    setActiveId(target.id);
    actions.interactPrompt(target.id);
    if (draft.promptId !== target.id) {
      setDraft(freshDraft(target.id));
      linkRef.current.setComposerText("");
    }
  }, [prompts, selected, actions, draft.promptId]);

  const selectIndex = useCallback((i: number) => {
    const clamped = Math.max(0, Math.min(i, prompts.length - 1));
    const target = prompts[clamped];
    if (!target) return;
    setSelected(clamped);
    setActiveId(target.id);
    setDraft(freshDraft(target.id));
    linkRef.current.setComposerText("");
    actions.interactPrompt(target.id);
  }, [prompts, actions]);

  // A list change: an area showing a prompt that has gone closes.
  const ids = prompts.map((p) => p.id).join("\n");
  useEffect(() => {
    const l = linkRef.current;
    if (prompts.length === 0) {
      setSelected(0);
      setActiveId(null);
      if (l.showsPrompt) {
        if (l.isOpen && !l.forced) l.close(false);
        else l.stopShowingPrompt();
      }
      return;
    }
    setSelected((s) => Math.min(s, prompts.length - 1));
    if (l.showsPrompt && activeId !== null && !prompts.some((p) => p.id === activeId)) {
      setActiveId(null);
      if (l.isOpen && !l.forced) l.close(false);
    }
  }, [ids]);

  const update = (change: (d: PromptDraft) => PromptDraft) => setDraft(change);
  const question = active ? currentQuestion(active, draft) : null;

  const submit = () => {
    if (!active || !canSubmit(active, draft, link.composerText)) return;
    const payload = answerPayload(active, draft, link.composerText);
    setDraft(freshDraft(null));
    link.setComposerText("");
    actions.submitPrompt(payload);
    if (isAgentPrompt(active) && !link.forced) link.close(false);
  };

  const dismiss = (id: string) => {
    actions.dismissPrompt(id);
    if (active?.id === id && !link.forced) link.close(false);
  };

  return {
    prompts,
    active,
    index,
    draft,
    question,
    activate,
    clearActive: () => setActiveId(null),
    selectIndex,
    selectStep: (i: number) => update((d) => selectStep(d, i)),
    back: () => update(stepBack),
    next: () => active && update((d) => stepNext(active, d)),
    toggleOption: (q: PromptQuestion, label: string, i: number) =>
      update((d) => ({ ...withToggledOption(d, q, label), highlightedOption: i, keyboardNavigating: false })),
    hoverOption: (i: number) => update((d) => ({ ...d, highlightedOption: i, keyboardNavigating: false })),
    moveHighlight: (by: number) => question && update((d) => moveHighlight(question, d, by)),
    enterOnStep: () => active && update((d) => enterOnStep(active, d)),
    changeText: (questionId: string | null, text: string) => update((d) => withAnswerText(d, questionId, text)),
    setReplyMode: (mode: ReplyMode) => update((d) => (d.replyMode === mode ? d : { ...d, replyMode: mode })),
    canSubmit: active ? canSubmit(active, draft, link.composerText) : false,
    submit,
    dismiss,
    dismissAll: () => {
      setDraft(freshDraft(null));
      link.setComposerText("");
      for (const p of prompts) actions.dismissPrompt(p.id);
      if (!link.forced) link.close(false);
    },
    leaveUnread: (id: string) => {
      actions.leavePromptUnread(id);
      link.close(false);
    },
  };
}

export type PromptController = ReturnType<typeof usePromptController>;
