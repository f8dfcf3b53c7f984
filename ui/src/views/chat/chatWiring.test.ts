import { describe, expect, it, vi } from "vitest";
import { buildShellChat, connectShellChat, ISLAND_LINES, islandSyncArgs } from "./chatWiring";
import { newChat, newMessage } from "./chatRecords";
import { callChunk, FakeCore, textChunk, type ModelScript } from "./fakeCore.testing";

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

  // A folder of many chats: the window reads the index and the chat it opens, and the others when
  // they are opened or searched.
  function manyChats(count: number) {
    const core = new FakeCore(() => ({ chunks: [] }));
    const ids = Array.from({ length: count }, (_, i) => `c${i}`);
    const files: Record<string, string> = { "index.json": index(...ids) };
    for (const id of ids) files[`${id}.json`] = stored(id, id, `words of ${id}`);
    core.listing = { files, activeChatId: "c0" };
    return { core, ids };
  }
  const loadedNames = (core: FakeCore) => core.commands("chat_store_load").map((args) => args.names);

  it("opens with the index and the active chat alone, lists every chat and opens the others when asked", async () => {
    const { core, ids } = manyChats(6);
    const chat = await buildShellChat(core, vi.fn());
    expect(core.commands("chat_store_load")).toEqual([{ names: ["index.json"], activeChat: true }]);
    expect(chat.mirror.names().sort()).toEqual(["c0.json", "index.json"]);
    const snapshot = chat.conversation.getSnapshot();
    expect(snapshot.chat.messages.map((m) => m.text)).toEqual(["words of c0"]);
    expect(snapshot.summaries.map((s) => s.id).sort()).toEqual([...ids].sort());

    chat.conversation.open("c3");
    await settle();
    expect(chat.conversation.getSnapshot().chat).toMatchObject({ id: "c3", title: "c3" });
    expect(chat.conversation.getSnapshot().chat.messages.map((m) => m.text)).toEqual(["words of c3"]);
    chat.conversation.open("c0");
    chat.conversation.open("c3");
    expect(chat.conversation.getSnapshot().chat.id).toBe("c3");
    expect(loadedNames(core)).toEqual([["index.json"], ["c3.json"]]);
  });

  it("opens the chat asked for last when loads answer out of order, and none once a reply started", async () => {
    const { core } = manyChats(4);
    const chat = await buildShellChat(core, vi.fn());
    core.holdStore = true;
    chat.conversation.open("c1");
    chat.conversation.open("c2");
    core.release([1, 0]);
    await settle();
    expect(chat.conversation.getSnapshot().chat.id).toBe("c2");
    chat.conversation.open("c3");
    chat.conversation.send("stay here");
    core.holdStore = false;
    core.release();
    await idle(core, chat);
    expect(chat.conversation.getSnapshot().chat.id).toBe("c2");
  });

  it("searches the chats not loaded yet once they came, asking for each only once", async () => {
    const { core } = manyChats(5);
    const chat = await buildShellChat(core, vi.fn());
    expect(chat.conversation.search("words of c4")).toEqual([]);
    chat.conversation.search("words of c");
    const listedBefore = chat.conversation.getSnapshot().summaries;
    let updates = 0;
    chat.conversation.subscribe(() => updates++);
    await settle();
    expect(updates).toBeGreaterThan(0);
    // A new listing, so that a list filtered by the search is filtered again with the chats come.
    expect(chat.conversation.getSnapshot().summaries).not.toBe(listedBefore);
    expect(chat.conversation.getSnapshot().summaries).toEqual(listedBefore);
    expect(chat.conversation.search("words of c4").map((hit) => hit.chat)).toEqual(["c4"]);
    expect(chat.conversation.search("words").map((hit) => hit.chat).sort()).toEqual(["c0", "c1", "c2", "c3", "c4"]);
    expect(loadedNames(core)).toEqual([["index.json"], ["c1.json", "c2.json", "c3.json", "c4.json"]]);
  });

  it("asks again for the chats to search when their load failed", async () => {
    const { core } = manyChats(3);
    let refuse = false;
    const invoke = async (command: string, args?: Record<string, unknown>) => {
      if (command === "chat_store_load" && refuse) throw "chat storage error: busy";
      return core.invoke(command, args);
    };
    const chat = await buildShellChat({ invoke, listen: core.listen }, vi.fn());
    refuse = true;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    try {
      chat.conversation.search("words");
      await settle();
      expect(chat.conversation.search("words of c2")).toEqual([]);
      await settle();
      refuse = false;
      chat.conversation.search("words of c");
      await settle();
      expect(chat.conversation.search("words of c2").map((hit) => hit.chat)).toEqual(["c2"]);
    } finally {
      warn.mockRestore();
    }
  });

  it("reloads the index, the chats it holds and the active chat when the core names no chat", async () => {
    const { core } = manyChats(4);
    const chat = await buildShellChat(core, vi.fn());
    const disconnect = connectShellChat(core, chat, new EventTarget());
    chat.conversation.open("c2");
    await settle();
    core.activeChatId = "c3";
    core.emit("chat-store-updated", {});
    await settle();
    expect(core.commands("chat_store_load").at(-1)).toEqual({ names: ["index.json", "c0.json", "c2.json"], activeChat: true });
    expect(chat.mirror.names().sort()).toEqual(["c0.json", "c2.json", "c3.json", "index.json"]);
    expect(chat.conversation.getSnapshot().chat.id).toBe("c3");
    disconnect();
  });

  it("asks the core for persona and context, and hands the finished exchange to memory", async () => {
    const core = new FakeCore(() => ({ chunks: [textChunk("Sure.")] }));
    core.context = { persona: "Persona of today", attachments: [{ text: "[screen]" }] };
    const chat = await buildShellChat(core, vi.fn());
    chat.conversation.send("help me");
    await idle(core, chat);
    const chatId = chat.conversation.getSnapshot().chat.id;
    expect(core.commands("chat_context")).toEqual([{ chatId, latestUserText: "help me", userTurn: true }]);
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
    chat.conversation.newChat();
    expect(core.commands("chat_sync_island")).toHaveLength(count);
  });

  it("sends the island the last lines alone, and only when they change", async () => {
    const core = new FakeCore(() => ({ chunks: [textChunk("Fresh "), textChunk("reply")] }));
    const long = { ...newChat("long"), title: "Long", updated: 1, messages: Array.from({ length: 400 }, (_, i) => newMessage(i % 2 ? "zanvel" : "user", `line ${i} ${"x".repeat(1300)}`, 1)) };
    core.listing = { files: { "long.json": JSON.stringify(long), "index.json": index("long") }, activeChatId: "long" };
    const chat = await buildShellChat(core, vi.fn());
    const disconnect = connectShellChat(core, chat, new EventTarget());
    chat.conversation.send("and now?");
    await idle(core, chat);
    const syncs = core.commands("chat_sync_island") as ReturnType<typeof islandSyncArgs>[];
    for (const sync of syncs) expect(sync.lines).toHaveLength(ISLAND_LINES);
    expect(syncs.at(-1)?.lines.map((l) => l.text.slice(0, 8))).toEqual(["line 396", "line 397", "line 398", "line 399", "and now?", "Fresh re"]);
    expect(new Set(syncs.map((sync) => JSON.stringify(sync))).size).toBe(syncs.length);
    const count = syncs.length;
    chat.conversation.setMode("fast");
    expect(core.commands("chat_sync_island")).toHaveLength(count);
    disconnect();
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

  // The island's chat saved by the core (which then tells the pages), the window's send with its
  // reply, and a reload that an earlier change asked for, in every order; the core runs the store
  // commands as they come, in order once held, or last first.
  const actions = ["send", "save", "reload"] as const;
  const orders = [[0, 1, 2], [0, 2, 1], [1, 0, 2], [1, 2, 0], [2, 0, 1], [2, 1, 0]].map((order) => order.map((i) => actions[i]));
  const cases = ["at once", "held, in order", "held, last first"].flatMap((running) => orders.map((order) => [order.join(", "), running, order] as const));
  it.each(cases)("keeps both chats listed after %s, store commands run %s", async (_order, running, order) => {
    const core = new FakeCore(() => ({ chunks: [textChunk("Sure.")], end: { kind: "hang" } }));
    const chat = await buildShellChat(core, vi.fn());
    const disconnect = connectShellChat(core, chat, new EventTarget());
    await settle();
    core.holdStore = running !== "at once";
    const island = { ...newChat("island"), title: "From the island", updated: 5, messages: [newMessage("user", "hello island", 5)] };
    const drain = async () => {
      for (let i = 0; i < 20; i++) {
        core.release(running === "held, last first" ? core.held.map((_, i) => i).reverse() : undefined);
        await settle();
      }
    };
    for (const action of order) {
      if (action === "send") chat.conversation.send("from the window");
      if (action === "save") {
        core.saveChat(island);
        core.emit("chat-store-updated", { chatId: "island" });
      }
      if (action === "reload") core.emit("chat-store-updated", {});
      await settle();
    }
    // The window's send goes to the island's chat when the window had switched to it.
    const listedBoth = () => {
      const written = core.commands("chat_store_write").map((args) => String(args.name).slice(0, -".json".length));
      const both = [...new Set(["island", ...written])].sort();
      expect(written.length).toBeGreaterThan(0);
      expect(Object.keys(core.entries()).sort()).toEqual(both);
      expect(chat.conversation.getSnapshot().summaries.map((s) => s.id).sort()).toEqual(both);
    };
    await drain();
    listedBoth();
    chat.conversation.stop();
    await drain();
    core.holdStore = false;
    await idle(core, chat);
    listedBoth();
    core.emit("chat-store-updated", {});
    await settle();
    listedBoth();
    expect(core.commands("chat_store_write").some((args) => args.name === "index.json")).toBe(false);
    disconnect();
  });

  it("keeps a chat deleted while its reply was saved deleted, in whichever order the core runs them", async () => {
    for (const lastFirst of [false, true]) {
      const core = new FakeCore(() => ({ chunks: [textChunk("Half")], end: { kind: "hang" } }));
      const chat = await buildShellChat(core, vi.fn());
      chat.conversation.send("soon gone");
      for (let i = 0; i < 50 && chat.conversation.getSnapshot().chat.messages.at(-1)?.text !== "Half"; i++) await settle();
      const id = chat.conversation.getSnapshot().chat.id;
      core.holdStore = true;
      chat.conversation.close();
      chat.conversation.delete(id);
      core.release(lastFirst ? core.held.map((_, i) => i).reverse() : undefined);
      core.holdStore = false;
      await idle(core, chat);
      expect(core.files.has(`${id}.json`)).toBe(false);
      expect(Object.keys(core.entries())).not.toContain(id);
    }
  });

  // The core's rule for run_shell: the command runs only when the user took a turn in that chat
  // after it was asked about there.
  function shellCore() {
    const script: ModelScript = ({ body }) => {
      const contents = (body as { contents: { parts: Record<string, unknown>[] }[] }).contents;
      const answered = contents.at(-1)?.parts.some((part) => part.functionResponse !== undefined);
      return { chunks: [answered ? textChunk("Done.") : callChunk("run_shell", { command: "ls" })] };
    };
    const core = new FakeCore(script);
    const asked = new Map<string, number>();
    core.tools.run_shell = (args, chatId) => {
      const turn = core.userTurns.lastIndexOf(chatId);
      const askedAt = asked.get(chatId);
      if (askedAt !== undefined && turn > askedAt) {
        asked.delete(chatId);
        return { stdout: `ran ${String(args.command)}` };
      }
      asked.set(chatId, turn);
      return { confirm: true, command: args.command };
    };
    return core;
  }

  const shellAnswers = (core: FakeCore) =>
    core.commands("chat_tool_run").map((args) => [args.chatId, args.name]);

  it("runs an approved command in the chat that approved it and in no other", async () => {
    const core = shellCore();
    const chat = await buildShellChat(core, vi.fn());
    chat.conversation.send("list my files");
    await idle(core, chat);
    const first = chat.conversation.getSnapshot().chat.id;
    chat.conversation.send("yes, run it");
    await idle(core, chat);
    chat.conversation.newChat();
    const second = chat.conversation.getSnapshot().chat.id;
    chat.conversation.send("yes, run it");
    await idle(core, chat);

    expect(core.userTurns).toEqual([first, first, second]);
    expect(shellAnswers(core)).toEqual([[first, "run_shell"], [first, "run_shell"], [second, "run_shell"]]);
    const responses = core.requests
      .map((request) => (request.body as { contents: { parts: { functionResponse?: { response: unknown } }[] }[] }).contents.at(-1)?.parts[0].functionResponse?.response)
      .filter((response) => response !== undefined);
    expect(responses).toEqual([
      { confirm: true, command: "ls" },
      { stdout: "ran ls" },
      { confirm: true, command: "ls" },
    ]);
  });
});
