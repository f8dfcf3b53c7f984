import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellApi } from "../../common/bridge";
import { pendingDashboardCommands } from "./commands";
import { FIRST_COMMANDS, sendFirstCommandEarly, showAfterFirstReply, takeEarlyReply, type EarlyReply } from "./firstCommands";
import { DASHBOARD_PAGES } from "./pageList";

type Call = { command: string; args: unknown; resolve: (value: unknown) => void; reject: (error: unknown) => void };

const pendingOf = <T>(taken: EarlyReply<T> | null) => (taken !== null && "pending" in taken ? taken.pending : null);

let calls: Call[];

beforeEach(() => {
  calls = [];
  const api: ShellApi = {
    label: "dashboard",
    invoke: (command, args) => new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
    listen: async () => () => undefined,
    emit: async () => undefined,
    startDragging: async () => undefined,
  };
  (globalThis as Record<string, unknown>).__zanvelShell = api;
});

afterEach(async () => {
  for (const call of calls) call.resolve(null);
  takeEarlyReply("", {});
  await new Promise((resolve) => setTimeout(resolve, 0));
  delete (globalThis as Record<string, unknown>).__zanvelShell;
});

describe("a page's first command sent as the switch starts", () => {
  it("names a command for every page", () => {
    for (const page of DASHBOARD_PAGES) expect(FIRST_COMMANDS[page.id][0]).toMatch(/^dashboard_/);
  });

  it("is sent at once, counted as pending, and its reply taken by the page's first send only", async () => {
    sendFirstCommandEarly("memory");
    expect(calls.map((call) => [call.command, call.args])).toEqual([["dashboard_memory_get", { query: "" }]]);
    expect(pendingDashboardCommands()).toBe(1);
    const taken = pendingOf(takeEarlyReply("dashboard_memory_get", { query: "" }));
    expect(taken).not.toBeNull();
    expect(takeEarlyReply("dashboard_memory_get", { query: "" })).toBeNull();
    calls[0].resolve({ core: "notes" });
    await expect(taken).resolves.toEqual({ core: "notes" });
    expect(pendingDashboardCommands()).toBe(0);
  });

  it.each([
    ["another command", "dashboard_help_get", undefined],
    ["other arguments", "dashboard_memory_get", { query: "tea" }],
  ])("gives no reply to %s, and drops the early one", (_, command, args) => {
    sendFirstCommandEarly("memory");
    expect(takeEarlyReply(command, args)).toBeNull();
    expect(takeEarlyReply("dashboard_memory_get", { query: "" })).toBeNull();
  });

  it("keeps only the reply of the last switch", async () => {
    sendFirstCommandEarly("help");
    sendFirstCommandEarly("voice");
    expect(takeEarlyReply("dashboard_help_get")).toBeNull();
    sendFirstCommandEarly("help");
    sendFirstCommandEarly("voice");
    const taken = pendingOf(takeEarlyReply("dashboard_voice_get"));
    calls[3].resolve({ voice: "Sol" });
    await expect(taken).resolves.toEqual({ voice: "Sol" });
  });

  it("is taken as its answer once it is back, once", async () => {
    const back = sendFirstCommandEarly("voice");
    calls[0].resolve({ voice: "Sol" });
    await back;
    expect(takeEarlyReply("dashboard_voice_get")).toEqual({ answer: { voice: "Sol" } });
    expect(takeEarlyReply("dashboard_voice_get")).toBeNull();
  });

  it("settles the switch's wait when it fails, and the page's send still sees the failure", async () => {
    const back = sendFirstCommandEarly("voice");
    calls[0].reject(new Error("gone"));
    await expect(back).resolves.toBeUndefined();
    await expect(pendingOf(takeEarlyReply("dashboard_voice_get"))).rejects.toThrow("gone");
    expect(pendingDashboardCommands()).toBe(0);
  });
});

describe("a switch shown after the page's first reply", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows the page once the reply is back, and not before", async () => {
    let shown = 0;
    showAfterFirstReply("help", () => (shown += 1), 1000);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shown).toBe(0);
    calls[0].resolve({ topics: [] });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shown).toBe(1);
    expect(takeEarlyReply("dashboard_help_get")).toEqual({ answer: { topics: [] } });
  });

  it("shows the page after the wait when the reply is late, and only once", async () => {
    vi.useFakeTimers();
    let shown = 0;
    showAfterFirstReply("help", () => (shown += 1), 50);
    await vi.advanceTimersByTimeAsync(49);
    expect(shown).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown).toBe(1);
    calls[0].resolve({ topics: [] });
    await vi.advanceTimersByTimeAsync(100);
    expect(shown).toBe(1);
    expect(takeEarlyReply("dashboard_help_get")).toEqual({ answer: { topics: [] } });
  });
});
