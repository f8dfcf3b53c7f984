import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EventHandler, ShellApi } from "../../common/bridge";
import { emitDashboardReady, invokeDashboard, onDashboardNavigate, openDashboardUrl, pendingDashboardCommands, waitForDashboardIdle } from "./commands";

type Deferred = { resolve: (value: unknown) => void; reject: (reason: unknown) => void };

// A shell whose command replies the test settles by hand.
function fakeShell() {
  const calls: { command: string; args: unknown; reply: Deferred }[] = [];
  const emitted: { event: string; payload: unknown }[] = [];
  const handlers = new Map<string, EventHandler>();
  let finishListen: (() => void) | null = null;
  const unlisten = vi.fn();
  const api: ShellApi = {
    label: "dashboard",
    invoke: (command, args) =>
      new Promise((resolve, reject) => {
        calls.push({ command, args, reply: { resolve, reject } });
      }),
    listen: (event, handler) =>
      new Promise((resolve) => {
        finishListen = () => {
          handlers.set(event, handler);
          resolve(unlisten);
        };
      }),
    emit: async (event, payload) => {
      emitted.push({ event, payload });
    },
    startDragging: async () => undefined,
  };
  return { api, calls, emitted, handlers, unlisten, finishListen: () => finishListen?.() };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// Frames the test draws one at a time.
function manualFrames() {
  const queued: (() => void)[] = [];
  return { request: (step: () => void) => queued.push(step), draw: () => queued.shift()?.(), count: () => queued.length };
}

let shell: ReturnType<typeof fakeShell>;

beforeEach(() => {
  shell = fakeShell();
  (globalThis as Record<string, unknown>).__zanvelShell = shell.api;
});

afterEach(async () => {
  for (const call of shell.calls) call.reply.resolve(null);
  await flush();
  delete (globalThis as Record<string, unknown>).__zanvelShell;
});

describe("invokeDashboard", () => {
  it("counts a command as pending until it settles, success or failure", async () => {
    const first = invokeDashboard("dashboard_home");
    const second = invokeDashboard("dashboard_memory_get", { query: "" });
    expect(pendingDashboardCommands()).toBe(2);
    expect(shell.calls.map((call) => [call.command, call.args])).toEqual([
      ["dashboard_home", {}],
      ["dashboard_memory_get", { query: "" }],
    ]);
    shell.calls[0].reply.resolve({ providerReady: true });
    await expect(first).resolves.toEqual({ providerReady: true });
    expect(pendingDashboardCommands()).toBe(1);
    shell.calls[1].reply.reject("disk full");
    await expect(second).rejects.toBe("disk full");
    expect(pendingDashboardCommands()).toBe(0);
  });

  it("sends nothing outside the shell and answers null", async () => {
    delete (globalThis as Record<string, unknown>).__zanvelShell;
    await expect(invokeDashboard("dashboard_home")).resolves.toBeNull();
    expect(shell.calls).toHaveLength(0);
    expect(pendingDashboardCommands()).toBe(0);
  });
});

// Stamps 7, 8, ... as a page's ready stamp hands them out, each taking counted.
function stamps() {
  let next = 7;
  const take = vi.fn(() => next++);
  return { take, taken: () => take.mock.calls.length };
}

describe("emitDashboardReady", () => {
  it("announces the page only after every pending command settled and two frames were drawn", async () => {
    const frames = manualFrames();
    const stamp = stamps();
    void invokeDashboard("dashboard_updates_get");
    const ready = emitDashboardReady("updates", stamp.take, frames.request);
    void invokeDashboard("dashboard_store_get");
    await flush();
    shell.calls[0].reply.resolve({});
    await flush();
    expect(frames.count()).toBe(0);
    // A command sent while waiting keeps the announcement back too.
    shell.calls[1].reply.resolve({});
    await flush();
    expect(frames.count()).toBe(1);
    frames.draw();
    await flush();
    expect(shell.emitted).toEqual([]);
    // The stamp is drawn only after the frames that show the page.
    expect(stamp.taken()).toBe(0);
    frames.draw();
    await ready;
    expect(shell.emitted).toEqual([{ event: "dashboard-ready", payload: { page: "updates", stamp: 7 } }]);
    expect(stamp.taken()).toBe(1);
  });

  it("waits for a command that starts while the first waiter is woken", async () => {
    void invokeDashboard("dashboard_home");
    const idle = waitForDashboardIdle(null);
    let done = false;
    void idle.then(() => (done = true));
    shell.calls[0].reply.resolve({});
    void invokeDashboard("dashboard_home");
    await flush();
    expect(done).toBe(false);
    shell.calls[1].reply.resolve({});
    await idle;
  });

  it("announces two pages in order when the page changes before the first is ready, each with its own stamp", async () => {
    const stamp = stamps();
    void invokeDashboard("dashboard_home");
    const first = emitDashboardReady("home", stamp.take, null);
    void invokeDashboard("dashboard_voice_get");
    const second = emitDashboardReady("voice", stamp.take, null);
    for (const call of shell.calls) call.reply.resolve({});
    await Promise.all([first, second]);
    expect(shell.emitted.map((entry) => entry.payload)).toEqual([
      { page: "home", stamp: 7 },
      { page: "voice", stamp: 8 },
    ]);
  });

  it("takes no stamp outside the shell", async () => {
    delete (globalThis as Record<string, unknown>).__zanvelShell;
    const stamp = stamps();
    await emitDashboardReady("home", stamp.take, null);
    expect(stamp.taken()).toBe(0);
    expect(shell.emitted).toEqual([]);
  });
});

describe("onDashboardNavigate", () => {
  it("hands only string payloads over and counts its registration as pending", async () => {
    const pages: string[] = [];
    const stop = onDashboardNavigate((page) => pages.push(page));
    expect(pendingDashboardCommands()).toBe(1);
    shell.finishListen();
    await flush();
    expect(pendingDashboardCommands()).toBe(0);
    const handler = shell.handlers.get("dashboard-navigate");
    for (const payload of ["updates", 3, { page: "home" }, null, "memory"]) handler?.({ event: "dashboard-navigate", id: 1, payload });
    expect(pages).toEqual(["updates", "memory"]);
    stop();
    await flush();
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
  });

  it("undoes a subscription whose registration completes after the stop", async () => {
    const pages: string[] = [];
    const stop = onDashboardNavigate((page) => pages.push(page));
    stop();
    shell.finishListen();
    await flush();
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
    shell.handlers.get("dashboard-navigate")?.({ event: "dashboard-navigate", id: 1, payload: "help" });
    expect(pages).toEqual([]);
  });
});

describe("openDashboardUrl", () => {
  it("is not counted as pending", async () => {
    openDashboardUrl("https://example.com/x");
    await flush();
    expect(shell.calls.map((call) => [call.command, call.args])).toEqual([["dashboard_open_url", { url: "https://example.com/x" }]]);
    expect(pendingDashboardCommands()).toBe(0);
  });
});
