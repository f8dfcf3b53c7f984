// The ready chat window: the chat list beside the open conversation, following the
// conversation's snapshots. The list, the thread and the composer get stable handlers, so that a
// streaming reply renders neither the list nor the composer again, and a search keystroke not the
// thread.
import { useCallback, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { usePrefersReducedMotion } from "../../common/useReducedMotion";
import type { ChatConversation } from "./chatConversation";
import type { StoreProblem } from "./chatFileMirror";
import type { ChatMode } from "./chatRecords";
import { ChatComposer } from "./ChatComposer";
import { ChatSidebar } from "./ChatSidebar";
import { ChatThread } from "./ChatThread";
import type { QuestionAnswers } from "./QuestionCard";
import { headerTitle, listedSummaries, sameItems } from "./chatView";
import { DeleteGuard } from "./deleteGuard";
import { useComposerFocus } from "./useComposerFocus";

const MODES: { mode: ChatMode; label: string }[] = [
  { mode: "fast", label: "Auto" },
  { mode: "thinking", label: "Thinking" },
];

export function ChatWindow({ conversation, storeProblem }: { conversation: ChatConversation; storeProblem: StoreProblem }) {
  const snapshot = useSyncExternalStore(conversation.subscribe, conversation.getSnapshot, conversation.getSnapshot);
  const reduceMotion = usePrefersReducedMotion();
  const [composer, setComposer] = useState("");
  const [search, setSearch] = useState("");
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const deleteGuard = useRef(new DeleteGuard());
  useComposerFocus(composerRef);
  const listed = useMemo(
    () => listedSummaries(snapshot.summaries, search, (query) => conversation.search(query)),
    [snapshot.summaries, search, conversation],
  );
  // The same rows as before stay the same array, so that the list is not rendered again.
  const shownRows = useRef(listed);
  if (!sameItems(shownRows.current, listed)) shownRows.current = listed;
  const rows = shownRows.current;

  const send = useCallback(() => {
    const text = composer.trim();
    if (text === "") return;
    setComposer("");
    conversation.send(text);
  }, [composer, conversation]);
  const newChat = useCallback(() => {
    conversation.newChat();
    composerRef.current?.focus();
  }, [conversation]);
  const open = useCallback((id: string) => conversation.open(id), [conversation]);
  const remove = useCallback(
    (id: string) => {
      if (deleteGuard.current.allows()) conversation.delete(id);
    },
    [conversation],
  );
  const stop = useCallback(() => conversation.stop(), [conversation]);
  const answer = useCallback((answers: QuestionAnswers) => conversation.submitQuestionAnswer(answers), [conversation]);
  const skipQuestion = useCallback(() => conversation.cancelQuestion(), [conversation]);

  return (
    <main className="chat-shell" aria-label="Zanvel Chat">
      <ChatSidebar
        rows={rows}
        openChatId={snapshot.chat.id}
        replying={snapshot.replying}
        reduceMotion={reduceMotion}
        search={search}
        onSearch={setSearch}
        onNewChat={newChat}
        onOpen={open}
        onDelete={remove}
      />
      <section className="chat-main">
        <header className="chat-header">
          <h1 className="chat-header-title">{headerTitle(snapshot)}</h1>
          <div className="drop-kind-toggle" role="group" aria-label="Chat mode">
            {MODES.map(({ mode, label }) => (
              <button
                key={mode}
                type="button"
                className={snapshot.mode === mode ? "drop-kind-pill drop-kind-pill--selected" : "drop-kind-pill"}
                aria-pressed={snapshot.mode === mode}
                onClick={() => conversation.setMode(mode)}
              >
                {label}
              </button>
            ))}
          </div>
        </header>
        {storeProblem !== null && (
          <div className="chat-store-problem" role="alert">
            {`Zanvel could not save this chat: ${storeProblem.message}`}
          </div>
        )}
        <ChatThread
          snapshot={snapshot}
          reduceMotion={reduceMotion}
          onAnswer={answer}
          onSkipQuestion={skipQuestion}
        />
        <ChatComposer ref={composerRef} text={composer} replying={snapshot.replying} onText={setComposer} onSend={send} onStop={stop} />
      </section>
    </main>
  );
}
