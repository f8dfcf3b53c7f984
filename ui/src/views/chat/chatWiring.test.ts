import { describe, expect, it, vi } from "vitest";
import { buildShellChat, connectShellChat, islandSyncArgs } from "./chatWiring";
import { FakeCore, textChunk } from "./fakeCore.testing";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const stored = (id: string, title: string, text: string) => JSON.stringify({ id, title, updated: 1, messages: [{ id: `${id}-1`, role: "user", text }] });
const index = (...ids: string[]) =>
  JSON.stringify(Object.fromEntries(ids.map((id, i) => [id, { summary: { id, title: id, updated: i, pinned: false, archived: false }, base: null, dirty: false }])));

async function idle(core: FakeCore, chat: Awaited<ReturnType<typeof buildShellChat>>) {
  for (let i = 0; i < 20 && chat.conversation.getSnapshot().replying; i++) await chat.conversation.currentWork;
  await settle();
  return core;
}

describe("the shell chat", () => {
  it.each([
    ["a stored active chat", "a", "a"],
    ["an active chat without a file", "ghost", null],
    ["no active chat", "", null],
  ])("opens %s", async (_what, activeChatId, opened) => {
    const core = new FakeCore(() => ({ chunks: [] }));
    core.listing = { files: { "a.json": stored("a", "A", "hi"), "index.json": index("a") }, activeChatId };
    const chat = await buildShellChat(core, vi.fn());
    const id = chat.conversation.getSnapshot().chat.id;
    if (opened) expect(id).toBe(opened);
    else expect(id).not.toBe("a");
    expect(chat.conversation.getSnapshot().summaries.map((s) => s.id)).toEqual(["a"]);
  });

  it("asks the core for persona and context, and hands the finished exchange to memory", async () => {
    const core = new FakeCore(() => ({ chunks: [textChunk("Sure.")] }));
    core.context = { persona: "Persona of today", attachments: [{ text: "[screen]" }] };
    const chat = await buildShellChat(core, vi.fn());
    chat.conversation.send("help me");
    await idle(core, chat);
    const chatId = chat.conversation.getSnapshot().chat.id;
    expect(core.commands("chat_context")).toEqual([{ chatId, latestUserText: "help me" }]);
    const body = core.requests[0].body as { systemInstruction: { parts: { text: string }[] }; contents: { parts: unknown[] }[] };
    expect(body.systemInstruction.parts[0].text.startsWith("Persona of today\n\n")).toBe(true);
    expect(body.contents[0].parts).toEqual([{ text: "help me" }, { text: "[screen]" }]);
    expect(core.commands("chat_learn")).toEqual([{ user: "help me", assistant: "Sure.", actions: [] }]);
  });

  it("mirrors the visible lines and the reply state on the island", async () => {
    const core = new FakeCore(() => ({ chunks: [textChunk("Hel"), textChunk("lo")] }));
    const chat = await buildShellChat(core, vi.fn());
    const disconnect = connectShellChat(core, chat, new EventTarget());
    chat.conversation.send("hi");
    await idle(core, chat);
    const syncs = core.commands("chat_sync_island");
    const started = syncs.find((s) => s.replying === true) as ReturnType<typeof islandSyncArgs>;
    expect(started).toMatchObject({ streaming: false, action: "" });
    expect(started.lines.map((l) => l.text)).toEqual(["hi"]);
    expect(syncs.some((s) => s.streaming === true)).toBe(true);
    const last = syncs.at(-1) as ReturnType<typeof islandSyncArgs>;
    expect(last).toMatchObject({ replying: false, streaming: false, action: "" });
    expect(last.lines.map((l) => [l.fromUser, l.text])).toEqual([[true, "hi"], [false, "Hello"]]);
    disconnect();
    const count = core.commands("chat_sync_island").length;
    chat.conversation.setMode("fast");
    expect(core.commands("chat_sync_island")).toHaveLength(count);
  });

  it("follows the core's store changes, to the named chat or the active one, until disconnected", async () => {
    const core = new FakeCore(() => ({ chunks: [] }));
    const chat = await buildShellChat(core, vi.fn());
    const disconnect = connectShellChat(core, chat, new EventTarget());
    await settle();
    core.listing = { files: { "d.json": stored("d", "Drop", "from island"), "e.json": stored("e", "E", "x"), "index.json": index("d", "e") }, activeChatId: "e" };
    core.emit("chat-store-updated", { chatId: "d" });
    await settle();
    expect(chat.conversation.getSnapshot().chat).toMatchObject({ id: "d", title: "Drop" });
    expect(chat.conversation.getSnapshot().summaries.map((s) => s.id)).toEqual(["e", "d"]);
    core.emit("chat-store-updated", {});
    await settle();
    expect(chat.conversation.getSnapshot().chat.id).toBe("e");
    disconnect();
    await settle();
    expect(core.listenerCount("chat-store-updated")).toBe(0);
  });

  it("keeps a running reply when the page goes away, and stops listening once disconnected", async () => {
    const core = new FakeCore(() => ({ chunks: [textChunk("Half")], end: { kind: "hang" } }));
    const chat = await buildShellChat(core, vi.fn());
    const page = new EventTarget();
    const disconnect = connectShellChat(core, chat, page);
    chat.conversation.send("long one");
    for (let i = 0; i < 50 && chat.conversation.getSnapshot().chat.messages.at(-1)?.text !== "Half"; i++) await settle();
    page.dispatchEvent(new Event("beforeunload"));
    const id = chat.conversation.getSnapshot().chat.id;
    expect(JSON.parse(core.files.get(`${id}.json`) ?? "null").messages.map((m: { text: string }) => m.text)).toEqual(["long one", "Half"]);
    expect(core.commands("chat_turn_cancel")).toHaveLength(1);
    await idle(core, chat);
    disconnect();
    chat.conversation.send("again");
    page.dispatchEvent(new Event("pagehide"));
    expect(core.commands("chat_turn_cancel")).toHaveLength(1);
  });

  it("reports a failed reply to the core for its log", async () => {
    const core = new FakeCore(() => ({ chunks: [], end: { kind: "error", error: "provider error: 401 bad key" } }));
    const chat = await buildShellChat(core, vi.fn());
    chat.conversation.send("hi");
    await idle(core, chat);
    expect(core.commands("chat_turn_failed")).toEqual([{ error: "provider error: 401 bad key" }]);
  });

  it("tells the window when the core refuses a write", async () => {
    const core = new FakeCore(() => ({ chunks: [textChunk("ok")] }));
    const refuse = core.invoke;
    core.invoke = async (command, args) => {
      if (command === "chat_store_write") throw "chat storage error: read-only file system";
      return refuse(command, args);
    };
    const outcomes = vi.fn();
    const chat = await buildShellChat(core, outcomes);
    chat.conversation.send("hi");
    await idle(core, chat);
    expect(outcomes).toHaveBeenCalledWith(expect.objectContaining({ kind: "failed", message: "chat storage error: read-only file system" }));
  });
});
