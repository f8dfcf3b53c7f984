// The page's chat store: "index.json" plus one "<chat id>.json" a chat, read through a file storage
// that writes each chat together with its own index entry, so that no writer replaces another's
// entries; sorted listings and the accent-blind search of the chat list.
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
  // A number that changes whenever the file's text changes; undefined for a file not held.
  revision(name: string): number | undefined;
  // Writes "<id>.json" and sets the chat's entry in "index.json", the other entries untouched.
  writeChat(id: string, text: string, entry: ChatStoreEntry): void;
  // Deletes "<id>.json" and the chat's entry in "index.json".
  deleteChat(id: string): void;
  // Every file name the storage holds.
  names(): string[];
  // Makes the files of `names` readable, for a storage that holds only some of the folder; one
  // that holds it all answers at once.
  fetch(names: readonly string[]): Promise<void>;
};

export type ChatSearchHit = { id: string; chat: string; message: string; title: string; excerpt: string; updated: number };

export const INDEX_FILE = "index.json";

export function chatFileName(id: string): string {
  return `${id}.json`;
}

// The chat id of a chat file's name; undefined for the index and other names.
export function chatIdOfFile(name: string): string | undefined {
  return name !== INDEX_FILE && name.endsWith(".json") ? name.slice(0, -".json".length) : undefined;
}

// The index text with one chat's entry set, or removed when `entry` is null; an index that does
// not read as an object stays as it is.
export function withIndexEntry(indexText: string | undefined, id: string, entry: ChatStoreEntry | null): string | undefined {
  const parsed = indexText === undefined ? { ok: true as const, value: {} } : parseJson(indexText);
  if (!parsed.ok || !isObject(parsed.value)) return indexText;
  const entries = new Map<string, ChatStoreEntry>();
  for (const [key, value] of Object.entries(parsed.value)) {
    if (isObject(value)) entries.set(key, readStoreEntry(value, key));
  }
  if (entry === null) entries.delete(id);
  else entries.set(id, entry);
  return indexJson(new Map([...entries].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))));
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

// What search reads of one chat: its messages' ids and folded texts, from one revision of its file.
type SearchText = { revision: number; messages: { id: string; text: string; folded: string }[] };

// A search of one needle: the file revision and listing each listed chat had, and the hits.
type PastSearch = {
  needle: string;
  seen: Map<string, { revision: number | undefined; summary: ChatSummary }>;
  hits: Map<string, ChatSearchHit>;
};
// The searches kept to narrow later keystrokes from.
const PAST_SEARCHES = 16;

export class ChatIndexStore {
  private index = new Map<string, ChatStoreEntry>();
  private readonly searchTexts = new Map<string, SearchText>();
  private readonly pastSearches = new Map<string, PastSearch>();
  // Each chat's file name, made once: a name built anew is hashed anew at every lookup.
  private readonly fileNames = new Map<string, string>();
  // The sorted listings of the index as it stands, made when first asked for after a change.
  private listings: { summaries: ChatSummary[]; archived: ChatSummary[] } | null = null;

  constructor(private readonly storage: ChatStorage) {
    this.reload();
  }

  // A missing index is an empty one. An index that does not read (not JSON, not an object) is
  // rebuilt from the chat files here; the core keeps the damaged file aside and rebuilds its own.
  reload(): void {
    this.listings = null;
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
      const id = chatIdOfFile(name);
      if (id === undefined) continue;
      const chat = this.chat(id);
      if (chat) next.set(chat.id, { summary: summaryOf(chat), base: this.index.get(chat.id)?.base ?? null, dirty: true });
    }
    return next;
  }

  get entries(): ReadonlyMap<string, ChatStoreEntry> {
    return this.index;
  }

  // The same array until the index changes.
  get summaries(): ChatSummary[] {
    return this.sortedListings().summaries;
  }

  get archived(): ChatSummary[] {
    return this.sortedListings().archived;
  }

  private sortedListings() {
    if (this.listings === null) {
      const all = [...this.index.values()].map((entry) => entry.summary);
      this.listings = {
        summaries: all.filter((s) => !s.archived).sort((a, b) => Number(b.pinned) - Number(a.pinned) || newestFirst(a, b)),
        archived: all.filter((s) => s.archived).sort(newestFirst),
      };
    }
    return this.listings;
  }

  // Whether the chat's file is here to read (it may be listed and not loaded yet).
  holds(id: string): boolean {
    return this.chatText(id) !== undefined;
  }

  private chatText(id: string): string | undefined {
    return this.storage.readText(this.fileName(id));
  }

  private chatRevision(id: string): number | undefined {
    return this.storage.revision(this.fileName(id));
  }

  private fileName(id: string): string {
    let name = this.fileNames.get(id);
    if (name === undefined) {
      name = chatFileName(id);
      this.fileNames.set(id, name);
    }
    return name;
  }

  // Loads the files of the chats `ids`.
  fetch(ids: readonly string[]): Promise<void> {
    return this.storage.fetch(ids.map(chatFileName));
  }

  chat(id: string): Chat | undefined {
    const parsed = parseJson(this.storage.readText(chatFileName(id)));
    if (!parsed.ok || !isObject(parsed.value)) return undefined;
    return readChat(parsed.value, id);
  }

  put(chat: Chat, base: number | null, dirty: boolean): void {
    const entry = { summary: summaryOf(chat), base, dirty };
    this.index.set(chat.id, entry);
    this.listings = null;
    this.storage.writeChat(chat.id, chatJson(chat), entry);
  }

  delete(id: string): void {
    this.index.delete(id);
    this.listings = null;
    this.fileNames.delete(id);
    this.storage.deleteChat(id);
  }

  // Each keystroke narrows the search it extends: a chat that did not match a part of the needle,
  // and whose file and listing are the same since, cannot match the needle, and one whose file and
  // listing are the same as at an earlier search of the same needle gives that search's hit.
  search(query: string): ChatSearchHit[] {
    const needle = foldForSearch(query.trim());
    if (needle === "") return [];
    const base = this.narrowestSearchWithin(needle);
    const searched: PastSearch = { needle, seen: new Map(), hits: new Map() };
    const hits: ChatSearchHit[] = [];
    for (const summary of this.summaries) {
      const seen = { revision: this.chatRevision(summary.id), summary };
      searched.seen.set(summary.id, seen);
      const before = base?.seen.get(summary.id);
      const unchanged = before !== undefined && before.revision === seen.revision && before.summary === summary;
      const hit = unchanged && !base?.hits.has(summary.id) ? undefined : unchanged && base?.needle === needle ? base.hits.get(summary.id) : this.searchOne(summary, needle);
      if (!hit) continue;
      searched.hits.set(summary.id, hit);
      hits.push(hit);
    }
    this.pastSearches.delete(needle);
    this.pastSearches.set(needle, searched);
    for (const old of this.pastSearches.keys()) {
      if (this.pastSearches.size <= PAST_SEARCHES) break;
      this.pastSearches.delete(old);
    }
    return hits;
  }

  // The kept search of the longest needle that `needle` holds.
  private narrowestSearchWithin(needle: string): PastSearch | undefined {
    let found: PastSearch | undefined;
    for (const past of this.pastSearches.values()) {
      if (needle.includes(past.needle) && (!found || past.needle.length > found.needle.length)) found = past;
    }
    return found;
  }

  private searchOne(summary: ChatSummary, needle: string): ChatSearchHit | undefined {
    const text = this.searchText(summary.id);
    return text ? searchChat(summary, text, needle) : undefined;
  }

  // The chat's search text, read again only when its file changed.
  private searchText(id: string): SearchText | undefined {
    const revision = this.chatRevision(id);
    if (revision === undefined) return undefined;
    const known = this.searchTexts.get(id);
    if (known?.revision === revision) return known;
    const chat = this.chat(id);
    if (!chat) return undefined;
    const text = { revision, messages: chat.messages.map((m) => ({ id: m.id, text: m.text, folded: foldForSearch(m.text) })) };
    this.searchTexts.set(id, text);
    return text;
  }
}

function searchChat(summary: ChatSummary, text: SearchText, needle: string): ChatSearchHit | undefined {
  const hit = (message: string, excerpt: string): ChatSearchHit => ({
    id: `${summary.id}:${message}`,
    chat: summary.id,
    message,
    title: summary.title,
    excerpt,
    updated: summary.updated,
  });
  for (const message of text.messages) {
    const position = message.folded.indexOf(needle);
    if (position >= 0) return hit(message.id, excerptAround(message.text, position, needle.length));
  }
  if (!foldForSearch(summary.title).includes(needle)) return undefined;
  const first = text.messages.find((message) => message.text !== "");
  return first ? hit(first.id, excerptAround(first.text, 0, 0)) : hit("", excerptAround(summary.title, 0, 0));
}
