import { describe, expect, it, vi } from "vitest";
import { formatUuid, newUuid } from "./chatIds";
import { ChatFileMirror, nextStoreProblem, readStoreListing } from "./chatFileMirror";
import { ChatIndexStore, excerptAround } from "./chatIndexStore";
import { chatJson, newChat, newMessage, readChat, readMessage, type Chat, type ChatStoreEntry } from "./chatRecords";
import { memoryStorage } from "./previewBackend";

function storedChat(id: string, fields: Partial<Chat>, texts: string[] = []): Chat {
  const chat = { ...newChat(id), ...fields };
  chat.messages = texts.map((text, i) => ({ ...newMessage(i % 2 === 0 ? "user" : "zanvel", text, 1), id: `${id}-m${i}` }));
  return chat;
}

describe("uuids", () => {
  it("sets the version and variant bits and groups lower-case hex 8-4-4-4-12", () => {
    expect(formatUuid(new Uint8Array(16).fill(0xff))).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    expect(formatUuid(new Uint8Array(16))).toBe("00000000-0000-4000-8000-000000000000");
    expect(newUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newUuid()).not.toBe(newUuid());
  });
});

describe("reading stored messages", () => {
  it("checks every field and falls back to the defaults", () => {
    const message = readMessage({
      role: "assistant",
      text: 5,
      actions: ["a", 1, "b"],
      images: [null, "img"],
      at: "yesterday",
      thoughtSeconds: "2",
      mode: "slow",
      sources: [{ url: "https://a.test" }, { title: "no url" }, "x", { url: "u", site: 3, image: "i", snippet: 2 }],
      citations: [{ text: "c", sources: [0, "1", 2.5, -1, 3] }, { sources: [0] }],
      files: [{ name: "n.txt" }, { id: "f", name: "m.pdf", mime: "application/pdf", size: 12, data: "QQ==" }, { mime: "x" }],
      feedback: 1.5,
      version: -1,
      versions: [{ role: "user", text: "old" }, 7],
    });
    expect(message.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(message).toMatchObject({ role: "zanvel", text: "", actions: ["a", "b"], images: ["img"], at: 0, feedback: 0, version: 0 });
    expect(message.thoughtSeconds).toBeUndefined();
    expect(message.mode).toBeUndefined();
    expect(message.sources).toEqual([
      { url: "https://a.test", title: "https://a.test", site: "" },
      { url: "u", title: "u", site: "", image: "i" },
    ]);
    expect(message.citations).toEqual([{ text: "c", sources: [0, 3] }]);
    expect(message.files[0]).toMatchObject({ name: "n.txt", mime: "application/octet-stream", size: 0, data: "" });
    expect(message.files[1]).toEqual({ id: "f", name: "m.pdf", mime: "application/pdf", size: 12, data: "QQ==" });
    expect(message.files).toHaveLength(2);
    expect(message.versions).toHaveLength(1);
    expect(message.versions[0]).toMatchObject({ role: "user", text: "old" });
  });

  it("keeps well-typed values", () => {
    const message = readMessage({ id: "m1", role: "user", text: "Hi", at: 1.5, thoughtSeconds: 2.25, mode: "fast", feedback: -1, version: 2 });
    expect(message).toMatchObject({ id: "m1", role: "user", text: "Hi", at: 1.5, thoughtSeconds: 2.25, mode: "fast", feedback: -1, version: 2 });
  });

  it("reads a chat with the id of its file and exact flags", () => {
    const chat = readChat({ id: "other", title: 3, updated: "x", pinned: "true", archived: true, messages: [{ text: "a" }, 1] }, "mine");
    expect(chat).toMatchObject({ id: "mine", title: "", updated: 0, pinned: false, archived: true });
    expect(chat.messages).toHaveLength(1);
  });

  it("writes a message compactly in the declared key order without absent optionals", () => {
    const message = { ...newMessage("user", "Hi", 1.5), id: "m1" };
    const written = chatJson({ ...newChat("c"), messages: [message] });
    expect(written).toContain(
      '{"id":"m1","role":"user","text":"Hi","actions":[],"images":[],"at":1.5,"thought":"","queries":[],"sources":[],"citations":[],"files":[],"feedback":0,"versions":[],"version":0}',
    );
    expect(written.startsWith('{"id":"c","title":"","updated":0,"pinned":false,"archived":false,"messages":[')).toBe(true);
  });

  it("writes a chat saved again with the messages replaced since, and reads back what it wrote", () => {
    const first = { ...newMessage("user", "Ask \"this\"\n", 1), id: "m1" };
    const reply = { ...newMessage("zanvel", "Hal", 2), id: "m2" };
    const chat: Chat = { ...newChat("c"), title: "T", updated: 3, messages: [first, reply] };
    expect(JSON.parse(chatJson({ ...chat, messages: [] }))).toEqual({ id: "c", title: "T", updated: 3, pinned: false, archived: false, messages: [] });
    const before = chatJson(chat);
    const grown: Chat = { ...chat, messages: [first, { ...reply, text: "Half done", status: "interrupted" }] };
    const after = chatJson(grown);
    expect(after).not.toBe(before);
    expect(readChat(JSON.parse(after), "c")).toEqual(grown);
    expect(readChat(JSON.parse(before), "c")).toEqual(chat);
  });
});

describe("ChatIndexStore", () => {
  function storeWith(chats: Chat[], extra: Record<string, string> = {}) {
    const storage = memoryStorage(extra);
    const store = new ChatIndexStore(storage);
    for (const chat of chats) store.put(chat, null, true);
    return { store, storage };
  }

  it("lists pinned chats first, each group newest first, and archived chats apart", () => {
    const { store } = storeWith([
      storedChat("old", { updated: 1 }),
      storedChat("pinned-old", { updated: 2, pinned: true }),
      storedChat("new", { updated: 9 }),
      storedChat("pinned-new", { updated: 5, pinned: true }),
      storedChat("gone-old", { updated: 3, archived: true }),
      storedChat("gone-new", { updated: 8, archived: true }),
    ]);
    expect(store.summaries.map((s) => s.id)).toEqual(["pinned-new", "pinned-old", "new", "old"]);
    expect(store.archived.map((s) => s.id)).toEqual(["gone-new", "gone-old"]);
  });

  it("round-trips a chat through put and reload, with base kept and dirty set", () => {
    const { store, storage } = storeWith([]);
    const chat = storedChat("c1", { title: "T", updated: 4 }, ["hello", "there"]);
    store.put(chat, 12.5, true);
    const again = new ChatIndexStore(storage);
    expect(again.entries.get("c1")).toEqual({ summary: { id: "c1", title: "T", updated: 4, pinned: false, archived: false }, base: 12.5, dirty: true });
    expect(again.chat("c1")).toEqual(chat);
    again.delete("c1");
    expect(storage.files.has("c1.json")).toBe(false);
    expect(new ChatIndexStore(storage).summaries).toEqual([]);
  });

  it.each([
    ["an array", "[1,2]"],
    ["a number", "7"],
    ["invalid JSON", "{oops"],
    ["an empty file", "  "],
    ["a text cut short", '{"a":{"summary":{"id":"a","ti'],
  ])("rebuilds an index holding %s from the chat files, in listing order, without writing it", (_what, text) => {
    const { store, storage } = storeWith([
      storedChat("a", { updated: 1 }),
      storedChat("b", { updated: 5 }),
      storedChat("p", { updated: 0, pinned: true }),
      storedChat("z", { updated: 9, archived: true }),
    ]);
    store.put(storedChat("b", { updated: 5 }), 33, false);
    storage.files.set("index.json", text);
    storage.files.set("notes.txt", "not a chat");
    storage.files.set("broken.json", "{");
    store.reload();
    expect(store.summaries.map((s) => s.id)).toEqual(["p", "b", "a"]);
    expect(store.archived.map((s) => s.id)).toEqual(["z"]);
    expect(store.entries.get("b")).toMatchObject({ base: 33, dirty: true });
    expect(store.entries.get("a")).toMatchObject({ base: null, dirty: true });
    expect(storage.files.get("index.json")).toBe(text);

    store.put(storedChat("n", { updated: 7 }), null, true);
    expect(new ChatIndexStore(storage).summaries.map((s) => s.id)).toEqual(["p", "n", "b", "a"]);
  });

  it("reads a missing index as empty", () => {
    const { store, storage } = storeWith([storedChat("a", { updated: 1 })]);
    storage.files.delete("index.json");
    store.reload();
    expect(store.summaries).toEqual([]);
  });

  it("reads a chat file leniently and names it by its file", () => {
    const storage = memoryStorage({ "x.json": '{"id":"y","title":"Kept","messages":[{"role":"assistant","text":"a"}]}', "bad.json": "{", "arr.json": "[]" });
    const store = new ChatIndexStore(storage);
    expect(store.chat("x")).toMatchObject({ id: "x", title: "Kept" });
    expect(store.chat("x")?.messages[0].role).toBe("zanvel");
    expect(store.chat("bad")).toBeUndefined();
    expect(store.chat("arr")).toBeUndefined();
    expect(store.chat("missing")).toBeUndefined();
  });

  it("keeps a chat id that is an object key of JavaScript itself", () => {
    const { store, storage } = storeWith([storedChat("__proto__", { updated: 1, title: "odd" })]);
    expect(new ChatIndexStore(storage).summaries).toEqual([{ id: "__proto__", title: "odd", updated: 1, pinned: false, archived: false }]);
    expect(store.summaries).toHaveLength(1);
  });

  it("searches accent- and case-blind, first matching message, in listing order", () => {
    const { store } = storeWith([
      storedChat("a", { updated: 1, title: "Coffee" }, ["Where is the Café?", "Round the corner"]),
      storedChat("b", { updated: 2, title: "Trip", pinned: true }, ["no match here", "a cafe for you"]),
      storedChat("c", { updated: 3, title: "cafe archive", archived: true }, ["cafe"]),
    ]);
    const hits = store.search("  CAFE ");
    expect(hits.map((h) => h.id)).toEqual(["b:b-m1", "a:a-m0"]);
    expect(hits[1]).toEqual({ id: "a:a-m0", chat: "a", message: "a-m0", title: "Coffee", excerpt: "Where is the Café?", updated: 1 });
    expect(store.search("   ")).toEqual([]);
  });

  it("falls back to a title hit naming the first message with text, or none", () => {
    const { store } = storeWith([
      storedChat("a", { updated: 1, title: "Budget plan" }, ["", "numbers"]),
      storedChat("b", { updated: 2, title: "Budget empty" }),
    ]);
    expect(store.search("budget").map((h) => [h.id, h.excerpt])).toEqual([
      ["b:", "Budget empty"],
      ["a:a-m1", "numbers"],
    ]);
  });
  it("searches each chat's file once until it changes", () => {
    const { store } = storeWith([
      storedChat("a", { updated: 1 }, ["the harbour at dawn"]),
      storedChat("b", { updated: 2 }, ["nothing yet"]),
    ]);
    expect(store.search("harbour").map((h) => h.chat)).toEqual(["a"]);
    const parse = vi.spyOn(JSON, "parse");
    try {
      expect(store.search("harbou").map((h) => h.chat)).toEqual(["a"]);
      expect(parse).not.toHaveBeenCalled();
      store.put(storedChat("b", { updated: 3 }, ["a harbour too"]), null, true);
      parse.mockClear();
      expect(store.search("harbour").map((h) => h.chat)).toEqual(["b", "a"]);
      expect(parse).toHaveBeenCalledTimes(1);
    } finally {
      parse.mockRestore();
    }
  });

  it("searches a chat again whose file took another text of the same length and listing", () => {
    const { store, storage } = storeWith([storedChat("a", { updated: 1 }, ["the harbour at dawn"])]);
    expect(store.search("harbou").map((h) => h.chat)).toEqual(["a"]);
    expect(store.search("harbour").map((h) => h.chat)).toEqual(["a"]);
    const moved = chatJson(storedChat("a", { updated: 1 }, ["the hilltop at dawn"]));
    expect(moved.length).toBe(storage.files.get("a.json")?.length);
    storage.files.set("a.json", moved);
    expect(store.search("harbour")).toEqual([]);
    expect(store.search("harbou")).toEqual([]);
    expect(store.search("hilltop").map((h) => h.chat)).toEqual(["a"]);
  });

  it("finds a chat whose file a reload of the mirror changed, and keeps the hits of one it gave back unchanged", () => {
    const text = (words: string) => chatJson(storedChat("a", { updated: 1 }, [words]));
    const index = JSON.stringify({ a: { summary: { id: "a", title: "", updated: 1, pinned: false, archived: false }, base: null, dirty: false } });
    const mirror = new ChatFileMirror({ files: { "index.json": index, "a.json": text("the harbour at dawn") }, activeChatId: "", seq: 1 }, vi.fn());
    const store = new ChatIndexStore(mirror);
    expect(store.search("harbou").map((h) => h.chat)).toEqual(["a"]);
    const parse = vi.spyOn(JSON, "parse");
    try {
      mirror.applyLoad({ files: { "a.json": text("the harbour at dawn") }, activeChatId: "", seq: 2 }, mirror.markLoad(), ["a.json"]);
      expect(store.search("harbour").map((h) => h.chat)).toEqual(["a"]);
      expect(parse).not.toHaveBeenCalled();
      mirror.applyLoad({ files: { "a.json": text("the hilltop at dawn") }, activeChatId: "", seq: 3 }, mirror.markLoad(), ["a.json"]);
      expect(store.search("harbour")).toEqual([]);
      expect(store.search("hilltop").map((h) => h.chat)).toEqual(["a"]);
    } finally {
      parse.mockRestore();
    }
  });

  // Keystrokes typed forward and back, with chats changing between them: every answer is the one
  // a store that never searched before gives.
  it("narrows each keystroke from earlier ones and answers as a fresh search would", () => {
    const { store, storage } = storeWith([
      storedChat("a", { updated: 1, title: "Harbour notes" }, ["nothing to see"]),
      storedChat("b", { updated: 2 }, ["the harbour at dawn"]),
      storedChat("c", { updated: 3 }, ["a hard day"]),
    ]);
    const steps: [string, (() => void)?][] = [
      ["h"], ["ha"], ["har"], ["harb"], ["harbo"], ["harbour"],
      ["harbou", () => store.put(storedChat("c", { updated: 4 }, ["a harbour now"]), null, true)],
      ["harbour"],
      ["harb", () => store.put(storedChat("a", { updated: 1, title: "Notes" }, ["nothing to see"]), null, true)],
      ["harbo"],
      ["harbour", () => store.put(storedChat("d", { updated: 5, title: "New" }, ["harbour lights"]), null, true)],
      ["har", () => store.delete("b")],
      ["hard"], ["har"], ["harbour"],
    ];
    for (const [query, change] of steps) {
      change?.();
      expect(store.search(query), query).toEqual(new ChatIndexStore(storage).search(query));
    }
    expect(store.search("harbour").map((h) => h.chat)).toEqual(["d", "c"]);
  });

  it("looks at none of the chats that missed a shorter needle unless they changed", () => {
    const chats = Array.from({ length: 40 }, (_, i) => storedChat(`c${i}`, { updated: i }, [i % 10 === 0 ? "the harbour" : "a hill"]));
    const { store } = storeWith(chats);
    expect(store.search("h")).toHaveLength(40);
    expect(store.search("ha")).toHaveLength(4);
    const looks = vi.spyOn(String.prototype, "indexOf");
    try {
      expect(store.search("har").map((h) => h.chat)).toEqual(["c30", "c20", "c10", "c0"]);
      expect(looks.mock.calls.length).toBeLessThanOrEqual(4);
    } finally {
      looks.mockRestore();
    }
  });
});

describe("excerpts", () => {
  const long = `${"a".repeat(50)}\nneedle${"b".repeat(100)}`;
  it.each([
    ["short text", "find me", 0, 4, "find me"],
    ["cut on both sides", long, 51, 6, `...${long.slice(21, 101).replace("\n", " ")}...`],
    ["long match reaches past 80", "x".repeat(10) + "y".repeat(120), 10, 120, "x".repeat(10) + "y".repeat(120)],
  ])("%s", (_what, text, position, length, expected) => {
    expect(excerptAround(text, position, length)).toBe(expected);
  });
});

describe("ChatFileMirror", () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  const entry = (id: string, title = id): ChatStoreEntry => ({ summary: { id, title, updated: 1, pinned: false, archived: false }, base: null, dirty: true });
  const indexOf = (...entries: ChatStoreEntry[]) => JSON.stringify(Object.fromEntries(entries.map((e) => [e.summary.id, e])));
  const listed = (mirror: ChatFileMirror) => Object.keys(JSON.parse(mirror.readText("index.json") ?? "{}")).sort();

  it("sends each chat with its entry and each delete, numbered from the core's start", async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    const mirror = new ChatFileMirror({ files: { "a.json": "{}", "index.json": indexOf(entry("a")) }, activeChatId: "", seq: 4096 }, invoke);
    expect(mirror.readText("a.json")).toBe("{}");
    mirror.writeChat("b", "B", entry("b"));
    mirror.deleteChat("a");
    mirror.writeChat("b", "B2", entry("b", "Second"));
    expect(mirror.readText("a.json")).toBeUndefined();
    expect(invoke.mock.calls).toEqual([
      ["chat_store_write", { name: "b.json", content: "B", entry: entry("b"), seq: 4097 }],
      ["chat_store_delete", { name: "a.json", seq: 4098 }],
      ["chat_store_write", { name: "b.json", content: "B2", entry: entry("b", "Second"), seq: 4099 }],
    ]);
    expect(invoke.mock.calls.map(([command]) => command)).not.toContain("index.json");
    expect(JSON.parse(mirror.readText("index.json") ?? "")).toEqual({ b: entry("b", "Second") });
    await settle();
  });

  it("reports the outcome of a name's latest change only, a stale one as failed", async () => {
    const stale = "chat storage error: stale change of c.json";
    const invoke = vi
      .fn()
      .mockRejectedValueOnce("chat storage error: disk full")
      .mockResolvedValueOnce(null)
      .mockRejectedValueOnce(stale);
    const outcomes: unknown[] = [];
    const mirror = new ChatFileMirror({ files: {}, activeChatId: "", seq: 0 }, invoke, (o) => outcomes.push(o));
    mirror.writeChat("c", "C", entry("c"));
    mirror.writeChat("c", "C2", entry("c"));
    await settle();
    expect(outcomes).toEqual([{ kind: "saved", name: "c.json" }]);
    mirror.writeChat("c", "C3", entry("c"));
    await settle();
    expect(outcomes.at(-1)).toEqual({ kind: "failed", name: "c.json", message: stale });
    expect(mirror.readText("c.json")).toBe("C3");
  });

  it("takes a load's files but keeps what the core may not have had, and what a newer load gave", async () => {
    const waiting: (() => void)[] = [];
    const answer = () => waiting.splice(0).forEach((resolve) => resolve());
    const invoke = vi.fn((command: string, _args?: Record<string, unknown>) => (command === "chat_store_write" ? new Promise<null>((resolve) => waiting.push(() => resolve(null))) : Promise.resolve(null)));
    const mirror = new ChatFileMirror({ files: { "old.json": "O", "index.json": indexOf(entry("old")) }, activeChatId: "", seq: 10 }, invoke);
    mirror.writeChat("pending", "P", entry("pending"));
    const before = mirror.markLoad();
    answer();
    await settle();
    mirror.writeChat("after", "A", entry("after"));
    // The core read its folder without either change, and with a chat of its own.
    const core = { "old.json": "O2", "island.json": "I", "index.json": indexOf(entry("old"), entry("island")) };
    mirror.applyLoad({ files: core, activeChatId: "", seq: 20 }, before);
    expect(mirror.readText("pending.json")).toBe("P");
    expect(mirror.readText("after.json")).toBe("A");
    expect(mirror.readText("old.json")).toBe("O2");
    expect(listed(mirror)).toEqual(["after", "island", "old", "pending"]);

    // An answer of an older load (the core's order 15) changes nothing a newer one gave.
    mirror.applyLoad({ files: { "index.json": indexOf(entry("old")), "old.json": "stale" }, activeChatId: "", seq: 15 }, mirror.markLoad());
    expect(mirror.readText("old.json")).toBe("O2");
    expect(mirror.readText("island.json")).toBe("I");
    answer();
    await settle();

    // A load of named files leaves the others, and a named file it lacks is gone.
    mirror.applyLoad({ files: { "index.json": indexOf(entry("island")) }, activeChatId: "", seq: 30 }, mirror.markLoad(), ["index.json", "old.json"]);
    expect(mirror.readText("old.json")).toBeUndefined();
    expect(mirror.readText("island.json")).toBe("I");
    expect(listed(mirror)).toEqual(["island"]);
    mirror.writeChat("next", "N", entry("next"));
    expect(invoke.mock.calls.at(-1)?.[1]).toMatchObject({ name: "next.json", seq: 31 });
  });

  it("keeps a save problem until that file saves", () => {
    const failed = nextStoreProblem(null, { kind: "failed", name: "a.json", message: "no" });
    expect(nextStoreProblem(failed, { kind: "saved", name: "index.json" })).toEqual({ name: "a.json", message: "no" });
    expect(nextStoreProblem(failed, { kind: "saved", name: "a.json" })).toBeNull();
  });

  it("reads a store listing leniently", () => {
    expect(readStoreListing({ files: { "a.json": "A", "b.json": 3 }, activeChatId: 4, seq: 1.5 })).toEqual({ files: { "a.json": "A" }, activeChatId: "", seq: 0 });
    expect(readStoreListing({ files: {}, activeChatId: "x", seq: 2 ** 32 })).toEqual({ files: {}, activeChatId: "x", seq: 2 ** 32 });
    expect(readStoreListing(null)).toEqual({ files: {}, activeChatId: "", seq: 0 });
  });
});
