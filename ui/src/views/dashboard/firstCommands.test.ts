import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ShellApi } from "../../common/bridge";
import { pendingDashboardCommands } from "./commands";
import { FIRST_COMMANDS, sendFirstCommandEarly, takeEarlyReply } from "./firstCommands";
import { DASHBOARD_PAGES } from "./pageList";

type Call = { command: string; args: unknown; resolve: (value: unknown) => void };

let calls: Call[];

beforeEach(() => {
  calls = [];
  const api: ShellApi = {
    label: "dashboard",
    invoke: (command, args) => new Promise((resolve) => calls.push({ command, args, resolve })),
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
    const taken = takeEarlyReply("dashboard_memory_get", { query: "" });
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
    const taken = takeEarlyReply("dashboard_voice_get");
    calls[3].resolve({ voice: "Sol" });
    await expect(taken).resolves.toEqual({ voice: "Sol" });
  });
});
