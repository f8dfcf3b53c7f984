// The chat window's page: loads the chat store from the core and builds the conversation (or, in a
// plain browser, the preview one), then shows the window. Stays on its loading text when the store
// cannot be loaded.
import { useEffect, useState } from "react";
import { invoke, isInShell, listen } from "../../common/bridge";
import type { ChatConversation } from "./chatConversation";
import { nextStoreProblem, type StoreProblem } from "./chatFileMirror";
import { buildShellChat, connectShellChat } from "./chatWiring";
import { ChatWindow } from "./ChatWindow";
import { previewConversation } from "./previewBackend";

const shellBridge = { invoke: (command: string, args?: Record<string, unknown>) => invoke(command, args), listen };

export function ChatPage() {
  const [conversation, setConversation] = useState<ChatConversation | null>(null);
  const [storeProblem, setStoreProblem] = useState<StoreProblem>(null);

  useEffect(() => {
    if (!isInShell()) {
      const preview = previewConversation(window.location.search);
      setConversation(preview);
      return () => preview.stop();
    }
    let mounted = true;
    let disconnect: (() => void) | null = null;
    let built: ChatConversation | null = null;
    buildShellChat(shellBridge, (outcome) => {
      if (mounted) setStoreProblem((current) => nextStoreProblem(current, outcome));
    }).then(
      (chat) => {
        if (!mounted) return;
        built = chat.conversation;
        disconnect = connectShellChat(shellBridge, chat, window);
        setConversation(chat.conversation);
      },
      (reason: unknown) => console.warn("chat store load failed:", reason),
    );
    return () => {
      mounted = false;
      disconnect?.();
      built?.stop();
    };
  }, []);

  if (!conversation) {
    return <main className="chat-shell chat-shell--loading">Loading Zanvel Chat…</main>;
  }
  return <ChatWindow conversation={conversation} storeProblem={storeProblem} />;
}
