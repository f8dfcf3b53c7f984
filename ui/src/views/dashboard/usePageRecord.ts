// A page's record: starts from its fallback; each command's object reply replaces it whole,
// unless a reply to a newer request was applied already.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { isRecord } from "../../common/appearance";
import { invokeDashboard } from "./commands";
import { takeEarlyReply } from "./firstCommands";
import { ReplyOrder } from "./replyOrder";

export type ReplyTime = "sent" | "answered";

export type PageRecord<T> = {
  record: T;
  // Sends the command; answers the reply when it was applied, else null. Failures pass through.
  // A reply counts as of the time it was sent, or with "answered" of the time it arrived (for a
  // long command whose reply tells the state after the replies sent while it ran).
  send(command: string, args?: Record<string, unknown>, orderBy?: ReplyTime): Promise<T | null>;
};

export function usePageRecord<T>(fallback: T): PageRecord<T> {
  const [record, setRecord] = useState<T>(fallback);
  const order = useRef(new ReplyOrder());
  const send = useCallback(async (command: string, args?: Record<string, unknown>, orderBy: ReplyTime = "sent") => {
    const sentTicket = order.current.next();
    // An early reply already back applies at once, within the mount effect that sends this.
    const early = takeEarlyReply<T>(command, args);
    const reply = early && "answer" in early ? early.answer : await (early?.pending ?? invokeDashboard<T>(command, args));
    const ticket = orderBy === "answered" ? order.current.next() : sentTicket;
    if (!isRecord(reply) || !order.current.accept(ticket)) return null;
    setRecord(reply);
    return reply;
  }, []);
  return { record, send };
}

export function ignoreFailure(promise: Promise<unknown>): void {
  promise.catch(() => undefined);
}

// Sends the command once when the page mounts, before its first paint: a switch's early reply,
// when back, shows in that paint; else the reply's trip runs beside it. A failure leaves the
// fallback.
export function useFetchOnMount(send: () => Promise<unknown>): void {
  const sendRef = useRef(send);
  useLayoutEffect(() => {
    ignoreFailure(sendRef.current());
  }, []);
}
