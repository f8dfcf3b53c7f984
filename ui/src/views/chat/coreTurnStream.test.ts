import { afterEach, describe, expect, it, vi } from "vitest";
import type { EventHandler } from "../../common/bridge";
import { fallbackToolLabel, CoreChatTools } from "./chatTools";
import { CoreTurnStream } from "./coreTurnStream";
import { ReplyTextBuffer } from "./replyTextBuffer";

// A bridge whose events the test sends by hand.
function manualBridge() {
  const handlers = new Set<EventHandler>();
  const invoke = vi.fn(async (_command: string, _args?: Record<string, unknown>): Promise<unknown> => null);
  const unlisten = vi.fn();
  return {
    invoke,
    unlisten,
    listen: vi.fn(async (_event: string, handler: EventHandler) => {
      handlers.add(handler);
      return () => {
        handlers.delete(handler);
        unlisten();
      };
    }),
    send: (payload: unknown) => handlers.forEach((h) => h({ event: "chat-turn-event", id: 1, payload })),
    turnId: () => (invoke.mock.calls.find((c) => c[0] === "chat_turn_start")?.[1] as { turnId: string }).turnId,
    commands: (name: string) => invoke.mock.calls.filter((c) => c[0] === name).map((c) => c[1]),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function collect(iterable: AsyncIterable<unknown>, into: unknown[]): Promise<unknown> {
  try {
    for await (const chunk of iterable) into.push(chunk);
    return "finished";
  } catch (reason) {
    return reason;
  }
}

describe("CoreTurnStream", () => {
  it("listens before starting, hands out its own chunks in order and ends on done", async () => {
    const bridge = manualBridge();
    const chunks: unknown[] = [];
    const ending = collect(new CoreTurnStream(bridge).events("m", { contents: [] }, new AbortController().signal), chunks);
    await settle();
    expect(bridge.listen.mock.invocationCallOrder[0]).toBeLessThan(bridge.invoke.mock.invocationCallOrder[0]);
    const turnId = bridge.turnId();
    expect(bridge.commands("chat_turn_start")).toEqual([{ turnId, model: "m", body: { contents: [] } }]);
    bridge.send({ turnId: "other", kind: "chunk", data: "foreign" });
    bridge.send(null);
    bridge.send({ turnId, kind: "chunk", data: 1 });
    bridge.send({ turnId, kind: "chunk", data: 2 });
    bridge.send({ turnId, kind: "done" });
    expect(await ending).toBe("finished");
    expect(chunks).toEqual([1, 2]);
    expect(bridge.unlisten).toHaveBeenCalledTimes(1);
    expect(bridge.commands("chat_turn_cancel")).toEqual([]);
  });

  it("fails with the core's error text, or the general one", async () => {
    for (const [error, text] of [["rate limited", "rate limited"], [undefined, "Zanvel could not answer."]]) {
      const bridge = manualBridge();
      const ending = collect(new CoreTurnStream(bridge).events("m", {}, new AbortController().signal), []);
      await settle();
      bridge.send({ turnId: bridge.turnId(), kind: "error", error });
      const reason = (await ending) as Error;
      expect([reason.name, reason.message]).toEqual(["ChatHttpError", text]);
    }
  });

  it("cancels the core's turn once on abort, after handing out what had come", async () => {
    const bridge = manualBridge();
    const controller = new AbortController();
    const chunks: unknown[] = [];
    const ending = collect(new CoreTurnStream(bridge).events("m", {}, controller.signal), chunks);
    await settle();
    bridge.send({ turnId: bridge.turnId(), kind: "chunk", data: "part" });
    controller.abort();
    const reason = (await ending) as Error;
    expect([reason.name, reason.message]).toEqual(["AbortError", "Aborted"]);
    expect(chunks).toEqual(["part"]);
    expect(bridge.commands("chat_turn_cancel")).toEqual([{ turnId: bridge.turnId() }]);
  });

  it("cancels the core's turn when the reader stops early", async () => {
    const bridge = manualBridge();
    const stream = new CoreTurnStream(bridge).events("m", {}, new AbortController().signal);
    const reading = (async () => {
      for await (const chunk of stream) if (chunk === "enough") break;
    })();
    await settle();
    bridge.send({ turnId: bridge.turnId(), kind: "chunk", data: "enough" });
    await reading;
    expect(bridge.commands("chat_turn_cancel")).toEqual([{ turnId: bridge.turnId() }]);
    expect(bridge.unlisten).toHaveBeenCalledTimes(1);
  });

  it("sends nothing for a signal that aborted already", async () => {
    const bridge = manualBridge();
    const controller = new AbortController();
    controller.abort();
    const reason = (await collect(new CoreTurnStream(bridge).events("m", {}, controller.signal), [])) as Error;
    expect(reason.name).toBe("AbortError");
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(bridge.listen).not.toHaveBeenCalled();
  });
});

describe("CoreChatTools", () => {
  it.each([
    ["recall", "Checking memory"],
    ["remember", "Saving to memory"],
    ["list_files", "Looking through files"],
    ["read_file", "Reading file"],
    ["search_files", "Searching files"],
    ["run_shell", "Running a command"],
    ["zanvel_guide", "Checking Zanvel's guide"],
    ["calendar_find", "calendar_find"],
    ["toString", "toString"],
  ])("falls back to a label for %s", (name, label) => {
    expect(fallbackToolLabel(name)).toBe(label);
  });

  it("asks the core for a label once and keeps it for the tool, whatever the arguments", async () => {
    const invoke = vi.fn(async (command: string) => (command === "chat_tool_label" ? "Reading notes.txt" : null));
    const tools = new CoreChatTools(invoke);
    expect(tools.label("read_file", { path: "notes.txt" })).toBe("Reading file");
    expect(tools.label("read_file", { path: "other.txt" })).toBe("Reading file");
    await settle();
    expect(tools.label("read_file", { path: "other.txt" })).toBe("Reading notes.txt");
    expect(invoke.mock.calls).toEqual([["chat_tool_label", { name: "read_file", args: { path: "notes.txt" } }]]);
  });

  it("keeps only object declarations and runs tools through the core", async () => {
    const invoke = vi.fn(async (command: string) => (command === "chat_tool_declarations" ? [{ name: "recall" }, "junk", null] : { ok: true }));
    const tools = new CoreChatTools(invoke);
    expect(await tools.declarations()).toEqual([{ name: "recall" }]);
    expect(await tools.run("recall", { q: 1 }, "c1")).toEqual({ ok: true });
    expect(invoke).toHaveBeenLastCalledWith("chat_tool_run", { name: "recall", args: { q: 1 }, chatId: "c1" });
  });
});

describe("ReplyTextBuffer", () => {
  afterEach(() => vi.useRealTimers());

  it("hands on gathered pieces once per interval, and at once with no interval", () => {
    vi.useFakeTimers();
    const flushed: [string, string][] = [];
    const text = new ReplyTextBuffer(40, (answer, thought) => flushed.push([answer, thought]));
    text.add("a", "answer");
    text.add("t", "thought");
    text.add("b", "answer");
    expect(flushed).toEqual([]);
    vi.advanceTimersByTime(40);
    expect(flushed).toEqual([["ab", "t"]]);
    text.flush();
    expect(flushed).toHaveLength(1);
    const immediate = new ReplyTextBuffer(0, (answer) => flushed.push([answer, ""]));
    immediate.add("x", "answer");
    expect(flushed.at(-1)).toEqual(["x", ""]);
  });
});
