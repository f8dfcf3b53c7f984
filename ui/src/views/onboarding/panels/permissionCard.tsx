// The permission card of the stage "notchPermissions" and its guide strip.
import { useOnboarding } from "../onboardingContext";
import { PERMISSION_TEXTS } from "../onboardingTables";
import { permissionNumber } from "../panelValues";
import { BrandMark, SuccessPill } from "../pieces";
import { NoMicrophoneNote } from "./checkLessons";

function GrantButton({ label }: { label: string }) {
  const { send } = useOnboarding();
  return (
    <button type="button" className="onb-btn-gel onb-btn-compact onb-btn-full" onClick={() => send({ type: "advancePermission", simulateGrant: true })}>
      {label}
    </button>
  );
}

function IntroFace() {
  const { send } = useOnboarding();
  return (
    <>
      <div className="onb-perm-head">
        <BrandMark size={32} />
        <div>
          <div className="onb-card-title">Need permissions to get started.</div>
          <div className="onb-card-body">Three quick checks so I can hear you, see your screen, and stay attached.</div>
        </div>
      </div>
      <div className="onb-perm-chips">
        {PERMISSION_TEXTS.map((entry) => (
          <span key={entry.id} className="onb-perm-chip">
            {entry.short}
          </span>
        ))}
      </div>
      <button type="button" className="onb-btn-gel onb-btn-full" onClick={() => send({ type: "advancePermission", simulateGrant: true })}>
        Continue →
      </button>
    </>
  );
}

function ActiveFace() {
  const { state, accent } = useOnboarding();
  const n = permissionNumber(state.activePermissionStep);
  const text = PERMISSION_TEXTS.find((entry) => entry.id === state.activePermissionStep);
  return (
    <>
      <div className="onb-row-between">
        <span className="onb-perm-step">
          <BrandMark size={22} />
          {`Step ${n} of 3`}
        </span>
        <span className="onb-mini-pills">
          {PERMISSION_TEXTS.map((entry) => {
            const granted = state.grantedPermissions.includes(entry.id);
            const active = !granted && entry.id === state.activePermissionStep;
            return (
              <span
                key={entry.id}
                className={granted ? "onb-mini-pill is-ok" : "onb-mini-pill"}
                style={active ? { borderColor: accent ?? undefined, color: "#ffffff" } : undefined}
              >
                {granted ? `✓ ${entry.short}` : entry.short}
              </span>
            );
          })}
        </span>
      </div>
      <div className="onb-progress-track">
        <div className="onb-progress-fill" style={{ width: `${(n / 3) * 100}%`, background: accent ?? undefined }} />
      </div>
      {text && (
        <div className="onb-card">
          <div className="onb-card-title">{text.title}</div>
          <div className="onb-card-body">{text.explanation}</div>
          <div className="onb-privacy-line">🔒 {text.privacy}</div>
        </div>
      )}
      {state.activePermissionStep === "microphone" && <NoMicrophoneNote />}
      <GrantButton label={text?.action ?? ""} />
    </>
  );
}

function ReadyFace() {
  return (
    <>
      <div className="onb-center-row">
        <SuccessPill text="All permissions are ready." />
      </div>
      <GrantButton label="Continue" />
    </>
  );
}

export function PermissionCard() {
  const { state, send } = useOnboarding();
  const phase = state.notchCardPhase;
  const guide = state.showPermissionGuide && phase === "permissionActive";
  return (
    <div className="onb-notch-wrap">
      <div className="onb-panel onb-panel-perms" data-hit-rect="true">
        {phase === "permissionIntro" ? <IntroFace /> : phase === "permissionActive" ? <ActiveFace /> : <ReadyFace />}
      </div>
      {guide && (
        <div className="onb-guide-strip" data-hit-rect="true">
          <span>
            {state.activePermissionStep === "microphone"
              ? "I'm Zanvel — allow microphone access above."
              : "I'm Zanvel — grant permission in your system prompt above."}
          </span>
          <button type="button" className="onb-btn-secondary onb-btn-compact" onClick={() => send({ type: "advancePermission", simulateGrant: true })}>
            Done
          </button>
        </div>
      )}
    </div>
  );
}
