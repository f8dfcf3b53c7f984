// The in-page copy of the core's chat folder: reads come from memory, every write and deletion
// goes through to the core at once. Each change carries the next number of one page-wide sequence
// under "seq", so the core applies them in the order they were made; a change the core refuses is
// reported to the listener, while the in-page copy keeps it. The sequence follows the clock (in
// thousandths of a millisecond), so a page opened later never counts below an earlier one.
import { failureText } from "../../common/bridge";
import type { ChatStorage } from "./chatIndexStore";

export type InvokeFn = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export type StoreWriteOutcome = { kind: "failed"; name: string; message: string } | { kind: "saved"; name: string };
export type StoreWriteListener = (outcome: StoreWriteOutcome) => void;

export type ChatStoreListing = { files: Record<string, string>; activeChatId: string };

// Reads the answer of `chat_store_load`, keeping only text files.
export function readStoreListing(value: unknown): ChatStoreListing {
  const record = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const files: Record<string, string> = {};
  if (typeof record.files === "object" && record.files !== null) {
    for (const [name, text] of Object.entries(record.files)) {
      if (typeof text === "string") Object.defineProperty(files, name, { value: text, enumerable: true });
    }
  }
  return { files, activeChatId: typeof record.activeChatId === "string" ? record.activeChatId : "" };
}

export async function loadChatStore(invoke: InvokeFn): Promise<ChatStoreListing> {
  return readStoreListing(await invoke("chat_store_load", {}));
}

export class ChatFileMirror implements ChatStorage {
  private files = new Map<string, string>();
  private seq: number;

  constructor(
    files: Record<string, string>,
    private readonly invoke: InvokeFn,
    private readonly onOutcome: StoreWriteListener = () => undefined,
    private readonly clockMs: () => number = Date.now,
  ) {
    this.seq = this.clockSeq();
    this.replaceAll(files);
  }

  has(name: string): boolean {
    return this.files.has(name);
  }

  readText(name: string): string | undefined {
    return this.files.get(name);
  }

  names(): string[] {
    return [...this.files.keys()];
  }

  writeText(name: string, text: string): void {
    this.files.set(name, text);
    this.send("chat_store_write", name, { name, content: text });
  }

  deleteFile(name: string): void {
    this.files.delete(name);
    this.send("chat_store_delete", name, { name });
  }

  replaceAll(files: Record<string, string>): void {
    this.files = new Map(Object.entries(files));
  }

  private clockSeq(): number {
    return Math.floor(this.clockMs()) * 1000;
  }

  private send(command: string, name: string, args: Record<string, unknown>): void {
    this.seq = Math.max(this.seq + 1, this.clockSeq());
    this.invoke(command, { ...args, seq: this.seq }).then(
      () => this.onOutcome({ kind: "saved", name }),
      (reason: unknown) => this.onOutcome({ kind: "failed", name, message: failureText(reason) }),
    );
  }
}

export type StoreProblem = { name: string; message: string } | null;

// The save problem the window shows: the latest refused change, until that file saves again.
export function nextStoreProblem(current: StoreProblem, outcome: StoreWriteOutcome): StoreProblem {
  if (outcome.kind === "failed") return { name: outcome.name, message: outcome.message };
  return current !== null && current.name === outcome.name ? null : current;
}
