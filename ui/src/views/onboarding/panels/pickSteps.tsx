// The language, spoken language and eyes-and-colour steps.
import { useState, type CSSProperties } from "react";
import type { FaceAvatar, FaceColorName } from "../../../common/appearance";
import { Face } from "../../../common/face/Face";
import { useOnboarding } from "../onboardingContext";
import { EYE_AVATARS, EYE_COLORS, LANGUAGES, type Language } from "../onboardingTables";
import { filterLanguages, tint } from "../panelValues";
import { BrandMark, Header, Spacer, StepColumn, accentButton, idleFaceInputs } from "../pieces";
import { ContinueButton } from "./introSteps";

type LanguageRowsProps = { languages: Language[]; picked: string; showRtl: boolean; onPick: (code: string) => void };

function LanguageRows({ languages, picked, showRtl, onPick }: LanguageRowsProps) {
  const { accent } = useOnboarding();
  return (
    <div className="onb-scroll onb-list">
      {languages.map((entry) => {
        const selected = entry.code === picked;
        const look: CSSProperties | undefined = selected ? { background: tint(accent, "26"), borderColor: tint(accent, "bb") } : undefined;
        return (
          <button
            key={entry.code}
            type="button"
            className={selected ? "onb-lang-row is-selected" : "onb-lang-row"}
            style={look}
            data-code={entry.code}
            onClick={() => onPick(entry.code)}
          >
            <span className="onb-lang-native">{entry.native}</span>
            {entry.english !== entry.native && <span className="onb-lang-en">{entry.english}</span>}
            {showRtl && entry.rtl && <span className="onb-rtl-badge">RTL</span>}
            <span className="onb-row-check" style={{ color: accent ?? undefined }}>
              {selected ? "✓" : ""}
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function PickLanguage() {
  const { state, send } = useOnboarding();
  return (
    <StepColumn>
      <Header title="Choose your language" subtitle="You can change this later in Settings." />
      <LanguageRows languages={LANGUAGES} picked={state.pickedAppLanguageCode} showRtl onPick={(code) => send({ type: "pickAppLanguage", code })} />
      <ContinueButton />
    </StepColumn>
  );
}

export function PickVoiceLanguage() {
  const { state, send, accent } = useOnboarding();
  const [search, setSearch] = useState("");
  const auto = state.pickedVoiceLanguageCode === "auto";
  return (
    <StepColumn>
      <Header title="Choose the language you speak in" subtitle="This is the language you speak in day-to-day." />
      <button
        type="button"
        className={auto ? "onb-auto-card is-selected" : "onb-auto-card"}
        style={auto ? { background: tint(accent, "2b"), borderColor: accent ?? undefined } : undefined}
        onClick={() => send({ type: "pickVoiceLanguage", code: "auto" })}
      >
        <span className="onb-auto-text">
          <span className="onb-auto-title">Any language you speak</span>
          <span className="onb-auto-line">Auto-detects as you switch between languages</span>
        </span>
        <span className="onb-row-check" style={{ color: accent ?? undefined }}>
          {auto ? "✓" : ""}
        </span>
      </button>
      <input className="onb-input" placeholder="Search languages..." value={search} onChange={(event) => setSearch(event.target.value)} />
      <LanguageRows
        languages={filterLanguages(search)}
        picked={state.pickedVoiceLanguageCode}
        showRtl={false}
        onPick={(code) => send({ type: "pickVoiceLanguage", code })}
      />
      <ContinueButton />
    </StepColumn>
  );
}

export function OpenZanvel() {
  const { state, send, accent } = useOnboarding();
  return (
    <StepColumn center>
      <Header title="Pick my eyes and color" subtitle="Click to bring me to life. You can change both later." />
      <Spacer />
      <BrandMark size={64} />
      <div className="onb-avatar-row">
        {EYE_AVATARS.map((avatar) => (
          <button
            key={avatar.id}
            type="button"
            className={avatar.id === state.pickedEyeAvatar ? "onb-avatar-btn is-selected" : "onb-avatar-btn"}
            onClick={() => send({ type: "pickAppearance", avatar: avatar.id, color: null })}
          >
            <span className="onb-avatar-preview">
              <Face
                inputs={idleFaceInputs()}
                width={48}
                height={34}
                avatar={avatar.id as FaceAvatar}
                color={state.pickedEyeColor as FaceColorName}
                mood="happy"
                animated={false}
                reduceMotion
              />
            </span>
            <span className="onb-avatar-name">{avatar.name}</span>
          </button>
        ))}
      </div>
      <div className="onb-color-row">
        {EYE_COLORS.map((color) => (
          <button
            key={color.id}
            type="button"
            className={color.id === state.pickedEyeColor ? "onb-color-btn is-selected" : "onb-color-btn"}
            onClick={() => send({ type: "pickAppearance", avatar: null, color: color.id })}
          >
            <span
              className="onb-color-dot"
              style={{
                background: color.hex,
                boxShadow: `0 4px 12px ${color.hex}88`,
                outline: color.id === state.pickedEyeColor ? "2px solid #ffffff" : undefined,
                outlineOffset: color.id === state.pickedEyeColor ? 3 : undefined,
              }}
            />
            <span className="onb-color-name">{color.name}</span>
          </button>
        ))}
      </div>
      <Spacer />
      <button type="button" className="onb-btn-gel" style={accentButton(accent)} onClick={() => send({ type: "advancePreSignIn" })}>
        Bring me to life
      </button>
    </StepColumn>
  );
}
