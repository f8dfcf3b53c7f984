import { describe, expect, it, vi } from "vitest";
import { ChatConversation, MAX_MODEL_CALLS, type ConversationOptions } from "./chatConversation";
import { ChatFileMirror } from "./chatFileMirror";
import { ANSWER_STYLE_NOTE } from "./chatRequest";
import { CoreChatTools } from "./chatTools";
import { CoreTurnStream } from "./coreTurnStream";
import { callChunk, FakeCore, partsChunk, textChunk, type ModelScript } from "./fakeCore.testing";

type Body = { contents: { role: string; parts: Record<string, unknown>[] }[]; [key: string]: unknown };

function setup(script: ModelScript, options: Partial<ConversationOptions> = {}, files: Record<string, string> = {}) {
  const core = new FakeCore(script);
  const mirror = new ChatFileMirror({ files, activeChatId: "", seq: 0 }, core.invoke);
  const finished = vi.fn();
  const consolidated = vi.fn();
  const conversation = new ChatConversation({
    storage: mirror,
    turns: new CoreTurnStream(core),
    tools: new CoreChatTools(core.invoke),
    persona: async () => "You are Zanvel.",
    flushIntervalMs: 0,
    onReplyFinished: finished,
    onConsolidate: consolidated,
    ...options,
  });
  return { core, mirror, conversation, finished, consolidated };
}

async function idle(conversation: ChatConversation): Promise<void> {
  for (let i = 0; i < 50 && conversation.getSnapshot().replying; i++) await conversation.currentWork;
  expect(conversation.getSnapshot().replying).toBe(false);
}

const until = async (condition: () => boolean) => {
  for (let i = 0; i < 200 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(condition()).toBe(true);
};

const lastMessage = (c: ChatConversation) => c.getSnapshot().chat.messages.at(-1);
const storedChat = (core: FakeCore, id: string) => JSON.parse(core.files.get(`${id}.json`) ?? "null");

describe("a streamed reply", () => {
  it("builds the request, gathers streamed text and thoughts, stores the chat and reports the exchange", async () => {
    const { core, conversation, finished } = setup(() => ({
      chunks: [textChunk("Let me think", { thought: true }), textChunk("Hello"), textChunk(", **world**")],
    }));
    conversation.send("  Hi there  ");
    await idle(conversation);

    const [request] = core.requests;
    expect(request.model).toBe("gemini-4-hydrogen");
    expect(request.body).toMatchObject({
      systemInstruction: { parts: [{ text: `You are Zanvel.\n\n${ANSWER_STYLE_NOTE}` }] },
      contents: [{ role: "user", parts: [{ text: "Hi there" }] }],
      generationConfig: { thinkingConfig: { thinkingLevel: "high", includeThoughts: true } },
      tools: [{ googleSearch: {} }, { functionDeclarations: [{ name: "create_image" }, { name: "ask_question" }] }],
      toolConfig: { includeServerSideToolInvocations: true },
    });
    const snapshot = conversation.getSnapshot();
    expect(snapshot.chat.title).toBe("Hi there");
    expect(snapshot.chat.messages.map((m) => [m.role, m.text])).toEqual([["user", "Hi there"], ["zanvel", "Hello, **world**"]]);
    expect(lastMessage(conversation)).toMatchObject({ thought: "Let me think", mode: "thinking" });
    expect(lastMessage(conversation)?.thoughtSeconds).toBeGreaterThanOrEqual(0);
    expect(snapshot.failure).toBeNull();
    expect(snapshot.summaries.map((s) => s.id)).toEqual([snapshot.chat.id]);
    expect(storedChat(core, snapshot.chat.id).messages).toHaveLength(2);
    expect(JSON.parse(core.files.get("index.json") ?? "{}")[snapshot.chat.id]).toMatchObject({ base: null, dirty: true });
    expect(finished).toHaveBeenCalledWith("Hi there", "Hello, **world**", []);
    expect(core.listenerCount("chat-turn-event")).toBe(0);
  });

  it("asks in fast mode with low thinking and no thoughts", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("ok")] }));
    conversation.setMode("fast");
    conversation.send("q");
    await idle(conversation);
    expect(core.requests[0].model).toBe("gemini-3.8-flash");
    expect(core.requests[0].body.generationConfig).toEqual({ thinkingConfig: { thinkingLevel: "low" } });
    expect(lastMessage(conversation)?.mode).toBe("fast");
  });
});

describe("tool calls", () => {
  it("runs a core tool and feeds its answer and picture into the next request", async () => {
    const { core, conversation } = setup(({ index }) =>
      index === 0 ? { chunks: [textChunk("Checking."), callChunk("read_file", { path: "a.txt" }, "c1")] } : { chunks: [textChunk("It says x.")] },
    );
    core.tools.read_file = () => ({ content: "x", image: "IMG" });
    conversation.send("read a.txt");
    await idle(conversation);

    expect(core.commands("chat_tool_run")).toEqual([{ name: "read_file", args: { path: "a.txt" }, chatId: conversation.getSnapshot().chat.id }]);
    const second = core.requests[1].body as Body;
    expect(second.contents.slice(1)).toEqual([
      { role: "model", parts: [{ text: "Checking." }, { functionCall: { name: "read_file", args: { path: "a.txt" }, id: "c1" } }] },
      {
        role: "user",
        parts: [
          { functionResponse: { name: "read_file", response: { content: "x" }, id: "c1" } },
          { inlineData: { mimeType: "image/jpeg", data: "IMG" } },
        ],
      },
    ]);
    expect(lastMessage(conversation)).toMatchObject({ text: "Checking.\n\nIt says x.", actions: ["Reading file"], images: ["IMG"] });
    expect(conversation.getSnapshot().action).toBe("");
  });

  it("calls the model at most 8 times a reply and ends quietly", async () => {
    const { core, conversation } = setup(() => ({ chunks: [callChunk("recall", { q: "x" })] }));
    core.tools.recall = () => ({ notes: [] });
    conversation.send("loop forever");
    await idle(conversation);
    expect(core.requests).toHaveLength(MAX_MODEL_CALLS);
    expect(core.commands("chat_tool_run")).toHaveLength(MAX_MODEL_CALLS);
    expect(conversation.getSnapshot().failure).toBeNull();
    expect(conversation.getSnapshot().chat.messages).toHaveLength(1);
  });

  it("shows the fallback label first and the core's label for later calls of that tool", async () => {
    const seen: string[] = [];
    const { core, conversation } = setup(({ index }) => ({
      chunks: index < 2 ? [callChunk("remember", { fact: `f${index}` })] : [textChunk("done")],
    }));
    core.labels.remember = "Remembering f0";
    core.tools.remember = () => ({ status: "ok" });
    conversation.subscribe(() => seen.push(conversation.getSnapshot().action));
    conversation.send("remember");
    await idle(conversation);
    expect(seen.filter((a) => a !== "")).toEqual(["Saving to memory", "Remembering f0"]);
    expect(lastMessage(conversation)?.actions).toEqual(["Saving to memory", "Remembering f0"]);
  });

  it("creates pictures with the image model and tells the model how many", async () => {
    const { core, conversation } = setup(({ model, index }) => {
      if (model === "gemini-3.1-flash-image") return { chunks: [partsChunk([{ inlineData: { data: "P1" } }, { inlineData: { data: "P2" } }])] };
      return { chunks: [index === 0 ? callChunk("create_image", { prompt: "a cat" }) : textChunk("Here.")] };
    });
    conversation.send("draw a cat");
    await idle(conversation);
    expect(core.requests[1]).toMatchObject({
      model: "gemini-3.1-flash-image",
      body: { contents: [{ role: "user", parts: [{ text: "a cat" }] }], generationConfig: { responseModalities: ["TEXT", "IMAGE"] } },
    });
    const answer = (core.requests[2].body as Body).contents.at(-1)?.parts[0];
    expect(answer).toEqual({
      functionResponse: { name: "create_image", response: { status: "ok", message: "Created 2 image(s); the user sees them under your reply." } },
    });
    expect(lastMessage(conversation)).toMatchObject({ images: ["P1", "P2"], actions: ["Creating image"] });
  });

  it("shows a question, waits for the answer and sends it to the model", async () => {
    const { core, conversation } = setup(({ index }) => ({
      chunks: [
        index === 0
          ? callChunk("ask_question", { title: "Pick", questions: [{ question: " Which? ", multi_select: true, options: [{ label: " A " }, { label: "" }] }, { question: "" }] })
          : textChunk("Thanks"),
      ],
    }));
    conversation.send("ask me");
    await until(() => conversation.getSnapshot().pendingQuestion !== null);
    expect(conversation.getSnapshot().pendingQuestion).toMatchObject({
      title: "Pick",
      questions: [{ id: "q1", header: "", question: " Which? ", multiSelect: true, options: [{ label: "A", description: "" }] }],
    });
    expect(conversation.getSnapshot().action).toBe("Waiting for your answer");
    expect(lastMessage(conversation)?.actions).toEqual(["Waiting for your answer"]);
    conversation.submitQuestionAnswer({ q1: { selected: ["A"] } }, "more");
    expect(conversation.getSnapshot().action).toBe("");
    expect(lastMessage(conversation)?.actions).toEqual([]);
    await idle(conversation);
    expect((core.requests[1].body as Body).contents.at(-1)?.parts[0]).toEqual({
      functionResponse: { name: "ask_question", response: { status: "answered", answers: { q1: { selected: ["A"] } }, text: "more" } },
    });
    expect(conversation.getSnapshot().pendingQuestion).toBeNull();
  });

  it("answers a question call without usable questions at once", async () => {
    const { core, conversation } = setup(({ index }) => ({ chunks: [index === 0 ? callChunk("ask_question", { questions: "none" }) : textChunk("ok")] }));
    conversation.send("ask");
    await idle(conversation);
    expect((core.requests[1].body as Body).contents.at(-1)?.parts[0]).toMatchObject({
      functionResponse: { response: { status: "error", message: "No valid questions were provided." } },
    });
  });

  it("does not offer the question tool when no one can answer it, and never waits on it", async () => {
    const { core, conversation } = setup(({ index }) => ({ chunks: [index === 0 ? callChunk("ask_question", { questions: [{ question: "q" }] }) : textChunk("ok")] }), {
      questionTool: "withheld",
    });
    conversation.send("ask");
    await idle(conversation);
    const tools = (core.requests[0].body.tools as { functionDeclarations?: { name: string }[] }[])[1].functionDeclarations;
    expect(tools?.map((t) => t.name)).toEqual(["create_image"]);
    expect(conversation.getSnapshot().pendingQuestion).toBeNull();
    expect(lastMessage(conversation)?.text).toBe("ok");
  });
});

describe("stopping and failures", () => {
  it("Stop keeps the partial text, stores the chat, cancels the turn once and shows nothing", async () => {
    const { core, conversation, finished } = setup(() => ({ chunks: [textChunk("Partial")], end: { kind: "hang" } }));
    conversation.send("long one");
    await until(() => lastMessage(conversation)?.text === "Partial");
    conversation.stop();
    await idle(conversation);
    expect(core.commands("chat_turn_cancel")).toEqual([{ turnId: core.requests[0].turnId }]);
    expect(conversation.getSnapshot().failure).toBeNull();
    expect(storedChat(core, conversation.getSnapshot().chat.id).messages.map((m: { text: string }) => m.text)).toEqual(["long one", "Partial"]);
    expect(finished).toHaveBeenCalledWith("long one", "Partial", []);
  });

  it("a stopped reply is no failure", async () => {
    const failed = vi.fn();
    const { conversation } = setup(() => ({ chunks: [textChunk("Partial")], end: { kind: "hang" } }), { onReplyFailed: failed });
    conversation.send("long one");
    await until(() => lastMessage(conversation)?.text === "Partial");
    conversation.stop();
    await idle(conversation);
    expect(failed).not.toHaveBeenCalled();
  });

  it("Stop ends a waiting question", async () => {
    const { conversation } = setup(() => ({ chunks: [callChunk("ask_question", { questions: [{ question: "q" }] })] }));
    conversation.send("ask");
    await until(() => conversation.getSnapshot().pendingQuestion !== null);
    conversation.stop();
    await idle(conversation);
    expect(conversation.getSnapshot().pendingQuestion).toBeNull();
    expect(conversation.getSnapshot().failure).toBeNull();
  });

  it.each([
    ["the core's error event", { chunks: [textChunk("So far")], end: { kind: "error", error: "provider error: 429" } }, "provider error: 429", true],
    ["an error event without text", { chunks: [], end: { kind: "error" } }, "Zanvel could not answer.", false],
    ["an error chunk", { chunks: [{ error: { code: 500, message: "backend down" } }] }, "backend down", false],
    ["an error chunk without message", { chunks: [{ error: {} }] }, "The reply failed", false],
    ["a stream without parts", { chunks: [{ usageMetadata: {} }] }, "Zanvel returned no answer", false],
  ] as const)("fails on %s", async (_what, call, failure, keepsPartial) => {
    const failed = vi.fn();
    const { core, conversation } = setup(() => call as never, { onReplyFailed: failed });
    conversation.send("hi");
    await idle(conversation);
    const snapshot = conversation.getSnapshot();
    expect(snapshot.failure).toBe(failure);
    expect(failed).toHaveBeenCalledTimes(1);
    expect(failed).toHaveBeenCalledWith(failure);
    expect(snapshot.chat.messages.map((m) => m.role)).toEqual(keepsPartial ? ["user", "zanvel"] : ["user"]);
    expect(core.files.has(`${snapshot.chat.id}.json`)).toBe(true);
  });

  it("fails with the general text when a command rejects with a plain string", async () => {
    const { core, conversation } = setup(() => ({ chunks: [] }));
    core.startFailure = "command not allowed";
    conversation.send("hi");
    await idle(conversation);
    expect(conversation.getSnapshot().failure).toBe("Zanvel could not answer.");
  });

  it("clears the failure when the next reply starts", async () => {
    let fail = true;
    const { conversation } = setup(() => (fail ? { chunks: [], end: { kind: "error", error: "boom" } } : { chunks: [textChunk("fine")] }));
    conversation.send("one");
    await idle(conversation);
    fail = false;
    conversation.send("two");
    expect(conversation.getSnapshot().failure).toBeNull();
    await idle(conversation);
  });
});

describe("the conversation's life", () => {
  it("answers messages sent while replying with one more reply", async () => {
    const { core, conversation } = setup(({ index }) => ({ chunks: [textChunk(`answer ${index}`)] }));
    conversation.send("first");
    conversation.send("second");
    conversation.send("third");
    expect(conversation.getSnapshot().chat.messages.map((m) => m.text)).toEqual(["first", "", "second", "third"]);
    await idle(conversation);
    expect(core.requests).toHaveLength(2);
    expect((core.requests[1].body as Body).contents.map((c) => c.parts[0].text)).toEqual(["first", "answer 0", "second", "third"]);
    expect(lastMessage(conversation)?.text).toBe("answer 1");
  });

  it("titles a chat from the first 60 characters, a file name or Photo", () => {
    const { conversation } = setup(() => ({ chunks: [], end: { kind: "hang" } }));
    conversation.send("x".repeat(100));
    expect(conversation.getSnapshot().chat.title).toBe("x".repeat(60));
    conversation.stop();
    const photo = setup(() => ({ chunks: [], end: { kind: "hang" } })).conversation;
    photo.send("", ["IMG"]);
    expect(photo.getSnapshot().chat.title).toBe("Photo");
    const file = setup(() => ({ chunks: [], end: { kind: "hang" } })).conversation;
    file.send(" ", [], [{ id: "f", name: "report.pdf", mime: "application/pdf", size: 3, data: "QUJD" }]);
    expect(file.getSnapshot().chat.title).toBe("report.pdf");
    photo.stop();
    file.stop();
  });

  it("adds the core's context parts to the latest user message", async () => {
    const attach = vi.fn().mockResolvedValue([{ text: "[context]" }, "junk"]);
    const { core, conversation } = setup(() => ({ chunks: [textChunk("ok")] }), { attach });
    conversation.send("hello");
    await idle(conversation);
    expect(attach).toHaveBeenCalledWith(conversation.getSnapshot().chat.id, "hello");
    expect((core.requests[0].body as Body).contents[0].parts).toEqual([{ text: "hello" }, { text: "[context]" }]);
  });

  it("new chat during a reply stops it, consolidates once and opens a fresh chat afterwards", async () => {
    const { conversation, consolidated } = setup(({ index }) => (index === 0 ? { chunks: [textChunk("Done")] } : { chunks: [textChunk("x")], end: { kind: "hang" } }));
    conversation.send("one");
    await idle(conversation);
    const firstId = conversation.getSnapshot().chat.id;
    conversation.send("two");
    await until(() => lastMessage(conversation)?.text === "x");
    conversation.newChat();
    conversation.send("three");
    await idle(conversation);
    expect(consolidated).toHaveBeenCalledTimes(1);
    expect(consolidated).toHaveBeenCalledWith("User: one\nZanvel: Done\nUser: two\nZanvel: x");
    expect(conversation.getSnapshot().chat.id).not.toBe(firstId);
    expect(conversation.getSnapshot().chat.messages).toEqual([]);
  });

  it("a chat deleted while its reply runs stays deleted", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("x")], end: { kind: "hang" } }));
    conversation.send("doomed");
    await until(() => lastMessage(conversation)?.text === "x");
    const id = conversation.getSnapshot().chat.id;
    conversation.delete(id);
    await idle(conversation);
    expect(core.files.has(`${id}.json`)).toBe(false);
    expect(conversation.getSnapshot().summaries).toEqual([]);
    expect(conversation.getSnapshot().chat.id).not.toBe(id);
  });

  it("opens stored chats only while idle, and a new chat under an unknown id", async () => {
    const stored = JSON.stringify({ id: "s", title: "Stored", messages: [{ role: "user", text: "old" }] });
    const { conversation } = setup(() => ({ chunks: [textChunk("x")], end: { kind: "hang" } }), {}, { "s.json": stored });
    conversation.open("s");
    expect(conversation.getSnapshot().chat).toMatchObject({ id: "s", title: "Stored" });
    conversation.open("unknown");
    expect(conversation.getSnapshot().chat).toMatchObject({ id: "unknown", title: "", messages: [] });
    conversation.send("hi");
    conversation.open("s");
    expect(conversation.getSnapshot().chat.id).toBe("unknown");
    conversation.stop();
    await idle(conversation);
  });

  it("reloads from the store: the named chat while idle, only the list while replying", async () => {
    const { mirror, conversation } = setup(() => ({ chunks: [textChunk("x")], end: { kind: "hang" } }));
    const other = { id: "o", title: "Island chat", updated: 5, messages: [{ role: "user", text: "from the island" }] };
    const index = { o: { summary: { id: "o", title: "Island chat", updated: 5, pinned: false, archived: false }, base: null, dirty: true } };
    conversation.send("busy");
    await until(() => lastMessage(conversation)?.text === "x");
    mirror.applyLoad({ files: { "o.json": JSON.stringify(other), "index.json": JSON.stringify(index) }, activeChatId: "", seq: 1 }, mirror.markLoad());
    conversation.reloadFromStore("o");
    expect(conversation.getSnapshot().chat.id).not.toBe("o");
    expect(conversation.getSnapshot().summaries.map((s) => s.id)).toEqual(["o"]);
    conversation.stop();
    await idle(conversation);
    conversation.reloadFromStore("o");
    expect(conversation.getSnapshot().chat).toMatchObject({ id: "o", title: "Island chat" });
  });

  it("merges web sources by address and maps citations to the kept source", async () => {
    const grounding = {
      webSearchQueries: ["cats", "cats"],
      groundingChunks: [
        { web: { uri: "https://www.Example.com/a/?utm_source=x#top", title: "" } },
        { web: { uri: "https://example.com/a", title: "Cats page" } },
        { other: true },
      ],
      groundingSupports: [
        { segment: { text: "Cats purr." }, groundingChunkIndices: [1, 2] },
        { segment: { text: "" }, groundingChunkIndices: [0] },
      ],
    };
    const { conversation } = setup(() => ({ chunks: [partsChunk([{ text: "Cats purr." }], { groundingMetadata: grounding })] }));
    conversation.send("cats?");
    await idle(conversation);
    const reply = lastMessage(conversation);
    expect(reply?.sources).toEqual([{ url: "https://www.Example.com/a/?utm_source=x#top", title: "www.example.com", site: "www.example.com" }]);
    expect(reply?.citations).toEqual([{ text: "Cats purr.", sources: [0] }]);
    expect(reply?.queries).toEqual(["cats"]);
    expect(reply?.actions).toEqual(["Searching the web"]);
  });
});

describe("nothing is lost when the window goes away", () => {
  const storedTexts = (core: FakeCore, conversation: ChatConversation) =>
    (storedChat(core, conversation.getSnapshot().chat.id)?.messages ?? []).map((m: { text: string }) => m.text);
  const chatWrites = (core: FakeCore, conversation: ChatConversation) =>
    core.commands("chat_store_write").filter((args) => args.name === `${conversation.getSnapshot().chat.id}.json`);

  it("stores the sent message before the model is asked, also one sent while a reply runs", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("So far")], end: { kind: "hang" } }));
    conversation.send("first question");
    expect(core.requests).toHaveLength(0);
    expect(storedTexts(core, conversation)).toEqual(["first question"]);
    expect(JSON.parse(core.files.get("index.json") ?? "{}")[conversation.getSnapshot().chat.id]).toMatchObject({ dirty: true });
    expect(conversation.getSnapshot().summaries.map((s) => s.title)).toEqual(["first question"]);
    await until(() => lastMessage(conversation)?.text === "So far");
    conversation.send("second question");
    expect(storedTexts(core, conversation)).toEqual(["first question", "So far", "second question"]);
    conversation.stop();
    await idle(conversation);
  });

  it("writes a streaming reply at most once per save interval", async () => {
    vi.useFakeTimers();
    try {
      const { core, conversation } = setup(() => ({ chunks: [textChunk("One"), textChunk(" two"), textChunk(" three")], end: { kind: "hang" } }), {
        saveIntervalMs: 1000,
      });
      conversation.send("count");
      await vi.advanceTimersByTimeAsync(20);
      expect(lastMessage(conversation)?.text).toBe("One two three");
      expect(storedTexts(core, conversation)).toEqual(["count"]);
      await vi.advanceTimersByTimeAsync(1000);
      expect(storedTexts(core, conversation)).toEqual(["count", "One two three"]);
      expect(chatWrites(core, conversation)).toHaveLength(2);
      conversation.stop();
      await vi.runAllTimersAsync();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["with streamed text", [textChunk("Half an ans"), textChunk("wer")], ["long one", "Half an answer"]],
    ["before any text", [], ["long one"]],
  ])("keeps a reply cut %s, stored as a stopped reply, and cancels its turn", async (_when, chunks, kept) => {
    vi.useFakeTimers();
    try {
      const { core, conversation } = setup(() => ({ chunks, end: { kind: "hang" } }), { flushIntervalMs: 40, saveIntervalMs: 1000 });
      conversation.send("long one");
      await vi.advanceTimersByTimeAsync(5);
      expect(core.requests).toHaveLength(1);
      conversation.close();
      expect(storedTexts(core, conversation)).toEqual(kept);
      expect(core.commands("chat_turn_cancel")).toEqual([{ turnId: core.requests[0].turnId }]);
      await vi.runAllTimersAsync();
      await idle(conversation);
      expect(conversation.getSnapshot().failure).toBeNull();
      expect(storedTexts(core, conversation)).toEqual(kept);
    } finally {
      vi.useRealTimers();
    }
  });

  it("closing an idle window writes nothing", () => {
    const { core, conversation } = setup(() => ({ chunks: [] }));
    conversation.close();
    expect(core.commands("chat_store_write")).toEqual([]);
  });
});

describe("a turn that did not end normally is marked", () => {
  const storedStatuses = (core: FakeCore, conversation: ChatConversation) =>
    (storedChat(core, conversation.getSnapshot().chat.id)?.messages ?? []).map((m: { text: string; status?: string }) => [m.text, m.status ?? null]);
  const statuses = (conversation: ChatConversation) => conversation.getSnapshot().chat.messages.map((m) => [m.text, m.status ?? null]);

  it("Stop marks the kept reply stopped, on screen and in the store", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("Partial")], end: { kind: "hang" } }));
    conversation.send("long one");
    await until(() => lastMessage(conversation)?.text === "Partial");
    conversation.stop();
    await idle(conversation);
    expect(statuses(conversation)).toEqual([["long one", null], ["Partial", "stopped"]]);
    expect(storedStatuses(core, conversation)).toEqual([["long one", null], ["Partial", "stopped"]]);
  });

  it("a reply stored while it streams reads back as interrupted, as after the program was killed", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("Half")], end: { kind: "hang" } }), { saveIntervalMs: 0 });
    conversation.send("long one");
    await until(() => lastMessage(conversation)?.text === "Half");
    expect(lastMessage(conversation)?.status).toBeUndefined();
    const files = Object.fromEntries(core.files);
    expect(storedStatuses(core, conversation)).toEqual([["long one", null], ["Half", "interrupted"]]);

    const restarted = setup(() => ({ chunks: [textChunk("fine")] }), {}, files);
    const id = conversation.getSnapshot().chat.id;
    restarted.conversation.open(id);
    expect(statuses(restarted.conversation)).toEqual([["long one", null], ["Half", "interrupted"]]);
    conversation.stop();
    await idle(conversation);
  });

  it("closing the window mid-reply leaves the reply interrupted", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("Cut")], end: { kind: "hang" } }));
    conversation.send("long one");
    await until(() => lastMessage(conversation)?.text === "Cut");
    conversation.close();
    expect(storedStatuses(core, conversation)).toEqual([["long one", null], ["Cut", "interrupted"]]);
    await idle(conversation);
    expect(storedStatuses(core, conversation)).toEqual([["long one", null], ["Cut", "interrupted"]]);
  });

  it("a finished reply carries no mark", async () => {
    const { core, conversation } = setup(() => ({ chunks: [textChunk("Done")] }));
    conversation.send("q");
    await idle(conversation);
    expect(storedStatuses(core, conversation)).toEqual([["q", null], ["Done", null]]);
  });

  it("failed turns are marked failed and left out of later requests", async () => {
    let call = 0;
    const { core, conversation } = setup(() => {
      call++;
      if (call === 1) return { chunks: [], end: { kind: "error", error: "no model" } };
      if (call === 2) return { chunks: [textChunk("Half an")], end: { kind: "error", error: "connection lost" } };
      return { chunks: [textChunk("Here you are")] };
    });
    conversation.send("first try");
    await idle(conversation);
    conversation.send("second try");
    await idle(conversation);
    expect(statuses(conversation)).toEqual([["first try", "failed"], ["second try", "failed"], ["Half an", "failed"]]);
    conversation.send("third try");
    await idle(conversation);
    const body = core.requests[2].body as Body;
    expect(body.contents.map((c) => [c.role, c.parts.map((p) => p.text)])).toEqual([["user", ["third try"]]]);
    expect(storedStatuses(core, conversation)).toEqual([
      ["first try", "failed"],
      ["second try", "failed"],
      ["Half an", "failed"],
      ["third try", null],
      ["Here you are", null],
    ]);
  });

  it("a stopped reply stays in later requests as what was said", async () => {
    let call = 0;
    const { core, conversation } = setup(() => (++call === 1 ? { chunks: [textChunk("Partly")], end: { kind: "hang" } } : { chunks: [textChunk("ok")] }));
    conversation.send("one");
    await until(() => lastMessage(conversation)?.text === "Partly");
    conversation.stop();
    await idle(conversation);
    conversation.send("two");
    await idle(conversation);
    const body = core.requests[1].body as Body;
    expect(body.contents.map((c) => c.role)).toEqual(["user", "model", "user"]);
  });
});
