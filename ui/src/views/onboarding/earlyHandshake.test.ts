import { afterEach, describe, expect, it, vi } from "vitest";
import type { EventHandler } from "../../common/bridge";
import { Handshake, handshakePort, startOnboardingHandshake, takeOnboardingHandshake } from "./earlyHandshake";
import { OnboardingSession, type OnboardingPort } from "./onboardingSession";
import { defaultOnboardingState, type OnboardingState } from "./onboardingState";
import { readStartQuery } from "./pageRules";

type Settle = { resolve(value: unknown): void; reject(reason: unknown): void };

// A shell whose trips the test answers by hand, recording every one in order.
function recordingShell() {
  const trips: string[] = [];
  const answers: Settle[] = [];
  const listens: Settle[] = [];
  let handler: EventHandler | null = null;
  const unlisten = vi.fn();
  const port: OnboardingPort = {
    inShell: () => true,
    invoke: (command) => {
      trips.push(`invoke ${command}`);
      return new Promise((resolve, reject) => answers.push({ resolve, reject }));
    },
    listen: (event, next) => {
      trips.push(`listen ${event}`);
      handler = next;
      return new Promise((resolve, reject) => listens.push({ resolve: () => resolve(unlisten), reject }));
    },
    emit: async () => undefined,
  };
  return {
    port,
    trips,
    answers,
    listens,
    fire: (payload: unknown) => handler?.({ event: "onboarding-state", id: 1, payload }),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function coreState(fields: Partial<OnboardingState>): OnboardingState {
  return { ...defaultOnboardingState(), ...fields };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  takeOnboardingHandshake();
});

describe("early handshake", () => {
  it("sends the subscription, then the fetch, before any answer, and the session's start takes both over", async () => {
    const shell = recordingShell();
    const handshake = new Handshake(shell.port);
    expect(shell.trips).toEqual(["listen onboarding-state", "invoke onboarding_state"]);
    shell.listens[0].resolve(undefined);
    shell.answers[0].resolve(coreState({ signedInFirstName: "Ada" }));
    const session = new OnboardingSession(handshakePort(shell.port, handshake), readStartQuery("?clean=1"), () => undefined);
    await session.start();
    expect(shell.trips).toHaveLength(2);
    expect(session.current()).toMatchObject({ ready: true, state: { signedInFirstName: "Ada", cleanCaptureMode: true } });
  });

  it("hands events that came before the session listened to it first, in order, so they win over the fetch", async () => {
    const shell = recordingShell();
    const handshake = new Handshake(shell.port);
    shell.fire(coreState({ signedInFirstName: "First" }));
    shell.fire(coreState({ signedInFirstName: "Second" }));
    shell.listens[0].resolve(undefined);
    shell.answers[0].resolve(coreState({ signedInFirstName: "Fetch" }));
    const session = new OnboardingSession(handshakePort(shell.port, handshake), readStartQuery(""), () => undefined);
    await session.start();
    expect(session.current()).toMatchObject({ ready: true, eventCount: 2, state: { signedInFirstName: "Second" } });
    shell.fire(coreState({ signedInFirstName: "Later" }));
    expect(session.current()).toMatchObject({ eventCount: 3, state: { signedInFirstName: "Later" } });
  });

  it("leaves later trips to the shell: a second fetch, other commands and other events", async () => {
    const shell = recordingShell();
    const port = handshakePort(shell.port, new Handshake(shell.port));
    void port.invoke("onboarding_state");
    void port.invoke("onboarding_state");
    void port.invoke("onboarding_action", { action: { type: "advancePreSignIn" } });
    void port.listen("onboarding-state", () => undefined);
    void port.listen("other", () => undefined);
    expect(shell.trips).toEqual([
      "listen onboarding-state",
      "invoke onboarding_state",
      "invoke onboarding_state",
      "invoke onboarding_action",
      "listen other",
    ]);
    expect(handshakePort(shell.port, null)).toBe(shell.port);
  });

  it("reports a failed subscription or fetch through the session, which does not become ready", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    for (const failing of ["listen", "fetch"] as const) {
      const shell = recordingShell();
      const handshake = new Handshake(shell.port);
      if (failing === "listen") shell.listens[0].reject("no listen");
      else {
        shell.listens[0].resolve(undefined);
        shell.answers[0].reject("no bridge");
      }
      await flush();
      const session = new OnboardingSession(handshakePort(shell.port, handshake), readStartQuery(""), () => undefined);
      await session.start();
      expect(session.current().ready).toBe(false);
      expect(logged).toHaveBeenLastCalledWith("onboarding init failed:", failing === "listen" ? "no listen" : "no bridge");
    }
  });

  it("starts once a page, and only in the shell", () => {
    startOnboardingHandshake();
    expect(takeOnboardingHandshake()).toBeNull();
    const trips: string[] = [];
    vi.stubGlobal("__zanvelShell", {
      invoke: async (command: string) => trips.push(command),
      listen: async (event: string) => {
        trips.push(event);
        return () => undefined;
      },
    });
    startOnboardingHandshake();
    startOnboardingHandshake();
    expect(trips).toEqual(["onboarding-state", "onboarding_state"]);
    expect(takeOnboardingHandshake()).toBeInstanceOf(Handshake);
    expect(takeOnboardingHandshake()).toBeNull();
  });
});
