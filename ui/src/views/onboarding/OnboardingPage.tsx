// The onboarding window: one floating panel for the current stage, the step jumper under it,
// the start-up handshake with the core and the readiness report after each painted change.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type RefObject } from "react";
import { flushSync } from "react-dom";
import { isInShell, startDraggingWindow } from "../../common/bridge";
import { watchHitAreas } from "../../common/hitAreas";
import { ReadyStamp, useReadyStamp } from "../../common/ReadyStamp";
import { handshakePort, takeOnboardingHandshake } from "./earlyHandshake";
import { OnboardingContext, type OnboardingContextValue } from "./onboardingContext";
import { completionFlag, currentStepId } from "./onboardingState";
import {
  OnboardingSession,
  READY_STAMP_ALPHA,
  scheduleReady,
  shellPort,
  startView,
  type SessionView,
} from "./onboardingSession";
import { readStartQuery, type OnboardingAction } from "./pageRules";
import { accentOf } from "./panelValues";
import { CompletionPanel, PreSignInFrame, StepJumper, TourFrame, TourInvite, WinBackCard } from "./frames";
import { PermissionCard } from "./panels/permissionCard";

function useSession(): { view: SessionView; send: (action: OnboardingAction) => void } {
  const sessionRef = useRef<OnboardingSession | null>(null);
  const [view, setView] = useState<SessionView>(() => startView(readStartQuery(window.location.search)));
  // Before the first paint: the handshake begun while the page's code loaded has mostly been
  // answered by now, so that the first frame shows the core's state.
  useLayoutEffect(() => {
    const port = handshakePort(shellPort, takeOnboardingHandshake());
    const live = new OnboardingSession(port, readStartQuery(window.location.search), setView, flushSync);
    sessionRef.current = live;
    void live.start();
    return () => {
      live.dispose();
      if (sessionRef.current === live) sessionRef.current = null;
    };
  }, []);
  const send = useCallback((action: OnboardingAction) => sessionRef.current?.send(action), []);
  return { view, send };
}

// The readiness report: each change to report takes a new stamp before its paint, so that the
// stamp is drawn in the frame that shows the change, and the report names it. The stamp's state
// is this element's own, so that taking one redraws only the stamp.
function ReadyReport({ view }: { view: SessionView }) {
  const step = currentStepId(view.state);
  const completed = completionFlag(view.state);
  const [stamp, takeStamp] = useReadyStamp();
  useLayoutEffect(() => {
    if (!view.ready || !isInShell()) return;
    takeStamp();
  }, [view.ready, step, completed, view.eventCount, takeStamp]);
  useEffect(() => {
    if (stamp === 0) return;
    return scheduleReady(shellPort, { step, completed, stamp }, requestAnimationFrame, cancelAnimationFrame);
    // The stamp alone starts a report: it changes with every change to report.
  }, [stamp]);
  return <ReadyStamp stamp={stamp} alpha={READY_STAMP_ALPHA} />;
}

const NO_DRAG = "button, input, textarea, select, a";

function startDrag(event: MouseEvent<HTMLDivElement>): void {
  if (event.button !== 0 || !isInShell()) return;
  if (event.target instanceof Element && event.target.closest(NO_DRAG)) return;
  startDraggingWindow().catch(() => undefined);
}

function StagePanel({ view }: { view: SessionView }) {
  const stage = view.state.stage;
  switch (stage.kind) {
    case "preSignIn":
      return <PreSignInFrame step={stage.step} />;
    case "notchPermissions":
      return <PermissionCard />;
    case "tourInvite":
      return <TourInvite />;
    case "tutorial":
      return <TourFrame step={stage.step} />;
    case "completed":
      return <CompletionPanel />;
    default:
      return null;
  }
}

// Escape ends the onboarding on its end panel, as its close button does.
function useEscapeCloses(ends: boolean, send: (action: OnboardingAction) => void): void {
  useEffect(() => {
    if (!ends) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      send({ type: "close" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [ends, send]);
}

// The window is larger than what it draws: only the marked panels take the pointer, and clicks
// on the transparent rest reach the windows below.
function useDrawnAreas(): RefObject<HTMLDivElement | null> {
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!root.current || !isInShell()) return;
    const watcher = watchHitAreas(root.current, () => ({ none: false, suspended: false }));
    return () => watcher.stop();
  }, []);
  return root;
}

export function OnboardingPage() {
  const { view, send } = useSession();
  const state = view.state;
  useEscapeCloses(state.stage.kind === "completed", send);
  const root = useDrawnAreas();
  const context = useMemo<OnboardingContextValue>(
    () => ({ state, send, accent: accentOf(state.pickedEyeColor) }),
    [state, send],
  );
  const winBackOutside = state.showSkipWinBack && state.stage.kind !== "tutorial";
  return (
    <OnboardingContext.Provider value={context}>
      <div className="onb-root" ref={root} data-view="onboarding" data-step={currentStepId(state)} onMouseDown={startDrag}>
        <div className="onb-stage-host">
          <StagePanel view={view} />
          {winBackOutside && <WinBackCard />}
        </div>
        {state.showStepJumper && !state.cleanCaptureMode && <StepJumper />}
        <ReadyReport view={view} />
      </div>
    </OnboardingContext.Provider>
  );
}
