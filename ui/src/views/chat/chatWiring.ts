// The chat window inside the shell: the store loaded from the core, the conversation on the core's
// turns and tools, the persona cache, the island mirror and the store-updated reload.
import { failureText } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { ChatConversation, type ChatSnapshot } from "./chatConversation";
import { ChatFileMirror, loadChatStore, type StoreWriteListener } from "./chatFileMirror";
import { chatFileName, chatIdOfFile, INDEX_FILE } from "./chatIndexStore";
import { isObject, messageIndex } from "./chatRecords";
import { CoreChatTools } from "./chatTools";
import { CoreTurnStream, type ChatBridge } from "./coreTurnStream";

export type ChatLine = { id: string; fromUser: boolean; text: string };
export const STORE_UPDATED_EVENT = "chat-store-updated";
// The shell asks the page before its window closes ("beforeunload"); "pagehide" covers the rest.
const PAGE_LEAVING_EVENTS = ["beforeunload", "pagehide"] as const;

// The island shows the end of the chat: its last lines are all it is sent.
export const ISLAND_LINES = 6;

export function islandSyncArgs(snapshot: ChatSnapshot) {
  const messages = snapshot.chat.messages;
  const shown: ChatLine[] = [];
  for (let i = messages.length - 1; i >= 0 && shown.length < ISLAND_LINES; i--) {
    const m = messages[i];
    if (m.text !== "") shown.push({ id: m.id, fromUser: m.role === "user", text: m.text });
  }
  const lines = shown.reverse();
  const at = messageIndex(messages, snapshot.replyID);
  const streaming = snapshot.replying && at >= 0 && messages[at].text !== "" && snapshot.action === "";
  return { lines, replying: snapshot.replying, streaming, action: snapshot.action };
}

// One persona text, refreshed by every context request of a reply.
export function personaSource(bridge: ChatBridge, openChatId: () => string) {
  let cached = "";
  const context = async (args: Record<string, unknown>) => {
    const reply = await bridge.invoke("chat_context", args);
    const record = isObject(reply) ? reply : {};
    if (typeof record.persona === "string") cached = record.persona;
    return Array.isArray(record.attachments) ? record.attachments : [];
  };
  return {
    // Asked once a reply, for the user turn it answers.
    attach: (chatId: string, latestUserText: string) => context({ chatId, latestUserText, userTurn: true }),
    persona: async () => {
      if (cached === "") await context({ chatId: openChatId(), latestUserText: "" });
      return cached;
    },
  };
}

const quietly = (promise: Promise<unknown>) => void promise.catch(() => undefined);

export type ShellChat = { conversation: ChatConversation; mirror: ChatFileMirror };

// Loads the index and the core's active chat and builds the conversation; opens that chat when
// it is stored. Other chats load when they are opened or searched.
export async function buildShellChat(bridge: ChatBridge, onStoreWrite: StoreWriteListener): Promise<ShellChat> {
  const listing = await loadChatStore(bridge.invoke, [INDEX_FILE], true);
  const mirror = new ChatFileMirror(listing, bridge.invoke, onStoreWrite);
  let conversation: ChatConversation | null = null;
  const source = personaSource(bridge, () => conversation?.getSnapshot().chat.id ?? "");
  conversation = new ChatConversation({
    storage: mirror,
    turns: new CoreTurnStream(bridge),
    tools: new CoreChatTools(bridge.invoke),
    persona: source.persona,
    attach: source.attach,
    onReplyFinished: (user, assistant, actions) => quietly(bridge.invoke("chat_learn", { user, assistant, actions })),
    onConsolidate: (transcript) => quietly(bridge.invoke("chat_consolidate", { transcript })),
    onReplyFailed: (error) => quietly(bridge.invoke("chat_turn_failed", { error })),
    questionTool: "offered",
  });
  if (listing.activeChatId !== "" && mirror.has(chatFileName(listing.activeChatId))) conversation.open(listing.activeChatId);
  return { conversation, mirror };
}

// Mirrors every change on the island, follows the core's store changes and keeps a running reply
// when the page goes away, until the returned function is called.
export function connectShellChat(bridge: ChatBridge, chat: ShellChat, page: EventTarget): () => void {
  const { conversation, mirror } = chat;
  const subscriptions = createSubscriptionSet(bridge.listen);
  let synced = "";
  // Sent only when what the island shows changed.
  const sync = () => {
    const args = islandSyncArgs(conversation.getSnapshot());
    const text = JSON.stringify(args);
    if (text === synced) return;
    synced = text;
    quietly(bridge.invoke("chat_sync_island", args));
  };
  const unsubscribe = conversation.subscribe(sync);
  const leaving = () => conversation.close();
  for (const event of PAGE_LEAVING_EVENTS) page.addEventListener(event, leaving);
  void subscriptions.add(STORE_UPDATED_EVENT, (payload: unknown) => {
    const chatId = isObject(payload) && typeof payload.chatId === "string" && payload.chatId !== "" ? payload.chatId : undefined;
    // A named chat changed: the index and that chat are all there is to read; else the index,
    // the chats held here and the active one.
    const names = chatId === undefined ? [INDEX_FILE, ...mirror.names().filter((name) => chatIdOfFile(name) !== undefined)] : [INDEX_FILE, chatFileName(chatId)];
    const mark = mirror.markLoad();
    loadChatStore(bridge.invoke, names, chatId === undefined).then(
      (listing) => {
        if (!subscriptions.isActive()) return;
        mirror.applyLoad(listing, mark, names);
        conversation.reloadFromStore(chatId ?? listing.activeChatId);
      },
      (reason: unknown) => console.warn("chat store reload failed:", failureText(reason)),
    );
  });
  return () => {
    for (const event of PAGE_LEAVING_EVENTS) page.removeEventListener(event, leaving);
    unsubscribe();
    subscriptions.dispose();
  };
}
