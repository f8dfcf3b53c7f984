// The page's side of the onboarding bridge: the start-up handshake (subscribe, then fetch, an
// early event winning over the fetch), the action road (page rule at once, the core's answer
// replacing it) and the readiness report after two painted frames.
import { emit, invoke, isInShell, listen, type EventHandler, type Unlisten } from "../../common/bridge";
import { isRecord } from "../../common/appearance";
import { applyPageRule, applyStartQuery, type OnboardingAction, type StartQuery } from "./pageRules";
import { defaultOnboardingState, type OnboardingState } from "./onboardingState";

export type OnboardingPort = {
  inShell(): boolean;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  emit(event: string, payload: unknown): Promise<void>;
};

export const shellPort: OnboardingPort = {
  inShell: isInShell,
  invoke: (command, args) => invoke(command, args ?? {}),
  listen: (event, handler) => listen(event, handler),
  emit: (event, payload) => emit(event, payload),
};

export type SessionView = { state: OnboardingState; ready: boolean; eventCount: number };

export function startView(query: StartQuery): SessionView {
  return { state: applyStartQuery(defaultOnboardingState(), query), ready: false, eventCount: 0 };
}

// A state from the core is taken whole; a payload that is not a state record is dropped.
function asState(payload: unknown): OnboardingState | null {
  if (!isRecord(payload) || !isRecord(payload.stage) || typeof payload.stage.kind !== "string") return null;
  return payload as unknown as OnboardingState;
}

function undo(unlisten: Unlisten): void {
  void Promise.resolve()
    .then(() => unlisten())
    .catch(() => undefined);
}

// Runs a change to the view; the page renders the core's states at once through it.
export type RenderNow = (apply: () => void) => void;

export class OnboardingSession {
  private view: SessionView;
  private active = true;
  private eventSeen = false;
  private unlisten: Unlisten | null = null;

  constructor(
    private readonly port: OnboardingPort,
    private readonly query: StartQuery,
    private readonly onChange: (view: SessionView) => void,
    private readonly renderNow: RenderNow = (apply) => apply(),
  ) {
    this.view = startView(query);
  }

  current(): SessionView {
    return this.view;
  }

  private update(next: Partial<SessionView>): void {
    if (!this.active) return;
    this.view = { ...this.view, ...next };
    this.onChange(this.view);
  }

  async start(): Promise<void> {
    if (!this.port.inShell()) {
      this.update({ ready: true });
      return;
    }
    try {
      const stop = await this.port.listen("onboarding-state", (delivery) => this.receive(delivery.payload));
      if (!this.active) {
        undo(stop);
        return;
      }
      this.unlisten = stop;
      const answer = asState(await this.port.invoke("onboarding_state"));
      if (!this.active) return;
      const next: Partial<SessionView> =
        !this.eventSeen && answer ? { state: applyStartQuery(answer, this.query), ready: true } : { ready: true };
      this.renderNow(() => this.update(next));
    } catch (error) {
      if (this.active) console.error("onboarding init failed:", error);
    }
  }

  private receive(payload: unknown): void {
    const state = asState(payload);
    if (!this.active || !state) return;
    this.eventSeen = true;
    this.renderNow(() => this.update({ state, eventCount: this.view.eventCount + 1 }));
  }

  send(action: OnboardingAction): void {
    this.update({ state: applyPageRule(this.view.state, action) });
    if (!this.port.inShell()) return;
    this.port.invoke("onboarding_action", { action }).then(
      (reply) => {
        const state = asState(reply);
        if (state) this.update({ state });
      },
      (error: unknown) => {
        if (this.active) console.error(`onboarding action ${action.type} failed:`, error);
      },
    );
  }

  dispose(): void {
    if (!this.active) return;
    this.active = false;
    if (this.unlisten) undo(this.unlisten);
    this.unlisten = null;
  }
}

export type FrameRequest = (step: () => void) => number;
export type FrameCancel = (handle: number) => void;

// The onboarding's ready stamp is drawn over the window's clear corner, where the core reads it
// from the window's own alpha: faint enough not to be seen on the desktop under it.
export const READY_STAMP_ALPHA = 12;

// Emits "onboarding-ready" after two animation frames; the returned cancel stops a wait that has
// not finished (a newer change replaces it).
export function scheduleReady(
  port: OnboardingPort,
  payload: { step: string; completed: boolean; stamp?: number },
  request: FrameRequest,
  cancel: FrameCancel,
): () => void {
  let handle: number | null = null;
  let live = true;
  handle = request(() => {
    handle = request(() => {
      handle = null;
      if (!live) return;
      port.emit("onboarding-ready", payload).catch((error: unknown) => console.error("emitOnboardingReady failed:", error));
    });
  });
  return () => {
    live = false;
    if (handle !== null) cancel(handle);
  };
}
