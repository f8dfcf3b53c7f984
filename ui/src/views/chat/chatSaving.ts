// Keeping the open chat in the store while a reply runs: the chat is written the way a reply cut
// off leaves it, so that a window closed mid-reply keeps what was saved, marked, and the writes
// come at most once per interval. Runs on the page's one thread.
import type { Chat, ChatMessage } from "./chatRecords";

export const SAVE_INTERVAL_MS = 1000;

// A reply worth keeping: one with text, pictures or files.
export function hasContent(message: ChatMessage): boolean {
  return message.text !== "" || message.images.length > 0 || message.files.length > 0;
}

// The chat as a reply cut off now leaves it: the reply message only when it has content, and then
// marked as interrupted, so that a chat read back after the window or the program went away
// mid-reply shows the reply as cut off.
export function interruptedForm(chat: Chat, replyId: string | null, updated: number): Chat {
  const messages = chat.messages.flatMap((m) => {
    if (m.id !== replyId) return [m];
    return hasContent(m) ? [{ ...m, status: "interrupted" as const }] : [];
  });
  return { ...chat, updated, messages };
}

// Runs `save` at once, or soon: once per interval however often it is asked for meanwhile.
export class ThrottledSave {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly intervalMs: number,
    private readonly save: () => void,
  ) {}

  soon(): void {
    if (this.intervalMs <= 0) this.now();
    else this.timer ??= setTimeout(() => this.now(), this.intervalMs);
  }

  now(): void {
    this.cancel();
    this.save();
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
