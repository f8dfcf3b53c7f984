// The chat list: brand and new-chat button, the search field and one row per chat. Renders again
// only when one of its props changed.
import { memo } from "react";
import { Icon } from "../../common/Icon";
import { ChatFace } from "./ChatFaces";
import type { ChatSummary } from "./chatRecords";
import { deleteLabel, summaryTitle } from "./chatView";

export type ChatSidebarProps = {
  rows: ChatSummary[];
  openChatId: string;
  replying: boolean;
  reduceMotion: boolean;
  search: string;
  onSearch: (text: string) => void;
  onNewChat: () => void;
  onOpen: (id: string) => void;
  onDelete: (id: string) => void;
};

type RowProps = { summary: ChatSummary; selected: boolean; onOpen: (id: string) => void; onDelete: (id: string) => void };

const SummaryRow = memo(function SummaryRow({ summary, selected, onOpen, onDelete }: RowProps) {
  return (
    <div className={selected ? "chat-summary-row chat-summary-row--selected" : "chat-summary-row"}>
      <button type="button" className="chat-summary-btn" onClick={() => onOpen(summary.id)}>
        <span className="chat-summary-title">{summaryTitle(summary)}</span>
      </button>
      <button type="button" className="chat-summary-del" title="Delete" aria-label={deleteLabel(summary)} onClick={() => onDelete(summary.id)}>
        <Icon kind="close" size={10} lineWidth={1.6} />
      </button>
    </div>
  );
});

type ListProps = { rows: ChatSummary[]; openChatId: string; onOpen: (id: string) => void; onDelete: (id: string) => void };

// A keystroke in the search field that leaves the same rows renders none of them again.
const SummaryList = memo(function SummaryList({ rows, openChatId, onOpen, onDelete }: ListProps) {
  return (
    <div className="chat-summary-list">
      {rows.length === 0 ? (
        <div className="chat-summary-empty">No conversations yet</div>
      ) : (
        rows.map((summary) => <SummaryRow key={summary.id} summary={summary} selected={summary.id === openChatId} onOpen={onOpen} onDelete={onDelete} />)
      )}
    </div>
  );
});

export const ChatSidebar = memo(function ChatSidebar(props: ChatSidebarProps) {
  const { rows, openChatId, replying, reduceMotion, search, onSearch, onNewChat, onOpen, onDelete } = props;
  return (
    <aside className="chat-sidebar" aria-label="Conversations">
      <div className="chat-sidebar-top">
        <div className="chat-brand">
          <ChatFace size={24} replying={replying} reduceMotion={reduceMotion} />
          <span>Zanvel</span>
        </div>
        <button type="button" className="drop-composer-tool-btn" aria-label="New chat" title="New chat" onClick={onNewChat}>
          <Icon kind="newChat" size={14} lineWidth={1.7} />
        </button>
      </div>
      <input
        type="search"
        className="chat-search-input"
        placeholder="Search chats…"
        aria-label="Search chats"
        value={search}
        onChange={(event) => onSearch(event.target.value)}
      />
      <SummaryList rows={rows} openChatId={openChatId} onOpen={onOpen} onDelete={onDelete} />
    </aside>
  );
});
