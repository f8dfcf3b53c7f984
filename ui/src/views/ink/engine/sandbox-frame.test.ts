import { describe, expect, it } from "vitest";
import { KILL_CONFIRM_MS, SandboxFrame, type Timers } from "./sandbox-client";

// A document with one frame whose posts are recorded, and timers run by hand on a pretend clock.
function setup() {
  const heard: ((e: { source: unknown; data: unknown }) => void)[] = [];
  const posted: Record<string, unknown>[] = [];
  let removed = 0;
  const frame = {
    src: "", tabIndex: 0, style: { cssText: "" }, setAttribute() {},
    remove() { removed++; },
    contentWindow: { postMessage: (m: Record<string, unknown>) => posted.push(m) },
  };
  const doc = {
    defaultView: { addEventListener: (_t: string, f: (e: { source: unknown; data: unknown }) => void) => heard.push(f) },
    createElement: () => frame,
    body: { appendChild() {} },
  };
  let clock = 0;
  const due: { at: number; fn: () => void; live: boolean }[] = [];
  const timers: Timers = {
    set: (fn, ms) => { const t = { at: clock + ms, fn, live: true }; due.push(t); return t; },
    clear: (h) => { (h as { live: boolean }).live = false; },
    now: () => clock,
  };
  // The clock moves on by `ms`, then the timers due run.
  const pass = (ms: number) => {
    clock += ms;
    for (const t of due.splice(0)) {
      if (t.live && t.at <= clock) t.fn();
      else if (t.live) due.push(t);
    }
  };
  const say = (data: unknown) => heard.forEach((f) => f({ source: frame.contentWindow, data }));
  const sandbox = new SandboxFrame(doc as unknown as Document, "zanvel-sandbox://localhost/sandbox.html", timers);
  return { sandbox, posted, say, pass, removed: () => removed };
}

describe("the sandbox frame ending a worker", () => {
  it("removes a frame that does not confirm the kill in time, telling the other drawings", () => {
    const t = setup();
    const errors: string[] = [];
    t.sandbox.open(1, () => undefined, () => undefined);
    t.sandbox.open(2, () => undefined, (m) => errors.push(m));
    t.say({ type: "hello" });
    t.sandbox.kill(1);
    t.pass(KILL_CONFIRM_MS);
    expect(t.removed()).toBe(1);
    expect(errors).toEqual(["the drawing sandbox stopped"]);
  });

  it("keeps the frame when the confirmation comes in time", () => {
    const t = setup();
    t.sandbox.open(1, () => undefined, () => undefined);
    t.say({ type: "hello" });
    t.sandbox.kill(1);
    t.pass(50);
    t.say({ type: "killed", wid: 1 });
    t.pass(KILL_CONFIRM_MS * 4);
    expect(t.removed()).toBe(0);
  });

  it("waits once more when the page itself was busy past the limit", () => {
    const t = setup();
    const errors: string[] = [];
    t.sandbox.open(1, () => undefined, () => undefined);
    t.sandbox.open(2, () => undefined, (m) => errors.push(m));
    t.say({ type: "hello" });
    t.sandbox.kill(1);
    t.pass(900);
    expect(t.removed()).toBe(0);
    t.say({ type: "killed", wid: 1 });
    t.pass(KILL_CONFIRM_MS);
    expect(t.removed()).toBe(0);
    expect(errors).toEqual([]);
    t.sandbox.kill(2);
    t.pass(900);
    t.pass(KILL_CONFIRM_MS);
    expect(t.removed()).toBe(1);
  });
});
