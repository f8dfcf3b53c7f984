// The open conversation: messages in order, the question card, the pending dots with the running
// action, the failure banner and the end marker that follows new text.
import { memo, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { ChatFace } from "./ChatFaces";
import type { ChatSnapshot } from "./chatConversation";
import type { ChatMessage } from "./chatRecords";
import { groupOfMessage, rowGroups, showsPendingRow, visibleMessages } from "./chatView";
import { MessageRow } from "./MessageRow";
import { QuestionCard, type QuestionAnswers } from "./QuestionCard";

type Props = {
  snapshot: ChatSnapshot;
  reduceMotion: boolean;
  onAnswer: (answers: QuestionAnswers) => void;
  onSkipQuestion: () => void;
};

function PendingRow({ action, reduceMotion }: { action: string; reduceMotion: boolean }) {
  const dot = reduceMotion ? "drop-typing-dot drop-typing-dot--static chat-dot" : "drop-typing-dot chat-dot";
  return (
    <div className="chat-pending-row">
      <span className="drop-typing-dots" aria-hidden="true">
        {[0, 1, 2].map((i) => (
          <span key={i} className={dot} style={{ animationDelay: `${i * 200}ms` }} />
        ))}
      </span>
      {action !== "" && <span className="drop-pending-text">{action}</span>}
    </div>
  );
}

// A run of rows in their place in the thread; renders again only when one of its messages or the
// streaming one changed, so a streaming reply renders its own group alone.
const RowGroup = memo(function RowGroup({ messages, streamingId }: { messages: readonly ChatMessage[]; streamingId: string | null }) {
  return (
    <div className="chat-row-group">
      {messages.map((message) => (
        <MessageRow key={message.id} message={message} streaming={message.id === streamingId} />
      ))}
    </div>
  );
});

// How near its end, in pixels, a thread still counts as following it (its bottom padding and a
// little more).
const FOLLOW_SLACK = 40;

const UP_KEYS = new Set(["ArrowUp", "PageUp", "Home"]);

// Keeps a thread that follows its end at the end while its size or its rows' size changes after
// they were placed (a window shown or resized, rows laid out again as their renderer loads). Only
// the user moving up stops the following (a scroll that the browser makes as the rows shrink for
// a moment does not); scrolling back to the end starts it again.
function useFollowEnd(thread: HTMLDivElement | null, rows: HTMLDivElement | null, end: RefObject<HTMLDivElement | null>, following: RefObject<boolean>) {
  useEffect(() => {
    if (!thread || typeof ResizeObserver === "undefined") return;
    const onScroll = () => {
      if (thread.scrollHeight - thread.clientHeight - thread.scrollTop <= FOLLOW_SLACK) following.current = true;
    };
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY < 0) following.current = false;
    };
    const onKey = (event: KeyboardEvent) => {
      if (UP_KEYS.has(event.key)) following.current = false;
    };
    const onTouch = () => {
      following.current = false;
    };
    const observer = new ResizeObserver(() => {
      if (following.current) end.current?.scrollIntoView?.({ behavior: "auto", block: "end" });
    });
    observer.observe(thread);
    if (rows) observer.observe(rows);
    thread.addEventListener("scroll", onScroll, { passive: true });
    thread.addEventListener("wheel", onWheel, { passive: true });
    thread.addEventListener("keydown", onKey);
    thread.addEventListener("touchmove", onTouch, { passive: true });
    return () => {
      observer.disconnect();
      thread.removeEventListener("scroll", onScroll);
      thread.removeEventListener("wheel", onWheel);
      thread.removeEventListener("keydown", onKey);
      thread.removeEventListener("touchmove", onTouch);
    };
  }, [thread, rows, end, following]);
}

export const ChatThread = memo(function ChatThread({ snapshot, reduceMotion, onAnswer, onSkipQuestion }: Props) {
  const endRef = useRef<HTMLDivElement>(null);
  const [thread, setThread] = useState<HTMLDivElement | null>(null);
  const [rows, setRows] = useState<HTMLDivElement | null>(null);
  const following = useRef(true);
  const messages = snapshot.chat.messages;
  const lastText = messages[messages.length - 1]?.text ?? "";
  const chatId = snapshot.chat.id;
  const shown = useRef<{ chatId: string | null; count: number }>({ chatId: null, count: 0 });
  const groups = useRef<(readonly ChatMessage[])[]>([]);
  groups.current = rowGroups(visibleMessages(snapshot), groups.current);
  const streamingGroup = snapshot.replying ? groupOfMessage(groups.current, snapshot.replyID) : -1;
  // Before the frame is drawn, so that following the end costs no second layout and paint. A new
  // message glides there; text growing in the last one and a failure below it are followed at
  // once. A chat shown anew (opened, or loaded into a window that opens) starts at its end at once:
  // a hidden window draws no frames for a glide.
  useLayoutEffect(() => {
    const opened = shown.current.chatId !== chatId || shown.current.count === 0;
    const glide = !opened && messages.length !== shown.current.count && !reduceMotion;
    shown.current = { chatId, count: messages.length };
    following.current = true;
    endRef.current?.scrollIntoView?.({ behavior: glide ? "smooth" : "auto", block: "end" });
  }, [chatId, messages.length, lastText, snapshot.failure, reduceMotion]);
  useFollowEnd(thread, rows, endRef, following);

  return (
    <div ref={setThread} className={messages.length === 0 ? "chat-thread chat-thread--empty" : "chat-thread"}>
      {messages.length === 0 ? (
        <div className="chat-empty-state">
          <ChatFace size={42} replying={snapshot.replying} reduceMotion={reduceMotion} />
          <div>Ask Zanvel anything</div>
        </div>
      ) : (
        <div ref={setRows} className="chat-thread-rows">
          {groups.current.map((group, i) => (
            <RowGroup key={i} messages={group} streamingId={i === streamingGroup ? snapshot.replyID : null} />
          ))}
        </div>
      )}
      {snapshot.pendingQuestion && (
        <QuestionCard
          key={snapshot.pendingQuestion.id}
          pending={snapshot.pendingQuestion}
          reduceMotion={reduceMotion}
          onSubmit={onAnswer}
          onSkip={onSkipQuestion}
        />
      )}
      {showsPendingRow(snapshot) && <PendingRow action={snapshot.action} reduceMotion={reduceMotion} />}
      {snapshot.failure !== null && (
        <div className="chat-failure-banner" role="alert">
          {snapshot.failure}
        </div>
      )}
      <div ref={endRef} className="chat-thread-end" />
    </div>
  );
});
