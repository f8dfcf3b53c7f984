// The first four pre-sign-in steps: welcome, where the assistant lives, the desktop shortcut and
// where the user heard about it.
import { useState } from "react";
import { useOnboarding } from "../onboardingContext";
import { DISCOVERY_CHANNELS } from "../onboardingTables";
import { tint } from "../panelValues";
import { BrandMark, Header, Spacer, StepColumn } from "../pieces";

export function ContinueButton() {
  const { send } = useOnboarding();
  return (
    <button type="button" className="onb-btn-gel" onClick={() => send({ type: "advancePreSignIn" })}>
      Continue
    </button>
  );
}

export function WhatIsZanvel() {
  const { send } = useOnboarding();
  return (
    <StepColumn center>
      <Spacer />
      <div className="onb-hero-mark">
        <BrandMark size={62} color="mint" />
      </div>
      <Header title="Welcome to Zanvel." subtitle="A tiny AI buddy that lives on your desktop." />
      <div className="onb-caption">Sees your screen, talks back, runs your apps.</div>
      <Spacer />
      <ContinueButton />
      <button type="button" className="onb-btn-link" onClick={() => send({ type: "skipOnboarding" })}>
        Skip onboarding
      </button>
    </StepColumn>
  );
}

export function WhereZanvelLives() {
  const { send } = useOnboarding();
  return (
    <StepColumn center>
      <div className="onb-hero-mark">
        <BrandMark size={62} />
      </div>
      <Header title="I live at the top of your screen now." subtitle="Hover my pill up top anytime to find me." />
      <Spacer />
      <button type="button" className="onb-btn-gel" onClick={() => send({ type: "advancePreSignIn" })}>
        Give me a home
      </button>
    </StepColumn>
  );
}

export function ZanvelGetsLost() {
  const { state, send, accent } = useOnboarding();
  return (
    <StepColumn center>
      <Header
        title="Sometimes Zanvel gets lost"
        subtitle="If your system tray is crowded, keep a Zanvel shortcut on your desktop. Opening it while Zanvel runs opens Zanvel Chat."
      />
      <div className="onb-card onb-card-full">
        <div className="onb-row-between">
          <span>Crowded tray</span>
          <span className="onb-muted">Easy to miss</span>
        </div>
        <div className="onb-tray-mock">
          <span>Desktop</span>
          <span className="onb-tray-dashed" style={{ borderColor: accent ?? undefined }}>
            ••
          </span>
          <span className="onb-tray-icons">☁ 🔊 ⚡ 📶 🔋</span>
        </div>
      </div>
      <Spacer />
      {state.dockFailure && (
        <div className="onb-error-box" role="alert">
          {state.dockFailure}
        </div>
      )}
      <button type="button" className="onb-btn-gel onb-btn-wide" onClick={() => send({ type: "setDock", inDock: true })}>
        Add to desktop
      </button>
      <button type="button" className="onb-btn-secondary onb-btn-wide" onClick={() => send({ type: "setDock", inDock: false })}>
        All good, tray only
      </button>
    </StepColumn>
  );
}

// The "other" field shows its own text while it has focus, so that a late answer to an earlier
// keystroke cannot take back letters typed since; it shows the state's text again once left.
function OtherDetailField() {
  const { state, send } = useOnboarding();
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      className="onb-input"
      placeholder="Where did you find us?"
      value={draft ?? state.otherDiscoveryDetail}
      onFocus={() => setDraft(state.otherDiscoveryDetail)}
      onBlur={() => setDraft(null)}
      onChange={(event) => {
        setDraft(event.target.value);
        send({ type: "pickDiscovery", channel: "other", detail: event.target.value });
      }}
    />
  );
}

export function WhereHeardAbout() {
  const { state, send, accent } = useOnboarding();
  const picked = state.pickedDiscoveryChannel;
  const pick = (channel: string) =>
    channel === picked
      ? send({ type: "pickDiscovery", channel: null, detail: "" })
      : send({ type: "pickDiscovery", channel, detail: state.otherDiscoveryDetail });
  return (
    <StepColumn>
      <Header title="Where'd you hear about us? (optional)" subtitle="We're a tiny team, and knowing where you heard about us helps a ton." />
      <div className="onb-scroll">
        <div className="onb-chip-row">
          {DISCOVERY_CHANNELS.map((channel) => {
            const selected = channel.id === picked;
            return (
              <button
                key={channel.id}
                type="button"
                className={selected ? "onb-chip is-selected" : "onb-chip"}
                style={selected ? { background: tint(accent, "33"), borderColor: accent ?? undefined } : undefined}
                onClick={() => pick(channel.id)}
              >
                {channel.title}
              </button>
            );
          })}
        </div>
        {picked === "other" && <OtherDetailField />}
      </div>
      <div className="onb-button-row">
        <button
          type="button"
          className="onb-btn-secondary"
          onClick={() => {
            send({ type: "pickDiscovery", channel: null, detail: "" });
            send({ type: "advancePreSignIn" });
          }}
        >
          Skip
        </button>
        <ContinueButton />
      </div>
    </StepColumn>
  );
}
