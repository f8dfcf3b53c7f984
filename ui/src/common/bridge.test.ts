import { afterEach, describe, expect, it, vi } from "vitest";
import { emitOutbound, failureText, invoke, isInShell, type ShellApi } from "./bridge";
import { createSubscriptionSet, type ListenFn } from "./subscriptions";

type Host = { __zanvelShell?: Partial<ShellApi>; __zanvelOutboundLog?: unknown[] };
const host = globalThis as unknown as Host;

function installShell(api: Partial<ShellApi>): void {
  host.__zanvelShell = api;
}

afterEach(() => {
  delete host.__zanvelShell;
  delete host.__zanvelOutboundLog;
});

describe("isInShell", () => {
  it("follows the presence of the page-side API object", () => {
    expect(isInShell()).toBe(false);
    installShell({});
    expect(isInShell()).toBe(true);
  });
});

describe("invoke", () => {
  it("sends an empty argument object by default and passes the reply through", async () => {
    const call = vi.fn().mockResolvedValue({ ok: 1 });
    installShell({ invoke: call });
    await expect(invoke("writer_state")).resolves.toEqual({ ok: 1 });
    expect(call).toHaveBeenCalledWith("writer_state", {});
  });

  it("rejects with the shell's error message unchanged", async () => {
    installShell({ invoke: () => Promise.reject("command not allowed: chat_turn_start") });
    const reason = await invoke("chat_turn_start").catch((e: unknown) => e);
    expect(failureText(reason)).toBe("command not allowed: chat_turn_start");
  });

  it.each([
    [new Error("disk full"), "disk full"],
    ["plain text", "plain text"],
    [42, "42"],
  ])("shows failure %j as %j", (reason, text) => {
    expect(failureText(reason)).toBe(text);
  });
});

describe("emitOutbound", () => {
  it("keeps the newest 50 records in order after 60 emits", () => {
    for (let i = 0; i < 60; i++) emitOutbound({ event: "island-pressed", payload: { i } });
    const log = host.__zanvelOutboundLog as { payload: { i: number } }[];
    expect(log).toHaveLength(50);
    expect(log[0].payload.i).toBe(10);
    expect(log[49].payload.i).toBe(59);
  });

  it("logs but sends nothing outside the shell", () => {
    emitOutbound({ event: "drop-chat-send", payload: { text: "hi" } });
    expect(host.__zanvelOutboundLog).toEqual([{ event: "drop-chat-send", payload: { text: "hi" } }]);
  });

  it("emits through the shell when present", () => {
    const send = vi.fn().mockResolvedValue(undefined);
    installShell({ emit: send });
    emitOutbound({ event: "island-action", payload: { action: "chat" } });
    expect(send).toHaveBeenCalledWith("island-action", { action: "chat" });
    expect(host.__zanvelOutboundLog).toHaveLength(1);
  });

  it("replaces a log that is not a list", () => {
    host.__zanvelOutboundLog = "junk" as unknown as unknown[];
    emitOutbound({ event: "island-pressed" });
    expect(host.__zanvelOutboundLog).toEqual([{ event: "island-pressed", payload: undefined }]);
  });
});

// A listen double whose registrations complete when the test says so.
function deferredListen() {
  const pending: { resolve: () => void; handler: (p: unknown) => void; unlisten: ReturnType<typeof vi.fn> }[] = [];
  const listenFn: ListenFn = (event, handler) =>
    new Promise((resolve) => {
      const unlisten = vi.fn();
      pending.push({
        resolve: () => resolve(unlisten),
        handler: (payload) => handler({ event, id: pending.length, payload }),
        unlisten,
      });
    });
  return { listenFn, pending };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("subscription set", () => {
  it("delivers payloads while active and unlistens everything at dispose", async () => {
    const { listenFn, pending } = deferredListen();
    const set = createSubscriptionSet(listenFn);
    const seen: unknown[] = [];
    const added = set.add("hoop-state", (p) => seen.push(p));
    pending[0].resolve();
    await added;
    pending[0].handler({ streak: 2 });
    set.dispose();
    await settle();
    pending[0].handler({ streak: 3 });
    expect(seen).toEqual([{ streak: 2 }]);
    expect(pending[0].unlisten).toHaveBeenCalledTimes(1);
  });

  it("unlistens a registration that completes after dispose, and its handler never runs", async () => {
    const { listenFn, pending } = deferredListen();
    const set = createSubscriptionSet(listenFn);
    const handler = vi.fn();
    const added = set.add("ink-begin", handler);
    set.dispose();
    pending[0].handler({ late: true });
    pending[0].resolve();
    await added;
    await settle();
    expect(pending[0].unlisten).toHaveBeenCalledTimes(1);
    expect(handler).not.toHaveBeenCalled();
  });

  it("starts no registration after dispose", async () => {
    const { listenFn, pending } = deferredListen();
    const set = createSubscriptionSet(listenFn);
    set.dispose();
    await set.add("lasso-points", vi.fn());
    expect(pending).toHaveLength(0);
    expect(set.isActive()).toBe(false);
  });
});
