// The compose area: opening and closing with the reveal and the bubbles' exit, the composer's
// text, the line that waits for a project, the core's commands, and the prompt on the card.
import { useCallback, useEffect, useRef, useState } from "react";
import { pickerRows, sendStep, startsNewChat } from "./compose";
import type { AppState, IslandCommand } from "./islandState";
import { ISLAND } from "./layout";
import type { PreviewOptions } from "./preview";
import type { IslandActions } from "./useIslandState";
import { usePromptController } from "./usePromptController";

export type OpenOptions = { focus?: boolean; forPrompt?: boolean; promptId?: string | null; draft?: string };

type Inputs = {
  state: AppState;
  actions: IslandActions;
  preview: PreviewOptions | null;
  reducedMotion: boolean;
  command: IslandCommand | null;
  clearCommand(): void;
  onOpen(): void;
};

export function useCompose({ state, actions, preview, reducedMotion, command, clearCommand, onOpen }: Inputs) {
  const forced = preview?.composeForced ?? false;
  const [isComposing, setComposing] = useState(forced);
  const [showsPrompt, setShowsPrompt] = useState(preview?.openOnPrompt ?? false);
  const [contentShown, setContentShown] = useState(forced);
  const [bubblesVisible, setBubblesVisible] = useState(forced);
  const [bubblesExiting, setBubblesExiting] = useState(false);
  const [draft, setDraft] = useState(preview?.draft ?? "");
  const [shouldFocus, setShouldFocus] = useState(forced);
  const [focusCount, setFocusCount] = useState(0);
  const [composerHeight, setComposerHeight] = useState<number>(preview?.openOnPrompt ? 73.5 : ISLAND.composerMinHeight);
  const lastClosedAt = useRef<number | null>(null);
  const waitingLine = useRef<string | null>(null);
  const revealTimer = useRef<number | undefined>(undefined);
  const exitTimer = useRef<number | undefined>(undefined);
  const stateRef = useRef(state);
  stateRef.current = state;

  const cancelTimers = () => {
    window.clearTimeout(revealTimer.current);
    window.clearTimeout(exitTimer.current);
  };
  useEffect(() => cancelTimers, []);

  const closeRef = useRef<(dismiss: boolean) => void>(() => undefined);
  const prompts = usePromptController(state, actions, {
    showsPrompt,
    isOpen: isComposing,
    forced,
    composerText: draft,
    setComposerText: setDraft,
    close: (dismiss) => closeRef.current(dismiss),
    stopShowingPrompt: () => setShowsPrompt(false),
  }, preview?.openOnPrompt ?? false);

  const resetForChat = useCallback(() => {
    waitingLine.current = null;
    actions.resetForChat();
  }, [actions]);

  const open = (options: OpenOptions = {}) => {
    const { focus = true, promptId = null } = options;
    cancelTimers();
    const forPrompt = (options.forPrompt ?? false) && prompts.prompts.length > 0;
    if (forPrompt) prompts.activate(promptId);
    else {
      prompts.clearActive();
      if (startsNewChat(stateRef.current, isComposing, lastClosedAt.current, Date.now())) actions.newChat();
      resetForChat();
      if (options.draft !== undefined) setDraft(options.draft);
    }
    setShowsPrompt(forPrompt);
    setBubblesExiting(false);
    setShouldFocus(true);
    setComposing(true);
    if (focus) setFocusCount((n) => n + 1);
    onOpen();
    if (reducedMotion) {
      setContentShown(true);
      setBubblesVisible(true);
      return;
    }
    setContentShown(false);
    setBubblesVisible(false);
    revealTimer.current = window.setTimeout(() => {
      setContentShown(true);
      setBubblesVisible(true);
    }, ISLAND.contentRevealDelayMs);
  };

  const close = (dismissViewedFinished = false) => {
    if (!isComposing || forced) return;
    lastClosedAt.current = Date.now();
    cancelTimers();
    setContentShown(false);
    setBubblesExiting(true);
    setBubblesVisible(false);
    setComposing(false);
    const shown = prompts.active;
    prompts.clearActive();
    setShouldFocus(false);
    if (dismissViewedFinished && showsPrompt && shown?.kind === "agentFinished") actions.dismissPrompt(shown.id);
    actions.chatClosed(dismissViewedFinished);
    exitTimer.current = window.setTimeout(() => {
      setBubblesExiting(false);
      setShowsPrompt(false);
    }, reducedMotion ? 240 : 480);
  };
  closeRef.current = close;

  useEffect(() => {
    if (!command) return;
    clearCommand();
    if (command.type === "openCompose") open({ focus: command.focus, forPrompt: command.forPrompt, promptId: command.promptId, draft: command.draft });
    else if (command.type === "openPrompt") open({ focus: command.focus, forPrompt: true, promptId: command.promptId });
    else close(command.dismissViewedFinished);
    // Only a new command acts; the handlers read the current render's state.
  }, [command]);

  const send = () => {
    const s = stateRef.current;
    if (s.projectPickerOpen) return pickFirstOrCreate();
    const text = draft.trim();
    if (text === "") return;
    setDraft("");
    if (sendStep(s) === "holdForProject") {
      waitingLine.current = text;
      actions.setPickerOpen(true);
      actions.refreshProjects();
      return;
    }
    actions.sendChat(text, s.dropChatKind, s.dropProjectPath);
  };

  const pick = (path: string) => {
    setDraft("");
    actions.pickProject(path);
    const line = waitingLine.current;
    waitingLine.current = null;
    if (line !== null) actions.sendChat(line, stateRef.current.dropChatKind, path);
  };

  const create = (name: string) => {
    const trimmed = name.trim();
    if (trimmed === "") return;
    setDraft("");
    actions.createProject(trimmed);
  };

  function pickFirstOrCreate() {
    const rows = pickerRows(stateRef.current.projects, draft);
    if (rows.matches.length > 0) pick(rows.matches[0].path);
    else if (rows.createName !== null) create(rows.createName);
  }

  const closePicker = () => {
    setDraft("");
    waitingLine.current = null;
    actions.setPickerOpen(false);
  };

  const togglePicker = () => {
    if (stateRef.current.projectPickerOpen) return closePicker();
    setDraft("");
    actions.refreshProjects();
    actions.setPickerOpen(true);
  };

  const reportComposerHeight = (height: number) => {
    const rounded = Math.min(168, Math.max(48, Math.round(height * 2) / 2));
    setComposerHeight((old) => (Math.abs(old - rounded) > 0.4 ? rounded : old));
  };

  return {
    forced, isComposing, showsPrompt, contentShown, bubblesVisible, bubblesExiting, draft, setDraft, shouldFocus, focusCount,
    focusInput: () => setFocusCount((n) => n + 1), composerHeight, reportComposerHeight,
    open, close, send, pick, create, pickFirstOrCreate, closePicker, togglePicker, prompts,
  };
}

export type ComposeArea = ReturnType<typeof useCompose>;
