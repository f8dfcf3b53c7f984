// The chat window's conversation: the open chat and the chat list, and the reply loop that streams
// model calls through the core, runs their tool calls and feeds the answers into the next call, up
// to 8 model calls a reply. Every change replaces the snapshot and tells the subscribers at once.
// A sent message is stored at once and a running reply as it streams, so that nothing is lost
// when the window goes away mid-reply. Runs on the page's one thread; at most one reply runs at a
// time.
import { nowSeconds } from "./chatIds";
import { abortError, ChatHttpError, isAbortError } from "./chatErrors";
import { ChatIndexStore, type ChatSearchHit, type ChatStorage } from "./chatIndexStore";
import { isObject, messageIndex, newChat, newMessage, type Chat, type ChatFile, type ChatMessage, type ChatMode, type ChatSummary, type MessageStatus } from "./chatRecords";
import { historyContents, MODEL_OF_MODE, requestBody, type RequestContent, type RequestPart } from "./chatRequest";
import { askQuestionDeclaration, ASK_QUESTION, CREATE_IMAGE, createImageDeclaration, type ChatToolBackend } from "./chatTools";
import type { TurnStream } from "./coreTurnStream";
import { mergeGroundingMetadata, mergeSourcesAndCitations, readGrounding } from "./grounding";
import { createImages, NO_QUESTIONS, pendingQuestionOf, QUESTION_CANCELLED, readQuestions, type PendingQuestion, type ToolResult } from "./pageTools";
import { QuestionWait } from "./questionWait";
import { ReplyTextBuffer, type TextKind } from "./replyTextBuffer";
import { hasContent, interruptedForm, SAVE_INTERVAL_MS, ThrottledSave } from "./chatSaving";

export const MAX_MODEL_CALLS = 8;
export const SEARCHING_THE_WEB = "Searching the web";
export const WAITING_FOR_ANSWER = "Waiting for your answer";
const NO_ANSWER = "Zanvel returned no answer";
const REPLY_FAILED = "The reply failed";
const COULD_NOT_ANSWER = "Zanvel could not answer.";

export type ChatSnapshot = {
  summaries: ChatSummary[];
  archived: ChatSummary[];
  chat: Chat;
  replying: boolean;
  action: string;
  pendingQuestion: PendingQuestion | null;
  failure: string | null;
  mode: ChatMode;
  replyID: string | null;
};

// Whether the window can show a question and take its answer; a question tool that nobody can
// answer is not offered to the model.
export type QuestionTool = "offered" | "withheld";

export type ConversationOptions = {
  storage: ChatStorage;
  turns: TurnStream;
  tools: ChatToolBackend;
  persona: () => Promise<string>;
  attach?: (chatId: string, latestUserText: string) => Promise<unknown[]>;
  flushIntervalMs?: number;
  // How often a streaming reply is written to the store.
  saveIntervalMs?: number;
  onReplyFinished?: (user: string, reply: string, actions: string[]) => void;
  onConsolidate?: (transcript: string) => void;
  // The failure text of every reply that failed.
  onReplyFailed?: (failure: string) => void;
  questionTool?: QuestionTool;
};

type FunctionCall = Record<string, unknown>;

export class ChatConversation {
  private readonly store: ChatIndexStore;
  private snapshot: ChatSnapshot;
  private readonly listeners = new Set<() => void>();
  private controller: AbortController | null = null;
  private wantReply = false;
  private wantNewChat = false;
  private deletedDuringReply: string | null = null;
  private closing = false;
  private lastConsolidated: string | null = null;
  private readonly question = new QuestionWait((pendingQuestion) => this.update({ pendingQuestion }));
  private thoughtStartedAt: number | null = null;
  private replyText: ReplyTextBuffer | null = null;
  private readonly saving: ThrottledSave;
  // The chat being loaded to be opened, and the chats asked for once for search.
  private opening: string | null = null;
  private searchFetch: Promise<void> | null = null;
  private readonly searchFetched = new Set<string>();
  currentWork: Promise<void> = Promise.resolve();

  constructor(private readonly options: ConversationOptions) {
    this.store = new ChatIndexStore(options.storage);
    this.saving = new ThrottledSave(options.saveIntervalMs ?? SAVE_INTERVAL_MS, () => this.saveOpenChat());
    this.snapshot = {
      ...this.listing(),
      chat: newChat(),
      replying: false,
      action: "",
      pendingQuestion: null,
      failure: null,
      mode: "thinking",
      replyID: null,
    };
  }

  getSnapshot = (): ChatSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  send(text: string, images: string[] = [], files: ChatFile[] = []): void {
    const trimmed = text.trim();
    if (trimmed === "" && images.length === 0 && files.length === 0) return;
    this.opening = null;
    const message: ChatMessage = { ...newMessage("user", trimmed, nowSeconds()), images: [...images], files: files.map((f) => ({ ...f })) };
    const chat = { ...this.snapshot.chat, messages: [...this.snapshot.chat.messages, message] };
    if (chat.title === "") chat.title = (trimmed || files[0]?.name || "Photo").slice(0, 60);
    this.update({ chat });
    this.saving.now();
    if (this.snapshot.replying) this.wantReply = true;
    else this.startReply();
  }

  stop(): void {
    this.wantReply = false;
    this.question.resolve(QUESTION_CANCELLED);
    this.controller?.abort();
  }

  // The window is going away: the running reply is stored as far as it came, the way a stopped
  // reply is, and its turn is cancelled.
  close(): void {
    if (!this.snapshot.replying) return;
    this.closing = true;
    this.replyText?.flush();
    this.saving.now();
    this.stop();
  }

  newChat(): void {
    this.opening = null;
    this.consolidate();
    this.update({ failure: null });
    this.question.resolve(QUESTION_CANCELLED);
    if (this.snapshot.replying) {
      this.wantNewChat = true;
      this.controller?.abort();
    } else this.update({ chat: newChat() });
  }

  // A listed chat that is not loaded yet opens once its file came, unless another chat was asked
  // for or a reply started meanwhile.
  open(id: string): void {
    if (this.snapshot.replying || id === this.snapshot.chat.id) return;
    if (this.store.holds(id) || !this.store.entries.has(id)) {
      this.opening = null;
      this.show(id);
      return;
    }
    this.opening = id;
    this.store.fetch([id]).then(
      () => {
        if (this.opening !== id || this.snapshot.replying) return;
        this.opening = null;
        this.show(id);
      },
      (reason: unknown) => console.warn("chat load failed:", reason),
    );
  }

  private show(id: string): void {
    this.update({ failure: null, chat: this.store.chat(id) ?? newChat(id) });
  }

  delete(id: string): void {
    if (this.opening === id) this.opening = null;
    const isOpen = id === this.snapshot.chat.id;
    if (isOpen && this.snapshot.replying) this.deletedDuringReply = id;
    this.store.delete(id);
    this.update(this.listing());
    if (isOpen) this.newChat();
  }

  // Hits among the loaded chats; the listed chats not loaded yet are fetched once (again after a
  // failed load), and the list changes when they came.
  search(query: string): ChatSearchHit[] {
    const hits = this.store.search(query);
    if (query.trim() !== "") this.fetchForSearch();
    return hits;
  }

  private fetchForSearch(): void {
    if (this.searchFetch !== null) return;
    const missing = [...this.store.entries.keys()].filter((id) => !this.searchFetched.has(id) && !this.store.holds(id));
    if (missing.length === 0) return;
    for (const id of missing) this.searchFetched.add(id);
    this.searchFetch = this.store.fetch(missing).then(
      () => {
        this.searchFetch = null;
        // A new listing of the same chats: a list filtered by the search is filtered again with
        // the chats that came.
        this.update({ summaries: [...this.store.summaries], archived: [...this.store.archived] });
      },
      (reason: unknown) => {
        this.searchFetch = null;
        for (const id of missing) this.searchFetched.delete(id);
        console.warn("chat load for search failed:", reason);
      },
    );
  }

  setMode(mode: ChatMode): void {
    if (mode !== this.snapshot.mode) this.update({ mode });
  }

  reloadFromStore(chatId?: string): void {
    this.store.reload();
    if (this.snapshot.replying) {
      this.update(this.listing());
      return;
    }
    const chat = this.store.chat(chatId || this.snapshot.chat.id);
    this.update(chat ? { chat, ...this.listing() } : this.listing());
  }

  submitQuestionAnswer(answers: unknown, text = ""): void {
    this.question.resolve({ status: "answered", answers, text });
  }

  cancelQuestion(): void {
    this.question.resolve(QUESTION_CANCELLED);
  }

  private listing() {
    return { summaries: this.store.summaries, archived: this.store.archived };
  }

  private update(patch: Partial<ChatSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private updateMessage(id: string, change: (message: ChatMessage) => ChatMessage, patch: Partial<ChatSnapshot> = {}): void {
    const chat = this.snapshot.chat;
    const at = messageIndex(chat.messages, id);
    const messages = chat.messages.slice();
    if (at >= 0) messages[at] = change(messages[at]);
    this.update({ ...patch, chat: { ...chat, messages } });
  }

  private message(id: string): ChatMessage | undefined {
    const messages = this.snapshot.chat.messages;
    const at = messageIndex(messages, id);
    return at >= 0 ? messages[at] : undefined;
  }

  private addAction(replyId: string, label: string): void {
    this.updateMessage(
      replyId,
      (m) => (m.actions[m.actions.length - 1] === label ? m : { ...m, actions: [...m.actions, label] }),
      { action: label },
    );
    this.saving.soon();
  }

  // A question that is answered or cancelled no longer waits: its label leaves the reply.
  private stopWaiting(replyId: string): void {
    const action = this.snapshot.action === WAITING_FOR_ANSWER ? { action: "" } : {};
    this.updateMessage(replyId, (m) => ({ ...m, actions: m.actions.filter((a) => a !== WAITING_FOR_ANSWER) }), action);
  }

  private saveOpenChat(): void {
    const chat = this.snapshot.chat;
    if (chat.id === this.deletedDuringReply) return;
    this.store.put(interruptedForm(chat, this.snapshot.replyID, nowSeconds()), this.store.entries.get(chat.id)?.base ?? null, true);
    this.update(this.listing());
  }

  private consolidate(): void {
    const chat = this.snapshot.chat;
    if (chat.id === this.lastConsolidated) return;
    if (!chat.messages.some((m) => m.role === "zanvel" && m.text !== "")) return;
    this.lastConsolidated = chat.id;
    const transcript = chat.messages.map((m) => `${m.role === "user" ? "User: " : "Zanvel: "}${m.text}`).join("\n");
    this.options.onConsolidate?.(transcript);
  }

  private startReply(): void {
    const mode = this.snapshot.mode;
    const reply: ChatMessage = { ...newMessage("zanvel", "", nowSeconds()), mode };
    const chat = { ...this.snapshot.chat, messages: [...this.snapshot.chat.messages, reply] };
    this.update({ chat, failure: null, replying: true, replyID: reply.id });
    const controller = new AbortController();
    this.controller = controller;
    this.currentWork = this.runReply(reply.id, mode, controller.signal);
  }

  private async runReply(replyId: string, mode: ChatMode, signal: AbortSignal): Promise<void> {
    const text = new ReplyTextBuffer(this.options.flushIntervalMs ?? 40, (answer, thought) => {
      this.updateMessage(replyId, (m) => ({ ...m, text: m.text + answer, thought: m.thought + thought }));
      this.saving.soon();
    });
    this.replyText = text;
    let failure: string | null = null;
    try {
      await this.replyLoop(replyId, mode, signal, text);
    } catch (reason) {
      if (!signal.aborted && !isAbortError(reason)) failure = reason instanceof Error ? reason.message : COULD_NOT_ANSWER;
    }
    this.finishReply(replyId, text, failure, signal.aborted);
  }

  private async replyLoop(replyId: string, mode: ChatMode, signal: AbortSignal, text: ReplyTextBuffer): Promise<void> {
    this.thoughtStartedAt = null;
    const messages = this.snapshot.chat.messages;
    const before = messages.slice(0, messages.findIndex((m) => m.id === replyId));
    const history = historyContents(before);
    const latestUser = before.filter((m) => m.role === "user").pop();
    const last = history[history.length - 1];
    if (this.options.attach && last?.role === "user") {
      const parts = await this.options.attach(this.snapshot.chat.id, latestUser?.text ?? "");
      if (Array.isArray(parts)) last.parts.push(...parts.filter(isObject));
    }
    const persona = await this.options.persona();
    const declarations = [...(await this.options.tools.declarations()), createImageDeclaration];
    if (this.options.questionTool !== "withheld") declarations.push(askQuestionDeclaration);

    for (let call = 0; call < MAX_MODEL_CALLS; call++) {
      const calls = await this.modelCall(replyId, requestBody(persona, history, declarations, mode), mode, signal, text, history);
      if (calls.length === 0) return;
      const answers: RequestPart[] = [];
      const pictures: RequestPart[] = [];
      for (const functionCall of calls) {
        if (signal.aborted) throw abortError();
        const name = typeof functionCall.name === "string" ? functionCall.name : "";
        const args = isObject(functionCall.args) ? functionCall.args : {};
        const result = await this.runTool(replyId, name, args, signal);
        if (signal.aborted) throw abortError();
        if (typeof result.image === "string" && result.image !== "") {
          const image = result.image;
          delete result.image;
          pictures.push({ inlineData: { mimeType: "image/jpeg", data: image } });
          this.updateMessage(replyId, (m) => ({ ...m, images: [...m.images, image] }));
        }
        const id = typeof functionCall.id === "string" ? { id: functionCall.id } : {};
        answers.push({ functionResponse: { name, response: result, ...id } });
      }
      history.push({ role: "user", parts: [...answers, ...pictures] });
      this.update({ action: "" });
      if (this.message(replyId)?.text) text.add("\n\n", "answer");
    }
  }

  // One streamed model call; gives its function calls.
  private async modelCall(
    replyId: string,
    body: unknown,
    mode: ChatMode,
    signal: AbortSignal,
    text: ReplyTextBuffer,
    history: RequestContent[],
  ): Promise<FunctionCall[]> {
    const grounding: Record<string, unknown> = {};
    const kept: RequestPart[] = [];
    for await (const chunk of this.options.turns.events(MODEL_OF_MODE[mode], body, signal)) {
      if (!isObject(chunk)) continue;
      if (isObject(chunk.error)) throw new ChatHttpError(typeof chunk.error.message === "string" ? chunk.error.message : REPLY_FAILED);
      const candidate = Array.isArray(chunk.candidates) && isObject(chunk.candidates[0]) ? chunk.candidates[0] : {};
      const searched = [chunk.groundingMetadata, candidate.groundingMetadata].map((m) => mergeGroundingMetadata(grounding, m));
      if (searched.includes(true)) this.addAction(replyId, SEARCHING_THE_WEB);
      const parts = isObject(candidate.content) && Array.isArray(candidate.content.parts) ? candidate.content.parts : [];
      for (const part of parts.filter(isObject)) {
        this.handlePart(replyId, part, text);
        kept.push(part);
      }
    }
    text.flush();
    this.applyGrounding(replyId, grounding);
    if (kept.length === 0) throw new ChatHttpError(NO_ANSWER);
    history.push({ role: "model", parts: kept.filter((part) => part.thought !== true) });
    return kept.flatMap((part) => (isObject(part.functionCall) ? [part.functionCall] : []));
  }

  private handlePart(replyId: string, part: RequestPart, text: ReplyTextBuffer): void {
    if (part.toolCall !== undefined && part.toolCall !== null) this.addAction(replyId, SEARCHING_THE_WEB);
    if (typeof part.text !== "string" || part.text === "") return;
    let kind: TextKind = "answer";
    if (part.thought === true) {
      this.thoughtStartedAt ??= nowSeconds();
      kind = "thought";
    } else {
      const startedAt = this.thoughtStartedAt;
      if (startedAt !== null && this.message(replyId)?.thoughtSeconds === undefined) {
        this.updateMessage(replyId, (m) => ({ ...m, thoughtSeconds: nowSeconds() - startedAt }));
      }
      if (this.snapshot.action !== "") this.update({ action: "" });
    }
    text.add(part.text, kind);
  }

  private applyGrounding(replyId: string, metadata: Record<string, unknown>): void {
    const reply = this.message(replyId);
    if (!reply || Object.keys(metadata).length === 0) return;
    const found = readGrounding(metadata, reply.sources.length);
    if (found.queries.length > 0 && !reply.actions.includes(SEARCHING_THE_WEB)) this.addAction(replyId, SEARCHING_THE_WEB);
    const merged = mergeSourcesAndCitations([...reply.sources, ...found.sources], [...reply.citations, ...found.citations]);
    this.updateMessage(replyId, (m) => ({
      ...m,
      queries: [...m.queries, ...found.queries.filter((q, i) => !m.queries.includes(q) && found.queries.indexOf(q) === i)],
      sources: merged.sources,
      citations: merged.citations,
    }));
  }

  private async runTool(replyId: string, name: string, args: Record<string, unknown>, signal: AbortSignal): Promise<ToolResult> {
    if (name === CREATE_IMAGE) {
      this.addAction(replyId, "Creating image");
      const made = await createImages(this.options.turns, typeof args.prompt === "string" ? args.prompt : "", signal);
      if (made.images.length > 0) this.updateMessage(replyId, (m) => ({ ...m, images: [...m.images, ...made.images] }));
      return made.result;
    }
    if (name === ASK_QUESTION && this.options.questionTool !== "withheld") return this.askQuestion(replyId, args, signal);
    this.addAction(replyId, this.options.tools.label(name, args));
    const result = await this.options.tools.run(name, args, this.snapshot.chat.id);
    return isObject(result) ? { ...result } : { result };
  }

  private askQuestion(replyId: string, args: Record<string, unknown>, signal: AbortSignal): Promise<ToolResult> {
    this.question.resolve(QUESTION_CANCELLED);
    this.addAction(replyId, WAITING_FOR_ANSWER);
    const questions = readQuestions(args);
    if (questions.length === 0) return Promise.resolve(NO_QUESTIONS);
    return this.question.ask(pendingQuestionOf(args, questions), signal, () => this.stopWaiting(replyId));
  }

  // How the reply's turn ended, when not normally.
  private endStatus(failure: string | null, aborted: boolean): MessageStatus | undefined {
    if (failure !== null) return "failed";
    if (this.closing) return "interrupted";
    return aborted ? "stopped" : undefined;
  }

  // The chat's messages once the reply has ended: an empty reply left out, the reply marked with
  // how it ended, and the question of a failed turn marked failed too.
  private endedMessages(replyId: string, status: MessageStatus | undefined): ChatMessage[] {
    const messages = this.snapshot.chat.messages;
    const at = messages.findIndex((m) => m.id === replyId);
    return messages.flatMap((m, i) => {
      if (i === at) return hasContent(m) ? [status ? { ...m, status } : m] : [];
      if (status === "failed" && i === at - 1 && m.role === "user") return [{ ...m, status }];
      return [m];
    });
  }

  private finishReply(replyId: string, text: ReplyTextBuffer, failure: string | null, aborted: boolean): void {
    this.question.resolve(QUESTION_CANCELLED);
    text.flush();
    this.saving.cancel();
    this.replyText = null;
    const reply = this.message(replyId);
    const kept = reply !== undefined && hasContent(reply);
    const messages = this.snapshot.chat.messages;
    const latestUser = messages.slice(0, messages.findIndex((m) => m.id === replyId)).filter((m) => m.role === "user").pop();
    const status = this.endStatus(failure, aborted);
    this.closing = false;
    const chat: Chat = { ...this.snapshot.chat, updated: nowSeconds(), messages: this.endedMessages(replyId, status) };
    if (this.deletedDuringReply !== chat.id) this.store.put(chat, this.store.entries.get(chat.id)?.base ?? null, true);
    this.deletedDuringReply = null;
    this.controller = null;
    this.update({ chat, replyID: null, action: "", replying: false, ...this.listing(), ...(failure !== null ? { failure } : {}) });
    if (failure !== null) this.options.onReplyFailed?.(failure);
    if (kept && latestUser) this.options.onReplyFinished?.(latestUser.text, reply.text, reply.actions);
    if (this.wantNewChat) {
      this.wantNewChat = false;
      this.wantReply = false;
      this.update({ chat: newChat() });
    } else if (this.wantReply) {
      this.wantReply = false;
      this.startReply();
    }
  }
}
