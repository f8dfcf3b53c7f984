// The shell's page-side API as the browser tests give it to the dashboard: every command answers
// from a table of replies, and the commands, subscriptions and emitted events are recorded.
export type ReplyTable = Record<string, unknown>;

// A reply written as {"$reject": text} makes the command fail with that text; {"$hold": true}
// never settles; {"$gate": name, "reply": value} answers value once the test opens the gate
// (`__dashOpenGate(name)`), each call waiting for an opening of its own; {"$now": value} answers
// value in the task that sent the command. Both note in `__dashAfterReply`, in the first task
// after the answer, how many animation frames the page has asked for since it.
export function installFakeShell(replies: ReplyTable): void {
  type Handler = (delivery: { event: string; id: number; payload: unknown }) => void;
  const host = window as unknown as Record<string, unknown>;
  const calls: { command: string; args: unknown }[] = [];
  const emitted: { event: string; payload: unknown }[] = [];
  const handlers: Record<string, Handler[]> = {};
  const gates: Record<string, (() => void)[]> = {};
  host.__dashCalls = calls;
  host.__dashEmitted = emitted;
  host.__dashReplies = replies;
  const afterReply: { command: string; frames: number }[] = [];
  host.__dashAfterReply = afterReply;
  let frameRequests = 0;
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (step) => {
    frameRequests += 1;
    return requestFrame(step);
  };
  const noteFramesAfterAnswer = (command: string) => {
    const since = frameRequests;
    const nextTask = new MessageChannel();
    nextTask.port1.onmessage = () => afterReply.push({ command, frames: frameRequests - since });
    nextTask.port2.postMessage(null);
  };
  host.__dashOpenGate = (name: string) => {
    for (const open of (gates[name] ?? []).splice(0)) open();
  };
  host.__dashFire = (event: string, payload: unknown) => {
    for (const handler of handlers[event] ?? []) handler({ event, id: 1, payload });
  };
  host.__zanvelShell = {
    label: "dashboard",
    invoke(command: string, args: unknown) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
      const table = host.__dashReplies as ReplyTable;
      const reply = command in table ? table[command] : null;
      if (reply && typeof reply === "object" && "$reject" in reply) return Promise.reject((reply as { $reject: string }).$reject);
      if (reply && typeof reply === "object" && "$hold" in reply) return new Promise(() => undefined);
      if (reply && typeof reply === "object" && "$now" in reply) {
        noteFramesAfterAnswer(command);
        return Promise.resolve(JSON.parse(JSON.stringify((reply as { $now: unknown }).$now)));
      }
      if (reply && typeof reply === "object" && "$gate" in reply) {
        const { $gate: name, reply: value } = reply as { $gate: string; reply: unknown };
        return new Promise((resolve) =>
          (gates[name] ??= []).push(() => {
            noteFramesAfterAnswer(command);
            resolve(JSON.parse(JSON.stringify(value)));
          }),
        );
      }
      return new Promise((resolve) => setTimeout(() => resolve(JSON.parse(JSON.stringify(reply))), 5));
    },
    listen(event: string, handler: Handler) {
      (handlers[event] ??= []).push(handler);
      return Promise.resolve(() => {
        handlers[event] = (handlers[event] ?? []).filter((entry) => entry !== handler);
      });
    },
    emit(event: string, payload: unknown) {
      emitted.push({ event, payload });
      return Promise.resolve();
    },
    startDragging: () => Promise.resolve(),
  };
}
