// The skills, companion install and sign-in steps.
import type { ReactNode } from "react";
import { useOnboarding } from "../onboardingContext";
import { SKILL_CATEGORIES } from "../onboardingTables";
import { activeSkillCount, colorName, displayedSkills, languageNativeName, shownVoice, skillCounts, tint } from "../panelValues";
import { BrandMark, Header, Spacer, StepColumn } from "../pieces";
import { ContinueButton } from "./introSteps";

export function SkillSelection() {
  const { state, send, accent } = useOnboarding();
  const counts = skillCounts(state);
  const shown = displayedSkills(state.unavailableSkillIds);
  return (
    <StepColumn>
      <Header title="What should Zanvel be good at?" subtitle="We've pre-selected good first choices. Add more if you need custom Zanvel skills." />
      <div className="onb-count-pill">
        <span className="onb-dot" style={{ background: accent ?? undefined }} />
        {`${counts.selected} of ${counts.shown} selected`}
      </div>
      <div className="onb-scroll">
        {SKILL_CATEGORIES.map((category, index) => {
          const rows = shown.filter((entry) => entry.category === category);
          const head = counts.categories[index];
          return (
            <div key={category} className="onb-skill-group" data-category={category}>
              <div className="onb-cat-head">
                <span>{category.toUpperCase()}</span>
                <span className="onb-cat-count">{`${head.selected}/${head.shown}`}</span>
              </div>
              <div className="onb-skill-grid">
                {rows.map((entry) => {
                  const unavailable = state.unavailableSkillIds.includes(entry.id);
                  const selected = !unavailable && state.selectedSkillIds.includes(entry.id);
                  const classes = ["onb-skill-card", selected && "is-selected", unavailable && "is-disabled"].filter(Boolean).join(" ");
                  return (
                    <button
                      key={entry.id}
                      type="button"
                      className={classes}
                      data-skill={entry.id}
                      disabled={unavailable}
                      style={selected ? { background: tint(accent, "26"), borderColor: accent ?? undefined } : undefined}
                      onClick={() => send({ type: "toggleSkill", skillId: entry.id })}
                    >
                      <span className="onb-skill-name">
                        {entry.name}
                        <span className="onb-skill-mark" style={selected ? { color: accent ?? undefined } : undefined}>
                          {unavailable ? "soon" : selected ? "✓" : "○"}
                        </span>
                      </span>
                      <span className="onb-skill-sub">{entry.subtitle}</span>
                    </button>
                  );
                })}
              </div>
            </div>
          );
        })}
      </div>
      <ContinueButton />
    </StepColumn>
  );
}

function InstallStatus({ installed, installable = true }: { installed: boolean; installable?: boolean }) {
  const { state, accent } = useOnboarding();
  if (installed) return <span className="onb-install-status is-ok" style={{ color: accent ?? undefined }}>✓ Installed</span>;
  if (!installable) return <span className="onb-install-status">Not in this build</span>;
  if (state.subagentsInstalling) return <span className="onb-install-status is-running">Installing…</span>;
  return <span className="onb-install-status is-ok" style={{ color: accent ?? undefined }}>Included</span>;
}

function subagentsSubtitle(both: boolean, chatAppInstallable: boolean): string {
  if (both) return "Installed and ready for Zanvel to hand off coding jobs.";
  if (!chatAppInstallable) return "Zanvel hands off jobs to sub-agents and monitors them. This build cannot install Zanvel Chat.";
  return "Included by default so Zanvel can hand off jobs and monitor sub-agents. Installs in the background.";
}

export function Subagents() {
  const { state, send } = useOnboarding();
  const both = state.zanvelChatInstalled && state.vekInstalled;
  return (
    <StepColumn center>
      <Spacer />
      <BrandMark size={46} pointer />
      <Header
        title="Zanvel Chat & sub-agents"
        subtitle={subagentsSubtitle(both, state.chatAppInstallable || state.zanvelChatInstalled)}
      />
      <div className="onb-install-card">
        <span className="onb-install-text">
          <strong>Zanvel Chat</strong>
          <span>Coding agent app for Casual & Complex jobs</span>
        </span>
        <InstallStatus installed={state.zanvelChatInstalled} installable={state.chatAppInstallable} />
      </div>
      <div className="onb-install-card">
        <span className="onb-install-text">
          <strong>vek sub-agents</strong>
          <span>Runs tasks while Zanvel monitors them</span>
        </span>
        <InstallStatus installed={state.vekInstalled} />
      </div>
      {state.subagentsStatus && <div className="onb-install-line">{state.subagentsStatus}</div>}
      <Spacer />
      <button type="button" className="onb-btn-gel onb-btn-wide" onClick={() => send({ type: "advancePreSignIn" })}>
        Continue
      </button>
      {!both && !state.subagentsInstalling && state.chatAppInstallable && (
        <button type="button" className="onb-btn-secondary onb-btn-wide" onClick={() => send({ type: "optOutSubagents" })}>
          Don't install
        </button>
      )}
    </StepColumn>
  );
}

export function ReadyToStart() {
  const { state, send, accent } = useOnboarding();
  const waiting = state.waitingForModel;
  return (
    <StepColumn center>
      <BrandMark size={48} pointer />
      <Header title="Ready to start" subtitle="I need a model to think with. Pick one." />
      <div className="onb-summary-grid">
        <SummaryPill label="Color" sign={<span className="onb-dot" style={{ background: accent ?? undefined }} />} value={colorName(state.pickedEyeColor)} />
        <SummaryPill label="Voice" sign="〰" value={shownVoice(state.pickedVoiceId).voice.name} />
        <SummaryPill label="Language" sign="🌐" value={languageNativeName(state.pickedAppLanguageCode)} />
        <SummaryPill label="Skills" sign="✦" value={`${activeSkillCount(state)} active`} />
      </div>
      {state.signInError && <div className="onb-error-box">{state.signInError}</div>}
      <Spacer />
      <button
        type="button"
        className="onb-btn-gel onb-btn-wide"
        disabled={state.signInUnavailable !== null}
        onClick={() => send({ type: "chooseModelPath", path: "signIn" })}
      >
        Sign in with Google
      </button>
      {state.signInUnavailable !== null && (
        <div className="onb-muted onb-waiting-line" data-testid="sign-in-unavailable">
          {state.signInUnavailable}
        </div>
      )}
      <button type="button" className="onb-btn-secondary onb-btn-wide" onClick={() => send({ type: "chooseModelPath", path: "local" })}>
        Install local models
      </button>
      <button type="button" className="onb-btn-secondary onb-btn-wide" onClick={() => send({ type: "chooseModelPath", path: "ownKey" })}>
        Use my own API key
      </button>
      {waiting && (
        <div className="onb-muted onb-waiting-line">
          {waiting === "signIn" ? "Finish signing in in your browser." : "Finish in the dashboard. I continue when I can think."}
        </div>
      )}
    </StepColumn>
  );
}

export function SummaryPill({ label, sign, value }: { label: string; sign: ReactNode; value: string }) {
  return (
    <div className="onb-summary-pill">
      <span className="onb-pill-label">{label}</span>
      <span className="onb-pill-val">
        {sign} {value}
      </span>
    </div>
  );
}
