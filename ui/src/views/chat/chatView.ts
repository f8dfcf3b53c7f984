// What the chat window shows of a snapshot, as plain functions: visible messages, the pending row,
// the filtered chat list, titles and the composer's send key.
import type { ChatSnapshot } from "./chatConversation";
import type { ChatSearchHit } from "./chatIndexStore";
import { messageIndex, type ChatMessage, type ChatSummary } from "./chatRecords";

export function visibleMessages(snapshot: ChatSnapshot): ChatMessage[] {
  return snapshot.chat.messages.filter((m) => m.text !== "" || m.actions.length > 0);
}

// Whether two lists hold the same objects in the same order.
export function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

export const ROW_GROUP_SIZE = 32;

// The messages in runs of ROW_GROUP_SIZE by their place; a run whose messages are all the same
// objects as in `previous` is the earlier array itself.
export function rowGroups(messages: readonly ChatMessage[], previous: readonly (readonly ChatMessage[])[]): (readonly ChatMessage[])[] {
  const groups: (readonly ChatMessage[])[] = [];
  for (let start = 0; start < messages.length; start += ROW_GROUP_SIZE) {
    const group = messages.slice(start, start + ROW_GROUP_SIZE);
    const before = previous[groups.length];
    groups.push(before !== undefined && sameItems(before, group) ? before : group);
  }
  return groups;
}

// The run that holds the message `id`, or -1; looked for from the end, where a reply is.
export function groupOfMessage(groups: readonly (readonly ChatMessage[])[], id: string | null): number {
  for (let i = groups.length - 1; i >= 0; i--) if (messageIndex(groups[i], id) >= 0) return i;
  return -1;
}

// The line under a message whose turn did not end normally; null for every other message.
export function statusNote(message: ChatMessage): string | null {
  switch (message.status) {
    case "stopped":
      return "Stopped";
    case "interrupted":
      return "Interrupted";
    case "failed":
      return message.role === "user" ? "Not answered · left out of the conversation" : "Failed";
    default:
      return null;
  }
}

// The dots show before the first text of a reply and while an action runs.
export function showsPendingRow(snapshot: ChatSnapshot): boolean {
  if (!snapshot.replying) return false;
  const messages = snapshot.chat.messages;
  const at = messageIndex(messages, snapshot.replyID);
  return at < 0 || messages[at].text === "" || snapshot.action !== "";
}

export function listedSummaries(summaries: ChatSummary[], query: string, search: (query: string) => ChatSearchHit[]): ChatSummary[] {
  if (query.trim() === "") return summaries;
  const found = new Set(search(query).map((hit) => hit.chat));
  return summaries.filter((summary) => found.has(summary.id));
}

export function summaryTitle(summary: ChatSummary): string {
  return summary.title === "" ? "Untitled chat" : summary.title;
}

export function deleteLabel(summary: ChatSummary): string {
  return `Delete ${summary.title === "" ? "chat" : summary.title}`;
}

export function headerTitle(snapshot: ChatSnapshot): string {
  return snapshot.chat.title === "" ? "New conversation" : snapshot.chat.title;
}

export type ComposerKey = { key: string; shiftKey: boolean; isComposing: boolean; keyCode: number };

// Enter sends; Shift+Enter and keys of an input method that is composing a character do not.
export function isSendKey(event: ComposerKey): boolean {
  return event.key === "Enter" && !event.shiftKey && !event.isComposing && event.keyCode !== 229;
}
