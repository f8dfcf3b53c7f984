// A fake of the core's chat commands and events for the conversation tests: scripted model calls
// streamed as "chat-turn-event", recorded commands, an in-memory chat folder kept by the core
// store's rules (entries set per chat, numbered changes in order, stale ones refused, a sequence
// start handed out by every load), and store commands that can be held and let run in any order.
import type { EventHandler } from "../../common/bridge";
import { chatFileName, chatIdOfFile, INDEX_FILE, withIndexEntry } from "./chatIndexStore";
import { summaryOf, type Chat, type ChatStoreEntry } from "./chatRecords";
import type { ChatBridge } from "./coreTurnStream";

const SEQ_EPOCH_STEP = 2 ** 20;
const STORE_COMMANDS = new Set(["chat_store_load", "chat_store_write", "chat_store_delete"]);

export type ScriptedCall = {
  chunks: unknown[];
  // How the turn ends after its chunks: normally, with an error event, or never (until cancelled).
  end?: { kind: "done" } | { kind: "error"; error?: string } | { kind: "hang" };
};
export type ModelScript = (request: { model: string; body: Record<string, unknown>; index: number }) => ScriptedCall;

export const textChunk = (text: string, extra: Record<string, unknown> = {}) => ({
  candidates: [{ content: { role: "model", parts: [{ text, ...extra }] } }],
});
export const partsChunk = (parts: unknown[], candidate: Record<string, unknown> = {}) => ({
  candidates: [{ content: { role: "model", parts }, ...candidate }],
});
export const callChunk = (name: string, args: Record<string, unknown>, id?: string) =>
  partsChunk([{ functionCall: { name, args, ...(id ? { id } : {}) } }]);

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

export class FakeCore implements ChatBridge {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly requests: { model: string; body: Record<string, unknown>; turnId: string }[] = [];
  readonly files = new Map<string, string>();
  private readonly handlers = new Map<string, Set<EventHandler>>();
  private readonly cancelled = new Set<string>();
  tools: Record<string, (args: Record<string, unknown>, chatId: string) => unknown> = {};
  // The chats whose user turns the page told the core of, in order.
  readonly userTurns: string[] = [];
  labels: Record<string, string> = {};
  declarations: unknown[] = [];
  startFailure: unknown = null;
  activeChatId = "";
  context: unknown = { persona: "Core persona", attachments: [] };
  // While true, store commands wait in `held` until released.
  holdStore = false;
  readonly held: { command: string; run: () => void }[] = [];
  private readonly applied = new Map<string, number>();
  private highestSeq = 0;

  constructor(private readonly script: ModelScript) {}

  // The folder as the core would have it, the chat the window opens first.
  set listing(value: { files: Record<string, string>; activeChatId: string }) {
    this.files.clear();
    for (const [name, text] of Object.entries(value.files)) this.files.set(name, text);
    this.activeChatId = value.activeChatId;
  }

  // The core's own save of a chat (the island's): its file and its entry, "base" kept.
  saveChat(chat: Chat): void {
    const old = this.entries()[chat.id] as { base?: number | null } | undefined;
    this.files.set(chatFileName(chat.id), JSON.stringify(chat));
    this.setEntry(chat.id, { summary: summaryOf(chat), base: old?.base ?? null, dirty: true });
  }

  entries(): Record<string, unknown> {
    return JSON.parse(this.files.get(INDEX_FILE) ?? "{}") as Record<string, unknown>;
  }

  // Runs the held store commands, in the given order of their places in `held` (all by default).
  release(order: number[] = this.held.map((_, i) => i)): void {
    const chosen = order.map((i) => this.held[i]);
    for (const i of [...order].sort((a, b) => b - a)) this.held.splice(i, 1);
    for (const command of chosen) command.run();
  }

  invoke = async (command: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ command, args });
    if (this.holdStore && STORE_COMMANDS.has(command)) {
      return new Promise((resolve, reject) => {
        this.held.push({
          command,
          run: () => {
            try {
              resolve(this.store(command, args));
            } catch (reason) {
              reject(reason);
            }
          },
        });
      });
    }
    if (STORE_COMMANDS.has(command)) return this.store(command, args);
    switch (command) {
      case "chat_turn_start":
        if (this.startFailure !== null) throw this.startFailure;
        this.startTurn(args);
        return null;
      case "chat_turn_cancel":
        this.cancelled.add(String(args.turnId));
        return null;
      case "chat_tool_declarations":
        return this.declarations;
      case "chat_tool_label":
        return this.labels[String(args.name)] ?? String(args.name);
      case "chat_tool_run": {
        const tool = this.tools[String(args.name)];
        return tool ? tool(args.args as Record<string, unknown>, String(args.chatId ?? "")) : { error: `Unknown tool ${String(args.name)}` };
      }
      case "chat_context":
        if (args.userTurn === true) this.userTurns.push(String(args.chatId));
        return this.context;
      default:
        return null;
    }
  };

  private store(command: string, args: Record<string, unknown>): unknown {
    const name = String(args.name);
    if (command === "chat_store_load") {
      const names = Array.isArray(args.names) ? args.names.map(String) : undefined;
      if (names && args.activeChat === true && this.activeChatId !== "") names.push(chatFileName(this.activeChatId));
      return this.load(names);
    }
    const seq = typeof args.seq === "number" ? args.seq : undefined;
    if (seq !== undefined && seq <= (this.applied.get(name) ?? -Infinity)) throw `chat storage error: stale change of ${name}`;
    if (seq !== undefined) {
      this.applied.set(name, seq);
      this.highestSeq = Math.max(this.highestSeq, seq);
    }
    const id = chatIdOfFile(name);
    if (command === "chat_store_write") {
      this.files.set(name, String(args.content));
      if (args.entry !== undefined && id !== undefined) this.setEntry(id, args.entry as ChatStoreEntry);
    } else {
      this.files.delete(name);
      if (id !== undefined) this.setEntry(id, null);
    }
    return null;
  }

  private load(names?: string[]) {
    this.highestSeq = (Math.floor(this.highestSeq / SEQ_EPOCH_STEP) + 1) * SEQ_EPOCH_STEP;
    const files: Record<string, string> = {};
    for (const [name, text] of this.files) if (!names || names.includes(name)) files[name] = text;
    return { files, activeChatId: this.activeChatId, seq: this.highestSeq };
  }

  private setEntry(id: string, entry: ChatStoreEntry | null): void {
    const index = withIndexEntry(this.files.get(INDEX_FILE), id, entry);
    if (index !== undefined) this.files.set(INDEX_FILE, index);
  }

  listen = async (event: string, handler: EventHandler) => {
    const set = this.handlers.get(event) ?? new Set();
    set.add(handler);
    this.handlers.set(event, set);
    return () => {
      set.delete(handler);
    };
  };

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler({ event, id: 0, payload });
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  commands(name: string) {
    return this.calls.filter((call) => call.command === name).map((call) => call.args);
  }

  private startTurn(args: Record<string, unknown>): void {
    const turnId = String(args.turnId);
    const request = { model: String(args.model), body: args.body as Record<string, unknown>, turnId };
    this.requests.push(request);
    const scripted = this.script({ ...request, index: this.requests.length - 1 });
    void (async () => {
      for (const data of scripted.chunks) {
        await tick();
        if (this.cancelled.has(turnId)) return;
        this.emit("chat-turn-event", { turnId, kind: "chunk", data });
      }
      await tick();
      const end = scripted.end ?? { kind: "done" };
      if (end.kind === "hang" || this.cancelled.has(turnId)) return;
      this.emit("chat-turn-event", end.kind === "done" ? { turnId, kind: "done" } : { turnId, kind: "error", error: end.error });
    })();
  }
}
