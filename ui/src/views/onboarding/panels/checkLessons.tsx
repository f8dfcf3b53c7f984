// The tour's first lessons: microphone meter, speaker test and first words.
import { useState } from "react";
import { failureText, invoke, isInShell } from "../../../common/bridge";
import { useOnboarding } from "../onboardingContext";
import { meterBar, tint, voiceHelloText } from "../panelValues";
import { BrandMark, Header, SpokenBubble, StepColumn, SuccessPill, accentButton } from "../pieces";
import { TourFailureNote } from "./tourLessons";

export function MicMeter({ levels }: { levels: number[] }) {
  const { accent } = useOnboarding();
  return (
    <div className="onb-mic-meter" role="meter" aria-label="Microphone level meter">
      {levels.map((level, index) => {
        const bar = meterBar(level);
        const lit = bar.lit && accent;
        return (
          <span
            key={index}
            className={bar.lit ? "onb-mic-bar is-lit" : "onb-mic-bar"}
            style={{
              height: `${bar.height}px`,
              background: lit ? accent : "rgba(255, 255, 255, 0.16)",
              boxShadow: lit ? `0 0 8px ${tint(accent, "77")}` : "none",
            }}
          />
        );
      })}
    </div>
  );
}

export const NO_MICROPHONE_NOTE =
  "No microphone was found. You can still chat with Zanvel by typing, and use the writer with the keyboard.";

// Shown wherever the page asks for the microphone while the last check found none.
export function NoMicrophoneNote() {
  const { state } = useOnboarding();
  if (!state.microphoneMissing) return null;
  return (
    <div className="onb-error-box" role="alert">
      {NO_MICROPHONE_NOTE}
    </div>
  );
}

export const NO_SPEAKER = "No speaker was found.";
export const NO_SPEAKER_NOTE = `${NO_SPEAKER} You can still chat with Zanvel by typing and read her replies.`;

// Shown where a playback failed: a missing speaker with what still works, else the failure itself.
export function PlaybackFailure({ failure }: { failure: string | null }) {
  if (failure === null) return null;
  return (
    <div className="onb-error-box" role="alert">
      {failure === NO_SPEAKER ? NO_SPEAKER_NOTE : failure}
    </div>
  );
}

export function MicCheck() {
  const { state, send } = useOnboarding();
  return (
    <StepColumn center>
      <Header
        title="First, can I hear you?"
        subtitle="Say anything out loud. If the bars dance, your mic works. I hear best on built-in or wired mics."
      />
      <SpokenBubble text="Testing, testing, 1, 2, 3" />
      <div className="onb-card onb-card-center">
        <MicMeter levels={state.micLevelsHistory} />
        <div className="onb-mic-select">{state.selectedMicName}</div>
        <NoMicrophoneNote />
        {state.cleanCaptureMode && (
          <button type="button" className="onb-btn-secondary onb-btn-compact" onClick={() => send({ type: "noteMicLevel", level: 0.72 })}>
            Test mic
          </button>
        )}
        {state.micConfirmed && <SuccessPill text="loud and clear ٩(◕‿◕)۶" />}
      </div>
    </StepColumn>
  );
}

export function SpeakerCheck() {
  const { state, send, accent } = useOnboarding();
  const confirmed = state.speakerConfirmed;
  const [failure, setFailure] = useState<string | null>(null);
  const play = () => {
    if (!isInShell()) return;
    setFailure(null);
    invoke("onboarding_speaker_test").catch((reason) => setFailure(failureText(reason)));
  };
  return (
    <StepColumn center>
      <Header title="Can you hear me?" subtitle="Play the test sound. If it's quiet, turn your volume up and play it again." />
      <div className="onb-card onb-card-center">
        <div className="onb-button-row">
          <button type="button" className="onb-btn-gel onb-btn-compact" style={confirmed ? accentButton(accent) : undefined} onClick={play}>
            Play test sound
          </button>
          {!confirmed && (
            <button
              type="button"
              className="onb-btn-secondary onb-btn-compact"
              onClick={() => send({ type: "setSpeakerVolume", percent: 100, confirmed: true })}
            >
              I heard it
            </button>
          )}
        </div>
        <PlaybackFailure failure={failure} />
        {confirmed && <SuccessPill text="much better. now you'll actually hear me ヽ(^o^)ノ" />}
      </div>
    </StepColumn>
  );
}

const HELLO_STATUS: Record<string, string> = {
  listening: "listening…",
  thinking: "thinking…",
  speaking: "speaking…",
  done: "nice to meet you (◠‿◠)",
};

export function VoiceHello() {
  const { state, send, accent } = useOnboarding();
  const [typing, setTyping] = useState(state.voiceHelloUseTyping);
  const [field, setField] = useState("");
  const listening = state.voiceHelloState === "listening";
  const submit = () => {
    send({ type: "awaitVoiceHello", typed: voiceHelloText(field, state.signedInFirstName) });
    setField("");
  };
  return (
    <StepColumn center>
      <Header
        title="This is how you talk to me"
        subtitle="Tap Right Ctrl once and say hi or tell me your name. Tap again to stop. Or hold it while you talk and let go to send."
      />
      <SpokenBubble text={`My name is ${state.signedInFirstName}`} />
      <div className="onb-card onb-card-center">
        <div className="onb-status-pill">{HELLO_STATUS[state.voiceHelloState] ?? "waiting for you…"}</div>
        <div className="onb-button-row">
          <span className="onb-talk-pill" style={{ background: listening ? "#40d67a" : accent ?? undefined }}>
            {listening ? "Listening" : "Tap or Hold Right Ctrl"}
          </span>
          <button type="button" className="onb-btn-link" onClick={() => setTyping(!typing)}>
            Not in the mood to talk? Type
          </button>
        </div>
        {typing && (
          <div className="onb-input-row">
            <input
              className="onb-input"
              placeholder="Or type here"
              value={field}
              onChange={(event) => setField(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") submit();
              }}
            />
            <button type="button" className="onb-btn-gel onb-btn-compact" onClick={submit}>
              Send
            </button>
          </div>
        )}
        {state.voiceHelloReply && (
          <div className="onb-reply-box" style={{ borderColor: tint(accent, "55") }}>
            <div className="onb-reply-line">
              <BrandMark size={22} />
              <span>{state.voiceHelloReply}</span>
            </div>
            {state.completedTutorialSteps.includes("voiceHello") && <SuccessPill text="nice to meet you (◠‿◠)" />}
          </div>
        )}
        <TourFailureNote step="voiceHello" />
      </div>
    </StepColumn>
  );
}
