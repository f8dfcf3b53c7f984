// One message of the thread: the user's text as typed, or the reply's action chips and Markdown,
// with a copy button beside a finished reply; a turn that did not end normally says how it ended.
// A row renders again only when its message or its streaming flag changed, so a streaming reply
// leaves the finished rows alone.
import { memo } from "react";
import { Icon } from "../../common/Icon";
import { MarkdownView } from "../../common/markdown/MarkdownView";
import { writeClipboardText } from "../../common/markdown/CodeCard";
import { useCopiedFlag } from "../../common/useCopiedFlag";
import type { ChatMessage } from "./chatRecords";
import { statusNote } from "./chatView";

export const REPLY_COPIED_MS = 2000;

function CopyReplyButton({ text }: { text: string }) {
  const [copied, showCopied] = useCopiedFlag(REPLY_COPIED_MS);
  const copy = () => {
    if (writeClipboardText(text)) showCopied();
  };
  return (
    <button
      type="button"
      className={copied ? "chat-msg-copy chat-msg-copy--copied" : "chat-msg-copy"}
      aria-label={copied ? "Copied" : "Copy reply"}
      title={copied ? "Copied" : "Copy"}
      onClick={copy}
    >
      <Icon kind={copied ? "checkmark" : "copy"} size={12} lineWidth={1.7} />
    </button>
  );
}

function StatusNote({ message }: { message: ChatMessage }) {
  const note = statusNote(message);
  if (note === null) return null;
  return <div className={`chat-msg-status chat-msg-status--${message.status}`}>{note}</div>;
}

export const MessageRow = memo(function MessageRow({ message, streaming }: { message: ChatMessage; streaming: boolean }) {
  if (message.role === "user") {
    return (
      <div className="chat-msg-row chat-msg-row--user">
        <div className="chat-bubble chat-bubble--user">
          <div className="chat-user-text">{message.text}</div>
          <StatusNote message={message} />
        </div>
      </div>
    );
  }
  return (
    <div className="chat-msg-row chat-msg-row--zanvel">
      <div className="chat-bubble chat-bubble--zanvel">
        {message.actions.length > 0 && (
          <div className="chat-actions-strip">
            {message.actions.map((action, i) => (
              <span key={i} className="chat-action-chip">
                {action}
              </span>
            ))}
          </div>
        )}
        <MarkdownView text={message.text} streaming={streaming} />
        {!streaming && <StatusNote message={message} />}
      </div>
      {!streaming && message.text !== "" && <CopyReplyButton text={message.text} />}
    </div>
  );
});
