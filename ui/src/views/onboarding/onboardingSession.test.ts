import { afterEach, describe, expect, it, vi } from "vitest";
import type { EventHandler } from "../../common/bridge";
import {
  OnboardingSession,
  scheduleReady,
  type OnboardingPort,
  type SessionView,
} from "./onboardingSession";
import { defaultOnboardingState, type OnboardingState } from "./onboardingState";
import { readStartQuery } from "./pageRules";

type Pending = { command: string; args: unknown; resolve(value: unknown): void; reject(reason: unknown): void };

// A shell whose replies and subscription the test settles by hand.
function manualPort(inShell = true) {
  const calls: Pending[] = [];
  const emitted: { event: string; payload: unknown }[] = [];
  let handler: EventHandler | null = null;
  let finishListen: (() => void) | null = null;
  const unlisten = vi.fn();
  const port: OnboardingPort = {
    inShell: () => inShell,
    invoke: (command, args) => new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
    listen: (_event, next) =>
      new Promise((resolve) => {
        finishListen = () => {
          handler = next;
          resolve(unlisten);
        };
      }),
    emit: async (event, payload) => {
      emitted.push({ event, payload });
    },
  };
  return {
    port,
    calls,
    emitted,
    unlisten,
    finishListen: () => finishListen?.(),
    fire: (payload: unknown) => handler?.({ event: "onboarding-state", id: 1, payload }),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function coreState(fields: Partial<OnboardingState>): OnboardingState {
  return { ...defaultOnboardingState(), ...fields };
}

function startSession(port: OnboardingPort, search = "") {
  const views: SessionView[] = [];
  const session = new OnboardingSession(port, readStartQuery(search), (view) => views.push(view));
  const started = session.start();
  return { session, views, started };
}

afterEach(() => vi.restoreAllMocks());

describe("start-up", () => {
  it("subscribes first, then takes the fetched state with the query applied and becomes ready", async () => {
    const shell = manualPort();
    const { session, started } = startSession(shell.port, "?step=micCheck&clean=1");
    await flush();
    expect(shell.calls).toHaveLength(0);
    shell.finishListen();
    await flush();
    expect(shell.calls.map((call) => call.command)).toEqual(["onboarding_state"]);
    shell.calls[0].resolve(coreState({ signedInFirstName: "Ada" }));
    await started;
    expect(session.current()).toMatchObject({ ready: true, eventCount: 0, state: { signedInFirstName: "Ada", cleanCaptureMode: true, stage: { kind: "tutorial", step: "micCheck" } } });
  });

  it("keeps an event that came before the fetch's answer and applies no query to it", async () => {
    const shell = manualPort();
    const { session, started } = startSession(shell.port, "?step=micCheck");
    shell.finishListen();
    await flush();
    shell.fire(coreState({ signedInFirstName: "Event" }));
    shell.calls[0].resolve(coreState({ signedInFirstName: "Fetch" }));
    await started;
    expect(session.current()).toMatchObject({ ready: true, eventCount: 1, state: { signedInFirstName: "Event", stage: { kind: "preSignIn" } } });
  });

  it("logs a failed fetch, keeps its state and does not become ready", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shell = manualPort();
    const { session, started } = startSession(shell.port);
    shell.finishListen();
    await flush();
    shell.calls[0].reject("no bridge");
    await started;
    expect(session.current().ready).toBe(false);
    expect(logged).toHaveBeenCalledWith("onboarding init failed:", "no bridge");
  });

  it("releases a subscription that completes after the page went away", async () => {
    const shell = manualPort();
    const { session, started } = startSession(shell.port);
    session.dispose();
    shell.finishListen();
    await started;
    await flush();
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
    expect(shell.calls).toHaveLength(0);
  });

  it("is ready at once in preview mode and sends nothing", async () => {
    const shell = manualPort(false);
    const { session, started } = startSession(shell.port, "?step=finale&jumper=1");
    await started;
    expect(session.current()).toMatchObject({ ready: true, state: { showStepJumper: true, stage: { kind: "tutorial", step: "finale" } } });
    session.send({ type: "advanceTutorial" });
    expect(session.current().state.stage).toEqual({ kind: "completed" });
    expect(shell.calls).toHaveLength(0);
  });

  it("counts every event, also one that changes nothing, and drops payloads that are no state", async () => {
    const shell = manualPort();
    const { session } = startSession(shell.port);
    shell.finishListen();
    await flush();
    shell.fire(defaultOnboardingState());
    shell.fire(defaultOnboardingState());
    shell.fire("garbage");
    shell.fire({ stage: null });
    expect(session.current().eventCount).toBe(2);
  });

  it("renders the fetched state and every event's state inside renderNow", async () => {
    const shell = manualPort();
    const seen: { inside: boolean; name: string }[] = [];
    let inside = false;
    const renderNow = (apply: () => void) => {
      inside = true;
      apply();
      inside = false;
    };
    const session = new OnboardingSession(shell.port, readStartQuery(""), (view) => seen.push({ inside, name: view.state.signedInFirstName }), renderNow);
    const started = session.start();
    shell.finishListen();
    await flush();
    shell.calls[0].resolve(coreState({ signedInFirstName: "Fetch" }));
    await started;
    shell.fire(coreState({ signedInFirstName: "Event" }));
    expect(seen).toEqual([
      { inside: true, name: "Fetch" },
      { inside: true, name: "Event" },
    ]);
  });
});

describe("actions", () => {
  it("applies the page rule at once and lets the core's answer replace it whole", async () => {
    const shell = manualPort();
    const { session, started } = startSession(shell.port);
    shell.finishListen();
    await flush();
    shell.calls[0].resolve(defaultOnboardingState());
    await started;
    session.send({ type: "advancePreSignIn" });
    expect(session.current().state.stage).toEqual({ kind: "preSignIn", step: "whereZanvelLives" });
    expect(shell.calls[1]).toMatchObject({ command: "onboarding_action", args: { action: { type: "advancePreSignIn" } } });
    shell.calls[1].resolve(coreState({ stage: { kind: "preSignIn", step: "zanvelGetsLost" } }));
    await flush();
    expect(session.current().state.stage).toEqual({ kind: "preSignIn", step: "zanvelGetsLost" });
  });

  it("keeps the local state and logs when the core refuses the action", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shell = manualPort();
    const { session } = startSession(shell.port);
    shell.finishListen();
    await flush();
    session.send({ type: "pickVoice", voiceId: "Puck" });
    shell.calls[1].reject("bad");
    await flush();
    expect(session.current().state.pickedVoiceId).toBe("Puck");
    expect(logged).toHaveBeenCalledWith("onboarding action pickVoice failed:", "bad");
  });

  it("lets the latest arrival win when answers and events cross", async () => {
    const shell = manualPort();
    const { session } = startSession(shell.port);
    shell.finishListen();
    await flush();
    session.send({ type: "pickVoice", voiceId: "Puck" });
    shell.fire(coreState({ pickedVoiceId: "Kore" }));
    shell.calls[1].resolve(coreState({ pickedVoiceId: "Puck" }));
    await flush();
    expect(session.current().state.pickedVoiceId).toBe("Puck");
  });
});

describe("readiness", () => {
  function frames() {
    const queued = new Map<number, () => void>();
    let nextHandle = 1;
    return {
      request: (step: () => void) => {
        const handle = nextHandle++;
        queued.set(handle, step);
        return handle;
      },
      cancel: (handle: number) => queued.delete(handle),
      draw: () => {
        const [handle, step] = [...queued.entries()][0] ?? [];
        if (handle === undefined || !step) return;
        queued.delete(handle);
        step();
      },
      pending: () => queued.size,
    };
  }

  it("emits after the second frame", async () => {
    const shell = manualPort();
    const clock = frames();
    scheduleReady(shell.port, { step: "micCheck", completed: false }, clock.request, clock.cancel);
    clock.draw();
    await flush();
    expect(shell.emitted).toEqual([]);
    clock.draw();
    await flush();
    expect(shell.emitted).toEqual([{ event: "onboarding-ready", payload: { step: "micCheck", completed: false } }]);
  });

  it("a newer change cancels a wait that has not finished", async () => {
    const shell = manualPort();
    const clock = frames();
    const cancel = scheduleReady(shell.port, { step: "micCheck", completed: false }, clock.request, clock.cancel);
    clock.draw();
    cancel();
    expect(clock.pending()).toBe(0);
    scheduleReady(shell.port, { step: "micCheck", completed: true }, clock.request, clock.cancel);
    clock.draw();
    clock.draw();
    await flush();
    expect(shell.emitted.map((entry) => entry.payload)).toEqual([{ step: "micCheck", completed: true }]);
  });

  it("logs a failed emission", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const port: OnboardingPort = { ...manualPort().port, emit: () => Promise.reject("gone") };
    const clock = frames();
    scheduleReady(port, { step: "completed", completed: false }, clock.request, clock.cancel);
    clock.draw();
    clock.draw();
    await flush();
    expect(logged).toHaveBeenCalledWith("emitOnboardingReady failed:", "gone");
  });
});
