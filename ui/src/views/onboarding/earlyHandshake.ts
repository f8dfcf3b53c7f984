// The onboarding page's start-up trips, sent while its code still loads: the subscription to
// "onboarding-state", then the fetch of the state. The page's session takes both over through
// `handshakePort`; deliveries that came before it listens reach it first, in order.
import { invoke, isInShell, listen, type EventDelivery, type EventHandler, type Unlisten } from "../../common/bridge";
import type { OnboardingPort } from "./onboardingSession";

const STATE_EVENT = "onboarding-state";
const STATE_COMMAND = "onboarding_state";

type Sender = Pick<OnboardingPort, "listen" | "invoke">;

export class Handshake {
  readonly listening: Promise<Unlisten>;
  readonly fetching: Promise<unknown>;
  private early: EventDelivery[] = [];
  private handler: EventHandler | null = null;

  constructor(sender: Sender) {
    this.listening = sender.listen(STATE_EVENT, (delivery) => this.deliver(delivery));
    this.fetching = sender.invoke(STATE_COMMAND);
    // A failure is the session's to report, once it takes the trip over.
    this.listening.catch(() => undefined);
    this.fetching.catch(() => undefined);
  }

  // The deliveries so far, then every later one, go to `handler`.
  handTo(handler: EventHandler): void {
    for (const delivery of this.early.splice(0)) handler(delivery);
    this.handler = handler;
  }

  private deliver(delivery: EventDelivery): void {
    if (this.handler) this.handler(delivery);
    else this.early.push(delivery);
  }
}

let pending: Handshake | null = null;

// In the shell only, once a page.
export function startOnboardingHandshake(): void {
  if (pending || !isInShell()) return;
  pending = new Handshake({
    listen: (event, handler) => listen(event, handler),
    invoke: (command, args) => invoke(command, args ?? {}),
  });
}

export function takeOnboardingHandshake(): Handshake | null {
  const taken = pending;
  pending = null;
  return taken;
}

// `base`, with its first subscription to "onboarding-state" and its first fetch of the state
// answered by the handshake when there is one.
export function handshakePort(base: OnboardingPort, handshake: Handshake | null): OnboardingPort {
  if (!handshake) return base;
  let listenTaken = false;
  let fetchTaken = false;
  return {
    ...base,
    listen: (event, handler) => {
      if (event !== STATE_EVENT || listenTaken) return base.listen(event, handler);
      listenTaken = true;
      return handshake.listening.then((stop) => {
        handshake.handTo(handler);
        return stop;
      });
    },
    invoke: (command, args) => {
      if (command !== STATE_COMMAND || fetchTaken) return base.invoke(command, args);
      fetchTaken = true;
      return handshake.fetching;
    },
  };
}
