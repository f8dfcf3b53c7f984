// The island's state: inside the shell merged from "app-state", outside it built from the
// preview's query; the last "island-command"; and the outbound actions, answered locally in the
// preview.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { emitOutbound, isInShell } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { projectLetters } from "./compose";
import { DEFAULT_APP_STATE, mergeAppState, readIslandCommand, type AppState, type IslandCommand, type ReplyKind } from "./islandState";
import { previewOptions, SAMPLE_REPLY, simulatedLevels, type PreviewOptions } from "./preview";
import type { PromptAnswerPayload } from "./prompts";

export type IslandActions = {
  dismissNudge(): void;
  setReplyKind(kind: ReplyKind | null): void;
  setPickerOpen(open: boolean): void;
  sendChat(text: string, kind: ReplyKind | null, projectPath: string | null): void;
  pickProject(path: string): void;
  createProject(name: string): void;
  refreshProjects(): void;
  resetForChat(): void;
  newChat(): void;
  openChatWindow(): void;
  chatClosed(dismissViewedFinished: boolean): void;
  submitPrompt(payload: PromptAnswerPayload): void;
  dismissPrompt(id: string): void;
  interactPrompt(id: string): void;
  leavePromptUnread(id: string): void;
  pressed(): void;
  action(action: "chat" | "dashboard"): void;
};

const LEVEL_TICK_MS = 50;
const PREVIEW_REPLY_MS = 1200;

function useSimulatedLevels(preview: PreviewOptions | null, setState: (update: (s: AppState) => AppState) => void) {
  useEffect(() => {
    if (!preview || preview.fixedLevels) return;
    let t = 0;
    const timer = window.setInterval(() => {
      t += 0.05;
      setState((s) => ({ ...s, ...simulatedLevels(s, t) }));
    }, LEVEL_TICK_MS);
    return () => window.clearInterval(timer);
  }, [preview, setState]);
}

export function useIslandState() {
  const inShell = isInShell();
  const preview = useMemo(() => (inShell ? null : previewOptions(window.location.search)), [inShell]);
  const [state, setState] = useState<AppState>(() => preview?.state ?? DEFAULT_APP_STATE);
  const [command, setCommand] = useState<IslandCommand | null>(null);
  const replyTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    if (!inShell) return;
    const subscriptions = createSubscriptionSet();
    void subscriptions.add("app-state", (payload) => setState((old) => mergeAppState(old, payload)));
    void subscriptions.add("island-command", (payload) => {
      const read = readIslandCommand(payload);
      if (read) setCommand(read);
    });
    return () => subscriptions.dispose();
  }, [inShell]);

  useSimulatedLevels(preview, setState);
  useEffect(() => () => window.clearTimeout(replyTimer.current), []);

  const local = useCallback((update: (s: AppState) => AppState) => {
    if (!inShell) setState(update);
  }, [inShell]);

  const actions = useMemo<IslandActions>(() => {
    const send = (event: string, payload: unknown = {}) => emitOutbound({ event, payload });
    const removePrompt = (id: string) =>
      local((s) => ({ ...s, prompts: s.prompts.filter((p) => p.id !== id), localAgentPrompts: s.localAgentPrompts.filter((p) => p.id !== id) }));
    return {
      dismissNudge: () => {
        setState((s) => ({ ...s, nudge: "" }));
        send("island-dismiss-nudge");
      },
      setReplyKind: (kind) => {
        setState((s) => ({ ...s, dropChatKind: kind }));
        send("drop-chat-kind-changed", { kind });
      },
      setPickerOpen: (open) => setState((s) => ({ ...s, projectPickerOpen: open })),
      sendChat: (text, kind, projectPath) => {
        send("drop-chat-send", { text, kind, projectPath });
        local((s) => ({ ...s, chat: [...s.chat, { id: `local-${s.chat.length}`, fromUser: true, text }], chatReplying: true, chatAction: "Checking open windows…" }));
        if (inShell) return;
        window.clearTimeout(replyTimer.current);
        replyTimer.current = window.setTimeout(() => {
          setState((s) => ({ ...s, chat: [...s.chat, { id: `local-${s.chat.length}`, fromUser: false, text: SAMPLE_REPLY }], chatReplying: false, chatAction: "" }));
        }, PREVIEW_REPLY_MS);
      },
      pickProject: (path) => {
        setState((s) => ({ ...s, dropProjectPath: path, projectPickerOpen: false }));
        send("drop-project-pick", { path });
      },
      createProject: (name) => {
        send("drop-project-create", { name });
        setState((s) => ({ ...s, projectPickerOpen: false }));
        local((s) => {
          const path = `~/projects/${name}`;
          const project = { title: name, path, iconPath: null, emoji: null, letters: projectLetters(name), color: "sky" };
          return { ...s, projects: [...s.projects, project], dropProjectPath: path };
        });
      },
      refreshProjects: () => send("drop-projects-refresh"),
      resetForChat: () => {
        setState((s) => ({ ...s, dropChatKind: null, projectPickerOpen: false }));
        send("drop-projects-refresh");
      },
      newChat: () => {
        send("drop-chat-new");
        local((s) => ({ ...s, chat: [] }));
      },
      openChatWindow: () => send("drop-chat-open-window"),
      chatClosed: (dismissViewedFinished) => send("drop-chat-closed", { dismissViewedFinished }),
      submitPrompt: (payload) => {
        send("drop-prompt-submit", payload);
        removePrompt(payload.itemID);
      },
      dismissPrompt: (id) => {
        send("drop-prompt-dismiss", { id });
        removePrompt(id);
      },
      interactPrompt: (id) => send("drop-prompt-interact", { id }),
      leavePromptUnread: (id) => send("drop-prompt-leave-unread", { id }),
      pressed: () => send("island-pressed"),
      action: (action) => send("island-action", { action }),
    };
  }, [inShell, local]);

  return { state, preview, command, clearCommand: () => setCommand(null), actions };
}
