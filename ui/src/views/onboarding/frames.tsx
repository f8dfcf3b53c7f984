// The frames that hold the step panels: pre-sign-in frame, tour invitation, tour frame, win-back
// card, completion panel and step jumper.
import { useEffect, useRef, useState, type ComponentType } from "react";
import { useOnboarding } from "./onboardingContext";
import { ALL_STEPS, currentStepId } from "./onboardingState";
import { DOT_TITLES, JUMPER_LABELS, SAMPLE_ASKS, footerHint } from "./onboardingTables";
import { activeSkillCount, colorName, dotEnabled, nextButton, skillsSummary, tint, tourDots, voiceNameOrId } from "./panelValues";
import { BrandMark, Header, Keycap, SpokenBubble, accentButton } from "./pieces";
import { SummaryPill, ReadyToStart, SkillSelection, Subagents } from "./panels/finishSteps";
import { WhatIsZanvel, WhereHeardAbout, WhereZanvelLives, ZanvelGetsLost } from "./panels/introSteps";
import { OpenZanvel, PickLanguage, PickVoiceLanguage } from "./panels/pickSteps";
import { HatchedVoice } from "./panels/voiceStep";
import { MicCheck, SpeakerCheck, VoiceHello } from "./panels/checkLessons";
import { DemoLesson, Finale, PracticeLesson, ZanvelInterview } from "./panels/tourLessons";

const PRE_SIGN_IN_PANELS: Record<string, ComponentType> = {
  whatIsZanvel: WhatIsZanvel,
  whereZanvelLives: WhereZanvelLives,
  zanvelGetsLost: ZanvelGetsLost,
  whereHeardAbout: WhereHeardAbout,
  pickLanguage: PickLanguage,
  pickVoiceLanguage: PickVoiceLanguage,
  openZanvel: OpenZanvel,
  hatched: HatchedVoice,
  skillSelection: SkillSelection,
  subagents: Subagents,
  readyToStart: ReadyToStart,
};

export function PreSignInFrame({ step }: { step: string }) {
  const { send, accent } = useOnboarding();
  const Panel = PRE_SIGN_IN_PANELS[step];
  const glow = accent ? `0 18px 48px rgba(0,0,0,0.6), 0 0 28px ${accent}1c` : "0 18px 48px rgba(0,0,0,0.6)";
  return (
    <div className="onb-panel onb-panel-intro" style={{ boxShadow: glow }} data-step={step} data-hit-rect="true">
      {step !== "whatIsZanvel" && (
        <div className="onb-topbar">
          <button type="button" className="onb-back-btn" onClick={() => send({ type: "backPreSignIn" })}>
            ‹ Back
          </button>
        </div>
      )}
      {Panel && <Panel key={step} />}
    </div>
  );
}

export function TourInvite() {
  const { send } = useOnboarding();
  return (
    <div className="onb-panel onb-panel-invite" data-hit-rect="true">
      <div className="onb-perm-head">
        <BrandMark size={34} />
        <div>
          <div className="onb-card-title">Zanvel is getting ready…</div>
          <div className="onb-card-body">Starting in the background</div>
        </div>
      </div>
      <div className="onb-status-pill onb-status-ok">✓ Ready for your 2-minute tour</div>
      <button type="button" className="onb-btn-gel onb-btn-full" onClick={() => send({ type: "startTour" })}>
        Let's start →
      </button>
      <button type="button" className="onb-btn-link" onClick={() => send({ type: "openSkipWinBack" })}>
        Skip demo
      </button>
    </div>
  );
}

export function WinBackCard() {
  const { send, accent } = useOnboarding();
  return (
    <div className="onb-overlay-scrim" data-hit-rect="true">
      <div className="onb-winback-card" role="dialog" aria-label="Skip the tour">
        <BrandMark size={30} />
        <div className="onb-card-title">my lord, are you sure?</div>
        <div className="onb-card-body">you were destined for this onboarding. born for it. it won't disappoint you.</div>
        <button type="button" className="onb-btn-gel onb-btn-compact onb-btn-full" onClick={() => send({ type: "dismissSkipWinBack" })}>
          fine, i'll keep going
        </button>
        <button type="button" className="onb-btn-ghost onb-btn-full" onClick={() => send({ type: "confirmSkipTour" })}>
          nah, i'm good
        </button>
        <div className="onb-divider" />
        <div className="onb-mini-pills onb-wrap">
          {SAMPLE_ASKS.map((ask) => (
            <span key={ask} className="onb-mini-pill" style={{ borderColor: tint(accent, "33") }}>
              {ask}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}

function TutorialLesson({ step }: { step: string }) {
  switch (step) {
    case "micCheck":
      return <MicCheck />;
    case "speakerCheck":
      return <SpeakerCheck />;
    case "voiceHello":
      return <VoiceHello />;
    case "zanvelInterview":
      return <ZanvelInterview />;
    case "drawDemo":
    case "drawHologram":
    case "drawToAsk":
    case "zanvelDrive":
    case "textMode":
      return <DemoLesson step={step} />;
    case "emailDraft":
    case "dictation":
    case "editText":
      return <PracticeLesson step={step} />;
    case "finale":
      return <Finale />;
    default:
      return null;
  }
}

// Pressed while the right Control key is held down on this window.
function useRightControlHeld(): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    const down = (event: KeyboardEvent) => {
      if (event.code === "ControlRight") setHeld(true);
    };
    const up = (event: KeyboardEvent) => {
      if (event.code === "ControlRight") setHeld(false);
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
    };
  }, []);
  return held;
}

// Shakes once when a notice appears; a notice replacing a notice does not shake again.
function useShakeOnNotice(notice: string | null): boolean {
  const [shaking, setShaking] = useState(false);
  const previous = useRef<string | null>(null);
  useEffect(() => {
    if (notice !== null && previous.current === null) setShaking(true);
    if (notice === null) setShaking(false);
    previous.current = notice;
  }, [notice]);
  return shaking && notice !== null;
}

export function TourFrame({ step }: { step: string }) {
  const { state, send, accent } = useOnboarding();
  const held = useRightControlHeld();
  const shaking = useShakeOnNotice(state.outOfTurnNotice);
  const next = nextButton(step, state.completedTutorialSteps);
  const first = step === "micCheck";
  return (
    <div className={shaking ? "onb-panel onb-panel-tour is-shaking" : "onb-panel onb-panel-tour"} data-step={step} data-hit-rect="true">
      <div className="onb-tour-top">
        <button
          type="button"
          className="onb-back-btn"
          disabled={first}
          style={first ? { opacity: 0 } : undefined}
          onClick={() => send({ type: "backTutorial" })}
        >
          ‹ Back
        </button>
        <div className="onb-dots">
          {tourDots(state).map((dot) => {
            const active = dot === step;
            return (
              <button
                key={dot}
                type="button"
                className={active ? "onb-dot-btn is-active" : "onb-dot-btn"}
                title={DOT_TITLES[dot]}
                aria-label={DOT_TITLES[dot]}
                disabled={!dotEnabled(state, dot)}
                style={active ? { background: accent ?? undefined } : undefined}
                onClick={() => send({ type: "enterTutorial", step: dot })}
              />
            );
          })}
        </div>
        <button type="button" className="onb-btn-link" onClick={() => send({ type: "openSkipWinBack" })}>
          Skip demo
        </button>
      </div>
      {state.outOfTurnNotice && (
        <div className="onb-out-of-turn" style={{ borderColor: tint(accent, "66") }}>
          <span>✋ {state.outOfTurnNotice}</span>
          <button type="button" className="onb-btn-link" aria-label="Dismiss" onClick={() => send({ type: "dismissOutOfTurn" })}>
            ✕
          </button>
        </div>
      )}
      <div className="onb-tour-body">
        <TutorialLesson key={step} step={step} />
      </div>
      <div className="onb-tour-footer">
        <span className="onb-footer-key">
          <Keycap symbol="Ctrl" name={step === "textMode" ? "Ctrl ×2" : "Right Ctrl"} pressed={held} />
          <span className="onb-footer-hint">{footerHint(step)}</span>
        </span>
        <button
          type="button"
          className="onb-btn-gel onb-btn-compact"
          data-testid="tour-next"
          style={next.accent ? accentButton(accent) : undefined}
          onClick={() => send({ type: "advanceTutorial" })}
        >
          {next.label}
        </button>
      </div>
      {state.showSkipWinBack && <WinBackCard />}
    </div>
  );
}

export function CompletionPanel() {
  const { state, send, accent } = useOnboarding();
  const [chosen, setChosen] = useState<string | null>(null);
  return (
    <div className="onb-panel onb-panel-done" data-hit-rect="true">
      <button type="button" className="onb-close-btn" title="Close" aria-label="Close" onClick={() => send({ type: "close" })}>
        ✕
      </button>
      <div className="onb-center-col">
        <BrandMark size={40} />
        <Header
          title="You're all set!"
          subtitle={
            state.skippedTour
              ? "skipped? very brave. god speed my friend. here if you need me, just hold right ctrl"
              : "that's it! i'm all yours now. hold right ctrl and im here. learn something new, get feedback on a design, spawn a research agent, whatever!"
          }
        />
        <Keycap symbol="Ctrl" name="Right Ctrl" />
      </div>
      {state.skippedTour && (
        <>
          <div className="onb-ask-grid">
            {SAMPLE_ASKS.map((ask) => (
              <button
                key={ask}
                type="button"
                className={ask === chosen ? "onb-ask-card is-selected" : "onb-ask-card"}
                style={ask === chosen ? { borderColor: accent ?? undefined } : undefined}
                onClick={() => setChosen(ask)}
              >
                {ask}
              </button>
            ))}
          </div>
          {chosen && <SpokenBubble text={chosen} />}
        </>
      )}
      <div className="onb-summary-grid onb-summary-three">
        <SummaryPill label="Color" sign={<span className="onb-dot" style={{ background: accent ?? undefined }} />} value={colorName(state.pickedEyeColor)} />
        <SummaryPill label="Voice" sign="〰" value={voiceNameOrId(state.pickedVoiceId)} />
        <SummaryPill label="Skills" sign="▦" value={skillsSummary(activeSkillCount(state))} />
      </div>
      <button type="button" className="onb-btn-secondary" onClick={() => send({ type: "replay" })}>
        ↺ Replay the welcome tour
      </button>
    </div>
  );
}

export function StepJumper() {
  const { state, send, accent } = useOnboarding();
  const current = currentStepId(state);
  return (
    <div className="onb-jumper-bar" data-hit-rect="true">
      <div className="onb-jumper-row">
        {ALL_STEPS.map((step) => {
          const selected = step === current;
          return (
            <button
              key={step}
              type="button"
              className={selected ? "onb-jumper-pill is-selected" : "onb-jumper-pill"}
              data-jump={step}
              style={selected ? accentButton(accent) : undefined}
              onClick={() => send({ type: "jump", step })}
            >
              {JUMPER_LABELS[step]}
            </button>
          );
        })}
      </div>
      <button type="button" className="onb-jumper-round" title="Replay from A1" onClick={() => send({ type: "replay" })}>
        ↺
      </button>
      <button type="button" className="onb-jumper-round" title="Close" onClick={() => send({ type: "close" })}>
        ✕
      </button>
    </div>
  );
}
