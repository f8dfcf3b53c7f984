// The chat window outside the shell: chats in memory, a canned Markdown reply and no tools, so the
// page can be looked at in a plain browser without sending anything.
import { ChatConversation } from "./chatConversation";
import { chatFileName, INDEX_FILE, withIndexEntry, type ChatStorage } from "./chatIndexStore";
import { isObject } from "./chatRecords";
import { RevisedFiles } from "./revisedFiles";
import type { ChatToolBackend } from "./chatTools";
import { fallbackToolLabel } from "./chatTools";
import type { TurnStream } from "./coreTurnStream";

export function memoryStorage(initial: Record<string, string> = {}): ChatStorage & { files: Map<string, string> } {
  const files = new RevisedFiles(Object.entries(initial));
  const setEntry = (id: string, entry: Parameters<typeof withIndexEntry>[2]) => {
    const index = withIndexEntry(files.get(INDEX_FILE), id, entry);
    if (index !== undefined) files.set(INDEX_FILE, index);
  };
  return {
    files,
    readText: (name) => files.get(name),
    revision: (name) => files.revision(name),
    writeChat: (id, text, entry) => {
      files.set(chatFileName(id), text);
      setEntry(id, entry);
    },
    deleteChat: (id) => {
      files.delete(chatFileName(id));
      setEntry(id, null);
    },
    names: () => [...files.keys()],
    fetch: () => Promise.resolve(),
  };
}

function lastContentText(body: unknown): string {
  const contents = isObject(body) && Array.isArray(body.contents) ? body.contents : [];
  const last = contents[contents.length - 1];
  const parts = isObject(last) && Array.isArray(last.parts) ? last.parts : [];
  const part = parts.find((p) => isObject(p) && typeof p.text === "string");
  return isObject(part) ? String(part.text) : "your message";
}

export function demoReply(body: unknown): string {
  return [
    `Demo reply to **${lastContentText(body)}**:`,
    "",
    "- Markdown lists work",
    "- `inline code` works",
    "",
    "```sh",
    'echo "hello from Zanvel"',
    "```",
  ].join("\n");
}

export const previewTurns: TurnStream = {
  async *events(_model, body) {
    yield { candidates: [{ content: { role: "model", parts: [{ text: demoReply(body) }] } }] };
  },
};

export const previewTools: ChatToolBackend = {
  declarations: async () => [],
  label: fallbackToolLabel,
  run: async (name) => ({ status: "error", message: `Tool '${name}' is unavailable in demo mode.` }),
};

// Builds the preview conversation and sends the address's "prompt" at once when it has one.
export function previewConversation(search: string): ChatConversation {
  const conversation = new ChatConversation({
    storage: memoryStorage(),
    turns: previewTurns,
    tools: previewTools,
    persona: async () => "You are Zanvel.",
    flushIntervalMs: 0,
  });
  const prompt = new URLSearchParams(search).get("prompt");
  if (prompt) conversation.send(prompt);
  return conversation;
}
