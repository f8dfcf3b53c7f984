// A fake of the core's chat commands and events for the conversation tests: scripted model calls
// streamed as "chat-turn-event", recorded commands, an in-memory chat folder.
import type { EventHandler } from "../../common/bridge";
import type { ChatBridge } from "./coreTurnStream";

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
  tools: Record<string, (args: Record<string, unknown>) => unknown> = {};
  labels: Record<string, string> = {};
  declarations: unknown[] = [];
  startFailure: unknown = null;
  listing: { files: Record<string, string>; activeChatId: string } = { files: {}, activeChatId: "" };
  context: unknown = { persona: "Core persona", attachments: [] };

  constructor(private readonly script: ModelScript) {}

  invoke = async (command: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ command, args });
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
        return tool ? tool(args.args as Record<string, unknown>) : { error: `Unknown tool ${String(args.name)}` };
      }
      case "chat_store_load":
        return { files: { ...this.listing.files }, activeChatId: this.listing.activeChatId };
      case "chat_context":
        return this.context;
      case "chat_store_write":
        this.files.set(String(args.name), String(args.content));
        return null;
      case "chat_store_delete":
        this.files.delete(String(args.name));
        return null;
      default:
        return null;
    }
  };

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
