// The page's chat store: "index.json" plus one "<chat id>.json" a chat, read and written through a
// file storage; sorted listings and the accent-blind search of the chat list.
import {
  chatJson,
  indexJson,
  isObject,
  readChat,
  readStoreEntry,
  summaryOf,
  type Chat,
  type ChatStoreEntry,
  type ChatSummary,
} from "./chatRecords";

export type ChatStorage = {
  readText(name: string): string | undefined;
  writeText(name: string, text: string): void;
  deleteFile(name: string): void;
  // Every file name the storage holds.
  names(): string[];
};

export type ChatSearchHit = { id: string; chat: string; message: string; title: string; excerpt: string; updated: number };

export const INDEX_FILE = "index.json";

export function chatFileName(id: string): string {
  return `${id}.json`;
}

function parseJson(text: string | undefined): { ok: true; value: unknown } | { ok: false } {
  if (text === undefined || text.trim() === "") return { ok: false };
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

function newestFirst(a: ChatSummary, b: ChatSummary): number {
  return b.updated - a.updated;
}

// Case- and accent-blind form of a text: NFD without the combining marks U+0300..U+036F.
export function foldForSearch(text: string): string {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}

// The stretch around a match: 30 characters before it, at least 80 from there and at least to the
// match's end, on one line, with "..." where text was cut.
export function excerptAround(text: string, position: number, length: number): string {
  const start = Math.max(0, position - 30);
  const end = Math.min(text.length, Math.max(start + 80, position + length));
  const body = text.slice(start, end).replace(/\n/g, " ").trim();
  return `${start > 0 ? "..." : ""}${body}${end < text.length ? "..." : ""}`;
}

export class ChatIndexStore {
  private index = new Map<string, ChatStoreEntry>();

  constructor(private readonly storage: ChatStorage) {
    this.reload();
  }

  // A missing index is an empty one. An index that does not read (not JSON, not an object) is
  // rebuilt from the chat files and not written: the next change writes it, and the core keeps
  // the damaged file aside before that.
  reload(): void {
    const text = this.storage.readText(INDEX_FILE);
    if (text === undefined) {
      this.index = new Map();
      return;
    }
    const parsed = parseJson(text);
    if (!parsed.ok || !isObject(parsed.value)) {
      this.index = this.rebuiltIndex();
      return;
    }
    const next = new Map<string, ChatStoreEntry>();
    for (const [id, value] of Object.entries(parsed.value)) {
      if (isObject(value)) next.set(id, readStoreEntry(value, id));
    }
    this.index = next;
  }

  // One entry per readable "<id>.json": its summary, "dirty" set, and the "base" this page knew.
  private rebuiltIndex(): Map<string, ChatStoreEntry> {
    const next = new Map<string, ChatStoreEntry>();
    for (const name of this.storage.names()) {
      if (name === INDEX_FILE || !name.endsWith(".json")) continue;
      const chat = this.chat(name.slice(0, -".json".length));
      if (chat) next.set(chat.id, { summary: summaryOf(chat), base: this.index.get(chat.id)?.base ?? null, dirty: true });
    }
    return next;
  }

  get entries(): ReadonlyMap<string, ChatStoreEntry> {
    return this.index;
  }

  get summaries(): ChatSummary[] {
    const listed = [...this.index.values()].map((entry) => entry.summary).filter((s) => !s.archived);
    return listed.sort((a, b) => Number(b.pinned) - Number(a.pinned) || newestFirst(a, b));
  }

  get archived(): ChatSummary[] {
    return [...this.index.values()]
      .map((entry) => entry.summary)
      .filter((s) => s.archived)
      .sort(newestFirst);
  }

  chat(id: string): Chat | undefined {
    const parsed = parseJson(this.storage.readText(chatFileName(id)));
    if (!parsed.ok || !isObject(parsed.value)) return undefined;
    return readChat(parsed.value, id);
  }

  put(chat: Chat, base: number | null, dirty: boolean): void {
    this.storage.writeText(chatFileName(chat.id), chatJson(chat));
    this.index.set(chat.id, { summary: summaryOf(chat), base, dirty });
    this.storage.writeText(INDEX_FILE, indexJson(this.index));
  }

  delete(id: string): void {
    this.storage.deleteFile(chatFileName(id));
    this.index.delete(id);
    this.storage.writeText(INDEX_FILE, indexJson(this.index));
  }

  search(query: string): ChatSearchHit[] {
    const needle = foldForSearch(query.trim());
    if (needle === "") return [];
    const hits: ChatSearchHit[] = [];
    for (const summary of this.summaries) {
      const chat = this.chat(summary.id);
      if (!chat) continue;
      const hit = searchChat(chat, summary, needle);
      if (hit) hits.push(hit);
    }
    return hits;
  }
}

function searchChat(chat: Chat, summary: ChatSummary, needle: string): ChatSearchHit | undefined {
  const hit = (message: string, excerpt: string): ChatSearchHit => ({
    id: `${chat.id}:${message}`,
    chat: chat.id,
    message,
    title: summary.title,
    excerpt,
    updated: summary.updated,
  });
  for (const message of chat.messages) {
    const position = foldForSearch(message.text).indexOf(needle);
    if (position >= 0) return hit(message.id, excerptAround(message.text, position, needle.length));
  }
  if (!foldForSearch(summary.title).includes(needle)) return undefined;
  const first = chat.messages.find((message) => message.text !== "");
  return first ? hit(first.id, excerptAround(first.text, 0, 0)) : hit("", excerptAround(summary.title, 0, 0));
}
