// The open conversation: messages in order, the question card, the pending dots with the running
// action, the failure banner and the end marker that follows new text.
import { memo, useLayoutEffect, useRef } from "react";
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

export const ChatThread = memo(function ChatThread({ snapshot, reduceMotion, onAnswer, onSkipQuestion }: Props) {
  const endRef = useRef<HTMLDivElement>(null);
  const messages = snapshot.chat.messages;
  const lastText = messages[messages.length - 1]?.text ?? "";
  const shownCount = useRef(-1);
  const groups = useRef<(readonly ChatMessage[])[]>([]);
  groups.current = rowGroups(visibleMessages(snapshot), groups.current);
  const streamingGroup = snapshot.replying ? groupOfMessage(groups.current, snapshot.replyID) : -1;
  // Before the frame is drawn, so that following the end costs no second layout and paint. A new
  // message glides there; text growing in the last one is followed at once, frame by frame.
  useLayoutEffect(() => {
    const glide = messages.length !== shownCount.current && !reduceMotion;
    shownCount.current = messages.length;
    endRef.current?.scrollIntoView?.({ behavior: glide ? "smooth" : "auto", block: "end" });
  }, [messages.length, lastText, reduceMotion]);

  return (
    <div className={messages.length === 0 ? "chat-thread chat-thread--empty" : "chat-thread"}>
      {messages.length === 0 ? (
        <div className="chat-empty-state">
          <ChatFace size={42} replying={snapshot.replying} reduceMotion={reduceMotion} />
          <div>Ask Zanvel anything</div>
        </div>
      ) : (
        <div className="chat-thread-rows">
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
