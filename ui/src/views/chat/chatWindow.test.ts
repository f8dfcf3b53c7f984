import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChatConversation } from "./chatConversation";
import { newChat, newMessage, type Chat } from "./chatRecords";
import { deleteLabel, groupOfMessage, headerTitle, isSendKey, listedSummaries, ROW_GROUP_SIZE, rowGroups, showsPendingRow, statusNote, summaryTitle, visibleMessages } from "./chatView";
import { ChatWindow } from "./ChatWindow";
import { memoryStorage, previewConversation, previewTools, demoReply } from "./previewBackend";
import { emptyAnswers, hasAnyAnswer, pickOption } from "./QuestionCard";
import type { ChatSnapshot } from "./chatConversation";
import type { Question } from "./pageTools";

beforeEach(() => vi.stubGlobal("window", { location: { search: "" } }));
afterEach(() => vi.unstubAllGlobals());

const render = (conversation: ChatConversation, storeProblem: { name: string; message: string } | null = null) =>
  renderToStaticMarkup(createElement(ChatWindow, { conversation, storeProblem }));

function snapshotOf(chat: Partial<Chat>, fields: Partial<ChatSnapshot> = {}): ChatSnapshot {
  return { summaries: [], archived: [], chat: { ...newChat("c"), ...chat }, replying: false, action: "", pendingQuestion: null, failure: null, mode: "thinking", replyID: null, ...fields };
}

const message = (role: "user" | "zanvel", text: string, actions: string[] = [], id = `${role}-${text}`) => ({ ...newMessage(role, text, 1), id, actions });

describe("what the window shows of a snapshot", () => {
  it.each([
    ["zanvel", "stopped", "Stopped"],
    ["zanvel", "interrupted", "Interrupted"],
    ["zanvel", "failed", "Failed"],
    ["user", "failed", "Not answered · left out of the conversation"],
    ["zanvel", undefined, null],
    ["user", undefined, null],
  ] as const)("marks a %s message whose turn ended %s", (role, status, note) => {
    expect(statusNote({ ...message(role, "text"), ...(status ? { status } : {}) })).toBe(note);
  });


  it("hides messages with neither text nor actions", () => {
    const shown = visibleMessages(snapshotOf({ messages: [message("user", "hi"), message("zanvel", ""), message("zanvel", "", ["Reading file"])] }));
    expect(shown.map((m) => m.id)).toEqual(["user-hi", "zanvel-"]);
  });

  it.each([
    ["idle", {}, "", false],
    ["before the first text", { replying: true, replyID: "zanvel-" }, "", true],
    ["while a tool runs", { replying: true, replyID: "zanvel-Some", action: "Reading file" }, "Some", true],
    ["while text streams", { replying: true, replyID: "zanvel-Some" }, "Some", false],
  ])("pending row %s", (_what, fields, text, shown) => {
    expect(showsPendingRow(snapshotOf({ messages: [message("user", "q"), message("zanvel", text)] }, fields))).toBe(shown);
  });

  it("names untitled chats and lists search hits in listing order", () => {
    const untitled = { id: "u", title: "", updated: 1, pinned: false, archived: false };
    expect([summaryTitle(untitled), deleteLabel(untitled), headerTitle(snapshotOf({}))]).toEqual(["Untitled chat", "Delete chat", "New conversation"]);
    expect(deleteLabel({ ...untitled, title: "Plans" })).toBe("Delete Plans");
    const rows = [untitled, { ...untitled, id: "v" }, { ...untitled, id: "w" }];
    const search = vi.fn(() => [{ id: "w:1", chat: "w", message: "1", title: "", excerpt: "", updated: 0 }, { id: "u:", chat: "u", message: "", title: "", excerpt: "", updated: 0 }]);
    expect(listedSummaries(rows, "  ", search).map((s) => s.id)).toEqual(["u", "v", "w"]);
    expect(search).not.toHaveBeenCalled();
    expect(listedSummaries(rows, "x", search).map((s) => s.id)).toEqual(["u", "w"]);
  });

  it.each([
    [{ key: "Enter", shiftKey: false, isComposing: false, keyCode: 13 }, true],
    [{ key: "Enter", shiftKey: true, isComposing: false, keyCode: 13 }, false],
    [{ key: "Enter", shiftKey: false, isComposing: true, keyCode: 13 }, false],
    [{ key: "Enter", shiftKey: false, isComposing: false, keyCode: 229 }, false],
    [{ key: "a", shiftKey: false, isComposing: false, keyCode: 65 }, false],
  ])("send key %j is %s", (key, sends) => {
    expect(isSendKey(key)).toBe(sends);
  });
});

describe("the thread's row groups", () => {
  const messages = (count: number) => Array.from({ length: count }, (_, i) => message(i % 2 ? "zanvel" : "user", `m${i}`));

  it.each([0, 1, ROW_GROUP_SIZE, ROW_GROUP_SIZE + 1, 3 * ROW_GROUP_SIZE - 1])("keeps %i messages in order in runs of the group size", (count) => {
    const all = messages(count);
    const groups = rowGroups(all, []);
    expect(groups.flat()).toEqual(all);
    expect(groups.every((group) => group.length > 0 && group.length <= ROW_GROUP_SIZE)).toBe(true);
  });

  it("finds the run that holds a message, none for an unknown one", () => {
    const all = messages(2 * ROW_GROUP_SIZE + 5);
    const groups = rowGroups(all, []);
    expect(groupOfMessage(groups, all[all.length - 1].id)).toBe(2);
    expect(groupOfMessage(groups, all[ROW_GROUP_SIZE].id)).toBe(1);
    expect(groupOfMessage(groups, all[0].id)).toBe(0);
    expect(groupOfMessage(groups, "elsewhere")).toBe(-1);
    expect(groupOfMessage(groups, null)).toBe(-1);
  });

  it("gives a new run only where a message was replaced or added", () => {
    const all = messages(2 * ROW_GROUP_SIZE + 5);
    const first = rowGroups(all, []);
    const streamed = [...all.slice(0, -1), { ...all[all.length - 1], text: "grown" }];
    const second = rowGroups(streamed, first);
    expect(second.map((group, i) => group === first[i])).toEqual([true, true, false]);
    const edited = [...streamed];
    edited[3] = { ...edited[3], text: "changed" };
    const third = rowGroups([...edited, message("user", "next")], second);
    expect(third.map((group, i) => group === second[i])).toEqual([false, true, false]);
    expect(third.flat().map((m) => m.text)).toEqual(edited.concat(message("user", "next")).map((m) => m.text));
  });
});

describe("question answers", () => {
  const single: Question = { id: "a", header: "", question: "One?", options: [], multiSelect: false };
  const multi: Question = { ...single, id: "b", multiSelect: true };
  it("replaces a single choice and toggles multiple ones", () => {
    let answers = emptyAnswers({ id: "p", title: "", questions: [single, multi] });
    expect(hasAnyAnswer(answers)).toBe(false);
    answers = pickOption(pickOption(answers, single, "x"), single, "y");
    answers = pickOption(pickOption(pickOption(answers, multi, "x"), multi, "y"), multi, "x");
    expect(answers).toEqual({ a: { selected: ["y"], text: "" }, b: { selected: ["y"], text: "" } });
    expect(hasAnyAnswer(answers)).toBe(true);
    expect(pickOption(answers, single, "y").a.selected).toEqual([]);
  });
});

describe("the chat window", () => {
  function conversationWith(files: Record<string, string> = {}) {
    const storage = memoryStorage(files);
    return new ChatConversation({
      storage,
      turns: { async *events() { await new Promise(() => undefined); } },
      tools: previewTools,
      persona: async () => "",
      flushIntervalMs: 0,
    });
  }

  it("shows the empty list, the empty thread and a disabled send button", () => {
    const html = render(conversationWith());
    expect(html).toContain('<main class="chat-shell" aria-label="Zanvel Chat">');
    expect(html).toContain('<div class="chat-summary-empty">No conversations yet</div>');
    expect(html).toContain("Ask Zanvel anything");
    expect(html).toContain('<h1 class="chat-header-title">New conversation</h1>');
    expect(html).toMatch(/<button type="button" class="drop-send-btn" aria-label="Send" title="Send" disabled="">/);
    expect(html).toMatch(/class="drop-kind-pill drop-kind-pill--selected" aria-pressed="true">Thinking</);
  });

  it("lists stored chats, marks the open one and shows the stop button and dots while replying", () => {
    const entry = (id: string) => ({ summary: { id, title: "", updated: 2, pinned: false, archived: false }, base: null, dirty: true });
    const index = { a: entry("a"), b: entry("b") };
    const conversation = conversationWith({ "index.json": JSON.stringify(index), "a.json": JSON.stringify({ title: "", messages: [] }) });
    conversation.open("a");
    conversation.send("<b>hello</b>");
    const html = render(conversation, { name: "a.json", message: "chat storage error: disk full" });
    expect(html).toContain('<span class="chat-summary-title">Untitled chat</span>');
    expect(html).toContain('aria-label="Delete chat"');
    expect(html).toContain('<h1 class="chat-header-title">&lt;b&gt;hello&lt;/b&gt;</h1>');
    expect(html).toContain("chat-summary-row chat-summary-row--selected");
    expect(html).toContain('<div class="chat-user-text">&lt;b&gt;hello&lt;/b&gt;</div>');
    expect(html).toContain('aria-label="Stop" data-tooltip="Stop"');
    expect(html).not.toContain('aria-label="Send"');
    expect(html).toContain('<div class="chat-pending-row">');
    expect(html).toContain('<div class="chat-store-problem" role="alert">Zanvel could not save this chat: chat storage error: disk full</div>');
    conversation.stop();
  });

  it("shows a stored chat's cut-off and failed turns with their marks", () => {
    const entry = { summary: { id: "a", title: "t", updated: 2, pinned: false, archived: false }, base: null, dirty: true };
    const stored = {
      title: "t",
      messages: [
        { id: "1", role: "user", text: "why?" },
        { id: "2", role: "zanvel", text: "Because", status: "interrupted" },
        { id: "3", role: "user", text: "and?", status: "failed" },
        { id: "4", role: "user", text: "so" },
        { id: "5", role: "zanvel", text: "Well", status: "stopped" },
      ],
    };
    const conversation = conversationWith({ "index.json": JSON.stringify({ a: entry }), "a.json": JSON.stringify(stored) });
    conversation.open("a");
    const html = render(conversation);
    expect(html).toContain('<div class="chat-msg-status chat-msg-status--interrupted">Interrupted</div>');
    expect(html).toContain('<div class="chat-msg-status chat-msg-status--stopped">Stopped</div>');
    expect(html).toContain('<div class="chat-msg-status chat-msg-status--failed">Not answered · left out of the conversation</div>');
    expect(html.match(/chat-msg-status--/g)).toHaveLength(3);
  });

  it("renders a finished reply as Markdown with its copy button and actions", async () => {
    const conversation = previewConversation("?prompt=Hi");
    for (let i = 0; i < 5 && conversation.getSnapshot().replying; i++) await conversation.currentWork;
    const html = render(conversation);
    expect(html).toContain("Demo reply to <strong>Hi</strong>:");
    expect(html).toContain('<span class="md-code-lang">sh</span>');
    expect(html).toContain('aria-label="Copy reply" title="Copy"');
    expect(html).not.toContain("chat-pending-row");
  });
});

describe("a question from the model", () => {
  it("shows its questions and options in the thread, and the answer goes back", async () => {
    const questions = [{ id: "size", header: "Size", question: "How big?", options: [{ label: "Small", description: "fits a pocket" }, { label: "Large" }] }];
    const answered: unknown[] = [];
    const conversation = new ChatConversation({
      storage: memoryStorage(),
      turns: {
        async *events(_model, body) {
          const last = (body as { contents: { parts: Record<string, unknown>[] }[] }).contents.at(-1);
          if (last?.parts[0].functionResponse) {
            answered.push(last.parts[0].functionResponse);
            yield { candidates: [{ content: { parts: [{ text: "Noted." }] } }] };
          } else yield { candidates: [{ content: { parts: [{ functionCall: { name: "ask_question", args: { title: "Quick check", questions } } }] } }] };
        },
      },
      tools: previewTools,
      persona: async () => "",
      flushIntervalMs: 0,
    });
    conversation.send("make me one");
    for (let i = 0; i < 20 && conversation.getSnapshot().pendingQuestion === null; i++) await new Promise((r) => setTimeout(r, 0));
    const html = render(conversation);
    expect(html).toContain('<section class="chat-question-card" aria-label="Quick check"><div class="chat-question-title">Quick check</div>');
    expect(html).toContain('<div class="chat-question-header">Size</div><div class="chat-question-text">How big?</div>');
    expect(html).toContain('aria-pressed="false" title="fits a pocket">Small</button>');
    expect(html).toMatch(/class="chat-question-send" disabled="">Send answer/);
    expect(html).toContain('<span class="drop-pending-text">Waiting for your answer</span>');
    conversation.submitQuestionAnswer({ size: { selected: ["Small"], text: "" } });
    for (let i = 0; i < 5 && conversation.getSnapshot().replying; i++) await conversation.currentWork;
    expect(answered).toEqual([{ name: "ask_question", response: { status: "answered", answers: { size: { selected: ["Small"], text: "" } }, text: "" } }]);
    expect(render(conversation)).not.toContain("chat-question-card");
  });
});

describe("the preview back-end", () => {
  it("answers with the canned reply and refuses tools", async () => {
    expect(demoReply({ contents: [{ role: "user", parts: [{ inlineData: {} }, { text: "Yo" }] }] })).toBe(
      'Demo reply to **Yo**:\n\n- Markdown lists work\n- `inline code` works\n\n```sh\necho "hello from Zanvel"\n```',
    );
    expect(demoReply({})).toContain("Demo reply to **your message**:");
    expect(await previewTools.run("recall", {}, "c")).toEqual({ status: "error", message: "Tool 'recall' is unavailable in demo mode." });
  });
});
