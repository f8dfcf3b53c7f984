// The in-page copy of the core's chat folder, as far as it was loaded (the index and the chats
// opened or searched; others are fetched by name): reads come from memory, every chat write (with its
// index entry) and deletion goes through to the core at once. Each change carries the next number
// of the page's sequence under "seq", which starts where the core's load put it, so the core
// applies them in the order they were made. The outcome of a name's latest change is reported to
// the listener (a refused or stale one as failed), while the in-page copy keeps it. A reload never
// rolls back a change the core may not have had when it read the folder, nor a newer load's files.
import { failureText } from "../../common/bridge";
import { chatFileName, INDEX_FILE, withIndexEntry, type ChatStorage } from "./chatIndexStore";
import type { ChatStoreEntry } from "./chatRecords";
import { RevisedFiles } from "./revisedFiles";

export type InvokeFn = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export type StoreWriteOutcome = { kind: "failed"; name: string; message: string } | { kind: "saved"; name: string };
export type StoreWriteListener = (outcome: StoreWriteOutcome) => void;

// "seq": where the loading page starts its sequence, and the load's place in the core's order.
export type ChatStoreListing = { files: Record<string, string>; activeChatId: string; seq: number };

// Reads the answer of `chat_store_load`, keeping only text files.
export function readStoreListing(value: unknown): ChatStoreListing {
  const record = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const files: Record<string, string> = {};
  if (typeof record.files === "object" && record.files !== null) {
    for (const [name, text] of Object.entries(record.files)) {
      if (typeof text === "string") Object.defineProperty(files, name, { value: text, enumerable: true });
    }
  }
  return {
    files,
    activeChatId: typeof record.activeChatId === "string" ? record.activeChatId : "",
    seq: typeof record.seq === "number" && Number.isSafeInteger(record.seq) ? record.seq : 0,
  };
}

// The whole folder, or only the files of `names`; with `activeChat`, also the chat the core
// names active.
export async function loadChatStore(invoke: InvokeFn, names?: string[], activeChat = false): Promise<ChatStoreListing> {
  const args: Record<string, unknown> = names ? { names } : {};
  if (activeChat) args.activeChat = true;
  return readStoreListing(await invoke("chat_store_load", args));
}

// A change made here: its number, whether the core answered it, and the index entry it set
// (null for a delete; absent for a file without one).
type LocalChange = { seq: number; answered: boolean; entry?: ChatStoreEntry | null };

// What the page knew when it asked for a load.
export type LoadMark = { seq: number; unanswered: ReadonlySet<string> };

export class ChatFileMirror implements ChatStorage {
  private readonly files = new RevisedFiles();
  private seq = 0;
  private readonly changes = new Map<string, LocalChange>();
  // The core's order of the load that last gave each name.
  private readonly loadedAt = new Map<string, number>();
  // Names asked for by `fetch` whose answer has not come yet.
  private readonly fetching = new Map<string, Promise<void>>();

  constructor(
    listing: ChatStoreListing,
    private readonly invoke: InvokeFn,
    private readonly onOutcome: StoreWriteListener = () => undefined,
  ) {
    this.applyLoad(listing, this.markLoad());
  }

  has(name: string): boolean {
    return this.files.has(name);
  }

  readText(name: string): string | undefined {
    return this.files.get(name);
  }

  revision(name: string): number | undefined {
    return this.files.revision(name);
  }

  names(): string[] {
    return [...this.files.keys()];
  }

  writeChat(id: string, text: string, entry: ChatStoreEntry): void {
    const name = chatFileName(id);
    this.files.set(name, text);
    this.setLocalEntry(id, entry);
    this.send("chat_store_write", name, { name, content: text, entry }, entry);
  }

  deleteChat(id: string): void {
    const name = chatFileName(id);
    this.files.delete(name);
    this.setLocalEntry(id, null);
    this.send("chat_store_delete", name, { name }, null);
  }

  // Makes the files of `names` readable here: those not held are loaded once (a name asked for
  // already waits for that answer). A file the core does not have stays absent.
  fetch(names: readonly string[]): Promise<void> {
    const waits: Promise<void>[] = [];
    const wanted: string[] = [];
    for (const name of new Set(names)) {
      const pending = this.fetching.get(name);
      if (pending) waits.push(pending);
      else if (!this.files.has(name)) wanted.push(name);
    }
    if (wanted.length > 0) {
      const mark = this.markLoad();
      const loaded = loadChatStore(this.invoke, wanted).then((listing) => this.applyLoad(listing, mark, wanted));
      const settled = loaded.finally(() => {
        for (const name of wanted) if (this.fetching.get(name) === settled) this.fetching.delete(name);
      });
      for (const name of wanted) this.fetching.set(name, settled);
      waits.push(settled);
    }
    return Promise.all(waits).then(() => undefined);
  }

  // Taken just before a load is asked for.
  markLoad(): LoadMark {
    const unanswered = new Set([...this.changes].filter(([, change]) => !change.answered).map(([name]) => name));
    return { seq: this.seq, unanswered };
  }

  // Takes a load's files: all of them, or those of `names` and any other the answer holds (a named
  // file missing from the answer is gone). Files that a later load already gave, and the changes
  // made here that the core may not have had when it read them, stay as they are here.
  applyLoad(listing: ChatStoreListing, mark: LoadMark, names?: readonly string[]): void {
    this.seq = Math.max(this.seq, listing.seq);
    const covered = [...new Set([...(names ?? this.files.keys()), ...Object.keys(listing.files)])];
    for (const name of covered) {
      if ((this.loadedAt.get(name) ?? -1) >= listing.seq || this.keepsLocal(name, mark)) continue;
      this.loadedAt.set(name, listing.seq);
      if (Object.hasOwn(listing.files, name)) this.files.set(name, listing.files[name]);
      else this.files.delete(name);
    }
    if (covered.includes(INDEX_FILE)) this.reapplyLocalEntries(mark);
  }

  private keepsLocal(name: string, mark: LoadMark): boolean {
    const change = this.changes.get(name);
    return change !== undefined && (change.seq > mark.seq || mark.unanswered.has(name));
  }

  // The loaded index holds the entries of the chats kept here as they are here.
  private reapplyLocalEntries(mark: LoadMark): void {
    for (const [name, change] of this.changes) {
      if (change.entry === undefined || !this.keepsLocal(name, mark)) continue;
      this.setLocalEntry(name.slice(0, -".json".length), change.entry);
    }
  }

  private setLocalEntry(id: string, entry: ChatStoreEntry | null): void {
    const index = withIndexEntry(this.files.get(INDEX_FILE), id, entry);
    if (index !== undefined) this.files.set(INDEX_FILE, index);
  }

  private send(command: string, name: string, args: Record<string, unknown>, entry: ChatStoreEntry | null): void {
    const seq = ++this.seq;
    const change: LocalChange = { seq, answered: false, entry };
    this.changes.set(name, change);
    const answered = (outcome: StoreWriteOutcome) => {
      change.answered = true;
      if (this.changes.get(name) === change) this.onOutcome(outcome);
    };
    this.invoke(command, { ...args, seq }).then(
      () => answered({ kind: "saved", name }),
      (reason: unknown) => answered({ kind: "failed", name, message: failureText(reason) }),
    );
  }
}

export type StoreProblem = { name: string; message: string } | null;

// The save problem the window shows: the latest refused change, until that file saves again.
export function nextStoreProblem(current: StoreProblem, outcome: StoreWriteOutcome): StoreProblem {
  if (outcome.kind === "failed") return { name: outcome.name, message: outcome.message };
  return current !== null && current.name === outcome.name ? null : current;
}
