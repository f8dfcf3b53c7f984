// The chat records as the page holds them, the lenient reading of stored chats (every field is
// checked, nothing is trusted) and the compact writing the core reads back.
import { newUuid } from "./chatIds";

export type ChatRole = "user" | "zanvel";
export type ChatMode = "fast" | "thinking";
// How a turn ended when it did not end normally: stopped by the user, cut off (the window closed or
// the program ended mid-reply), or failed (shown marked, left out of later requests).
export type MessageStatus = "stopped" | "interrupted" | "failed";
const STATUSES: readonly unknown[] = ["stopped", "interrupted", "failed"] satisfies MessageStatus[];

export type ChatFile = { id: string; name: string; mime: string; size: number; data: string };
export type ChatSource = { url: string; title: string; site: string; image?: string; snippet?: string };
export type ChatCitation = { text: string; sources: number[] };

export type ChatMessage = {
  id: string;
  role: ChatRole;
  text: string;
  actions: string[];
  images: string[];
  at: number;
  thought: string;
  thoughtSeconds?: number;
  queries: string[];
  sources: ChatSource[];
  citations: ChatCitation[];
  files: ChatFile[];
  feedback: number;
  mode?: ChatMode;
  versions: ChatMessage[];
  version: number;
  status?: MessageStatus;
};

export type Chat = {
  id: string;
  title: string;
  updated: number;
  pinned: boolean;
  archived: boolean;
  messages: ChatMessage[];
};

export type ChatSummary = { id: string; title: string; updated: number; pinned: boolean; archived: boolean };
export type ChatStoreEntry = { summary: ChatSummary; base: number | null; dirty: boolean };

export const DEFAULT_FILE_MIME = "application/octet-stream";

type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function stringOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

// Whole numbers only where the core keeps integers: a fraction or an out-of-range value would make
// the whole document unreadable there.
function integerIn(value: unknown, min: number, max: number): number | undefined {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max ? value : undefined;
}

const I32_MIN = -(2 ** 31);
const I32_MAX = 2 ** 31 - 1;

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

function objects(value: unknown): Json[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

function readSource(item: Json): ChatSource | null {
  if (typeof item.url !== "string") return null;
  const source: ChatSource = { url: item.url, title: stringOr(item.title, item.url), site: stringOr(item.site, "") };
  if (typeof item.image === "string") source.image = item.image;
  if (typeof item.snippet === "string") source.snippet = item.snippet;
  return source;
}

function readCitation(item: Json): ChatCitation | null {
  if (typeof item.text !== "string") return null;
  const indices = Array.isArray(item.sources) ? item.sources : [];
  const sources = indices.flatMap((index) => {
    const whole = integerIn(index, 0, Number.MAX_SAFE_INTEGER);
    return whole === undefined ? [] : [whole];
  });
  return { text: item.text, sources };
}

function readFile(item: Json): ChatFile | null {
  if (typeof item.name !== "string") return null;
  return {
    id: stringOr(item.id, newUuid()),
    name: item.name,
    mime: stringOr(item.mime, DEFAULT_FILE_MIME),
    size: integerIn(item.size, 0, Number.MAX_SAFE_INTEGER) ?? 0,
    data: stringOr(item.data, ""),
  };
}

function present<T>(items: (T | null)[]): T[] {
  return items.filter((item): item is T => item !== null);
}

export function readMessage(value: Json): ChatMessage {
  const message: ChatMessage = {
    id: typeof value.id === "string" && value.id !== "" ? value.id : newUuid(),
    role: value.role === "user" ? "user" : "zanvel",
    text: stringOr(value.text, ""),
    actions: strings(value.actions),
    images: strings(value.images),
    at: finiteOr(value.at, 0),
    thought: stringOr(value.thought, ""),
    queries: strings(value.queries),
    sources: present(objects(value.sources).map(readSource)),
    citations: present(objects(value.citations).map(readCitation)),
    files: present(objects(value.files).map(readFile)),
    feedback: integerIn(value.feedback, I32_MIN, I32_MAX) ?? 0,
    versions: objects(value.versions).map(readMessage),
    version: integerIn(value.version, 0, Number.MAX_SAFE_INTEGER) ?? 0,
  };
  if (typeof value.thoughtSeconds === "number" && Number.isFinite(value.thoughtSeconds)) {
    message.thoughtSeconds = value.thoughtSeconds;
  }
  if (value.mode === "fast" || value.mode === "thinking") message.mode = value.mode;
  if (STATUSES.includes(value.status)) message.status = value.status as MessageStatus;
  return message;
}

// Reads a stored chat; its id is the one the caller names (the file name), never the content's.
export function readChat(value: Json, id: string): Chat {
  return {
    id,
    title: stringOr(value.title, ""),
    updated: finiteOr(value.updated, 0),
    pinned: value.pinned === true,
    archived: value.archived === true,
    messages: objects(value.messages).map(readMessage),
  };
}

export function readSummary(value: unknown, id: string): ChatSummary {
  const record = isObject(value) ? value : {};
  return {
    id,
    title: stringOr(record.title, ""),
    updated: finiteOr(record.updated, 0),
    pinned: record.pinned === true,
    archived: record.archived === true,
  };
}

export function readStoreEntry(value: Json, id: string): ChatStoreEntry {
  return {
    summary: readSummary(value.summary, id),
    base: typeof value.base === "number" && Number.isFinite(value.base) ? value.base : null,
    dirty: value.dirty === true,
  };
}

export function newChat(id: string = newUuid()): Chat {
  return { id, title: "", updated: 0, pinned: false, archived: false, messages: [] };
}

// The place of the message `id` in `messages`, or -1; looked for from the end, where a reply is.
export function messageIndex(messages: readonly ChatMessage[], id: string | null): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].id === id) return i;
  return -1;
}

export function newMessage(role: ChatRole, text: string, at: number): ChatMessage {
  return {
    id: newUuid(),
    role,
    text,
    actions: [],
    images: [],
    at,
    thought: "",
    queries: [],
    sources: [],
    citations: [],
    files: [],
    feedback: 0,
    versions: [],
    version: 0,
  };
}

export function summaryOf(chat: Chat): ChatSummary {
  return { id: chat.id, title: chat.title, updated: chat.updated, pinned: chat.pinned, archived: chat.archived };
}

// Writers: keys in the records' declared order, absent optional values left out.
function messageRecord(message: ChatMessage): Json {
  return {
    id: message.id,
    role: message.role,
    text: message.text,
    actions: message.actions,
    images: message.images,
    at: message.at,
    thought: message.thought,
    thoughtSeconds: message.thoughtSeconds,
    queries: message.queries,
    sources: message.sources.map((s) => ({ url: s.url, title: s.title, site: s.site, image: s.image, snippet: s.snippet })),
    citations: message.citations.map((c) => ({ text: c.text, sources: c.sources })),
    files: message.files.map((f) => ({ id: f.id, name: f.name, mime: f.mime, size: f.size, data: f.data })),
    feedback: message.feedback,
    mode: message.mode,
    versions: message.versions.map(messageRecord),
    version: message.version,
    status: message.status,
  };
}

// Each message's text, kept while the message object lives: messages are replaced, never changed,
// so a chat saved again while a reply streams writes anew only the messages that changed.
const messageTexts = new WeakMap<ChatMessage, string>();

function messageJson(message: ChatMessage): string {
  let text = messageTexts.get(message);
  if (text === undefined) {
    text = JSON.stringify(messageRecord(message));
    messageTexts.set(message, text);
  }
  return text;
}

export function chatJson(chat: Chat): string {
  const head = JSON.stringify({ id: chat.id, title: chat.title, updated: chat.updated, pinned: chat.pinned, archived: chat.archived });
  return `${head.slice(0, -1)},"messages":[${chat.messages.map(messageJson).join(",")}]}`;
}

export function indexJson(entries: ReadonlyMap<string, ChatStoreEntry>): string {
  const index: Json = {};
  for (const [id, entry] of entries) {
    const s = entry.summary;
    Object.defineProperty(index, id, {
      value: { summary: { id: s.id, title: s.title, updated: s.updated, pinned: s.pinned, archived: s.archived }, base: entry.base, dirty: entry.dirty },
      enumerable: true,
    });
  }
  return JSON.stringify(index);
}
