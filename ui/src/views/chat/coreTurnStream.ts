// One model call streamed by the core: `chat_turn_start` under a new turn id, its chunks read
// from "chat-turn-event", and `chat_turn_cancel` whenever the page stops before the core's end.
import type { EventHandler, Unlisten } from "../../common/bridge";
import { newUuid } from "./chatIds";
import { abortError, ChatHttpError } from "./chatErrors";
import { isObject } from "./chatRecords";
import type { InvokeFn } from "./chatFileMirror";

export type ListenFn = (event: string, handler: EventHandler) => Promise<Unlisten>;
export type ChatBridge = { invoke: InvokeFn; listen: ListenFn };

export const TURN_EVENT = "chat-turn-event";
export const DEFAULT_TURN_FAILURE = "Zanvel could not answer.";

export interface TurnStream {
  events(model: string, body: unknown, signal: AbortSignal): AsyncIterable<unknown>;
}

type TurnState = { queue: unknown[]; ended: boolean; failure: Error | null; wake: () => void };

function takeEvent(state: TurnState, turnId: string, payload: unknown): void {
  if (!isObject(payload) || payload.turnId !== turnId) return;
  if (payload.kind === "chunk" && "data" in payload) state.queue.push(payload.data);
  else if (payload.kind === "done") state.ended = true;
  else if (payload.kind === "error") {
    const text = typeof payload.error === "string" && payload.error !== "" ? payload.error : DEFAULT_TURN_FAILURE;
    state.failure = new ChatHttpError(text);
    state.ended = true;
  } else return;
  state.wake();
}

export class CoreTurnStream implements TurnStream {
  constructor(private readonly bridge: ChatBridge) {}

  async *events(model: string, body: unknown, signal: AbortSignal): AsyncGenerator<unknown> {
    if (signal.aborted) throw abortError();
    const turnId = newUuid();
    let wakeReader: (() => void) | null = null;
    const state: TurnState = { queue: [], ended: false, failure: null, wake: () => wakeReader?.() };
    const cancel = () => void this.bridge.invoke("chat_turn_cancel", { turnId }).catch(() => undefined);
    const onAbort = () => {
      if (state.ended) return;
      cancel();
      state.failure = abortError();
      state.ended = true;
      state.wake();
    };
    const unlisten = await this.bridge.listen(TURN_EVENT, (delivery) => takeEvent(state, turnId, delivery.payload));
    signal.addEventListener("abort", onAbort);
    try {
      if (signal.aborted) onAbort();
      else await this.bridge.invoke("chat_turn_start", { turnId, model, body });
      for (;;) {
        while (state.queue.length > 0) yield state.queue.shift();
        if (state.failure) throw state.failure;
        if (state.ended) return;
        await new Promise<void>((resolve) => {
          wakeReader = resolve;
        });
        wakeReader = null;
      }
    } finally {
      signal.removeEventListener("abort", onAbort);
      void Promise.resolve(unlisten()).catch(() => undefined);
      if (!state.ended) cancel();
    }
  }
}
