// The voice step: a slider or a checklist of the six voices, each choice played as a preview.
import { useEffect, useRef, useState } from "react";
import { failureText, invoke, isInShell } from "../../../common/bridge";
import { useOnboarding } from "../onboardingContext";
import { VOICES } from "../onboardingTables";
import { shownVoice, tint } from "../panelValues";
import { BrandMark, Header, Spacer, StepColumn, accentButton } from "../pieces";
import { PlaybackFailure } from "./checkLessons";

const PREVIEW_VOLUME = 0.85;

// Plays one voice's preview clip at a time; only in the shell and not in screenshot mode. The web
// view plays to nowhere without a speaker, so the core opens the speaker to tell its failure.
function usePreviewPlayer(clean: boolean) {
  const current = useRef<HTMLAudioElement | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(
    () => () => {
      current.current?.pause();
      current.current = null;
    },
    [],
  );
  const play = (voiceId: string) => {
    if (!isInShell() || clean) return;
    current.current?.pause();
    current.current = null;
    setFailure(null);
    invoke<string>("onboarding_voice_preview", { voiceId })
      .then((address) => {
        if (typeof address !== "string") return;
        const audio = new Audio(address);
        audio.volume = PREVIEW_VOLUME;
        current.current = audio;
        invoke("onboarding_speaker_check").catch((reason) => {
          if (current.current === audio) setFailure(failureText(reason));
        });
        return audio.play();
      })
      .catch(() => undefined);
  };
  return { play, failure };
}

export function HatchedVoice() {
  const { state, send, accent } = useOnboarding();
  const [view, setView] = useState<"slider" | "checklist">("slider");
  const { play, failure } = usePreviewPlayer(state.cleanCaptureMode);
  const { voice, index } = shownVoice(state.pickedVoiceId);
  const choose = (voiceId: string) => {
    send({ type: "pickVoice", voiceId });
    play(voiceId);
  };
  return (
    <StepColumn center>
      <BrandMark size={46} pointer={state.hatchCompleted} />
      <Header title="Each step is a different Zanvel voice." subtitle="Drag to discover voices, or use arrow keys to move between voices." />
      <div className="onb-segmented">
        <button type="button" className={view === "slider" ? "is-active" : undefined} onClick={() => setView("slider")}>
          Slider
        </button>
        <button type="button" className={view === "checklist" ? "is-active" : undefined} onClick={() => setView("checklist")}>
          Checklist
        </button>
      </div>
      {view === "slider" ? (
        <>
          <input
            className="onb-voice-slider"
            type="range"
            min={0}
            max={VOICES.length - 1}
            step={1}
            value={index}
            aria-label="Voice"
            style={{ accentColor: accent ?? undefined }}
            onChange={(event) => choose(VOICES[Number(event.target.value)].id)}
          />
          <div className="onb-voice-ticks">
            {VOICES.map((entry) => (
              <button key={entry.id} type="button" className={entry.id === voice.id ? "is-active" : undefined} onClick={() => choose(entry.id)}>
                {entry.name.slice(0, 3)}
              </button>
            ))}
          </div>
          <div className="onb-voice-card" style={{ borderColor: tint(accent, "55") }}>
            <div className="onb-row-between">
              <strong>{voice.name}</strong>
              <span className="onb-trait-pill" style={{ background: tint(accent, "33") }}>
                {voice.trait}
              </span>
            </div>
            <div className="onb-voice-blurb">{voice.blurb}</div>
            <button type="button" className="onb-btn-gel onb-btn-compact" style={accentButton(accent)} onClick={() => play(voice.id)}>
              Preview
            </button>
          </div>
        </>
      ) : (
        <div className="onb-scroll onb-list">
          {VOICES.map((entry) => {
            const picked = entry.id === voice.id;
            return (
              <button
                key={entry.id}
                type="button"
                className={picked ? "onb-lang-row is-selected" : "onb-lang-row"}
                style={picked ? { background: tint(accent, "26"), borderColor: accent ?? undefined } : undefined}
                onClick={() => choose(entry.id)}
              >
                <span className="onb-lang-native">{entry.name}</span>
                <span className="onb-lang-en">{entry.trait}</span>
                <span className="onb-row-check" style={{ color: accent ?? undefined }}>
                  {picked ? "✓" : "▶"}
                </span>
              </button>
            );
          })}
        </div>
      )}
      <PlaybackFailure failure={failure} />
      <Spacer />
      <button type="button" className="onb-btn-gel" style={accentButton(accent)} onClick={() => send({ type: "advancePreSignIn" })}>
        Power me up
      </button>
    </StepColumn>
  );
}
