// The tour's later lessons: the interview, the demonstrations, the practice boxes and the finale.
import { useState } from "react";
import { useOnboarding } from "../onboardingContext";
import { DEMO_LESSONS, PRACTICE_LESSONS } from "../onboardingTables";
import { tint, tourFailureText } from "../panelValues";
import { BrandMark, Header, Spacer, SpokenBubble, StepColumn, SuccessPill, accentButton } from "../pieces";

function isDone(completed: string[], step: string): boolean {
  return completed.includes(step);
}

export function ZanvelInterview() {
  const { state, send, accent } = useOnboarding();
  const [answer, setAnswer] = useState("");
  const blank = answer.trim() === "";
  const submit = () => {
    if (blank) return;
    send({ type: "submitInterview", answer: answer.trim() });
    setAnswer("");
  };
  return (
    <StepColumn>
      <Header title="I'm curious about you." subtitle="A few quick questions about you, so I can make this whole thing actually useful for you." />
      <div className="onb-row-between">
        <span className="onb-status-pill">{state.interviewTranscript.length === 0 ? "Zanvel is saying hello…" : "Getting to know you"}</span>
        <button type="button" className="onb-btn-link" onClick={() => send({ type: "skipInterview" })}>
          Skip interview
        </button>
      </div>
      <div className="onb-chat-box">
        {state.interviewTranscript.map((line) => (
          <div key={line.id} className={line.fromZanvel ? "onb-chat-row is-zanvel" : "onb-chat-row is-user"}>
            <div
              className={line.fromZanvel ? "onb-chat-bubble is-zanvel" : "onb-chat-bubble is-user"}
              style={line.fromZanvel ? undefined : accentButton(accent)}
            >
              {line.text}
            </div>
          </div>
        ))}
      </div>
      {state.interviewDone ? (
        <SuccessPill text="thanks for the chat (◕‿◕)" />
      ) : (
        <div className="onb-input-row">
          <input
            className="onb-input"
            placeholder="Type your answer…"
            value={answer}
            onChange={(event) => setAnswer(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") submit();
            }}
          />
          <button type="button" className="onb-btn-gel onb-btn-compact" style={accentButton(accent)} disabled={blank} onClick={submit}>
            Send
          </button>
        </div>
      )}
    </StepColumn>
  );
}

export function DemoLesson({ step }: { step: string }) {
  const { state } = useOnboarding();
  const lesson = DEMO_LESSONS[step];
  return (
    <StepColumn center>
      <Header title={lesson.title} subtitle={lesson.body} />
      {lesson.say && <SpokenBubble text={lesson.say} />}
      {isDone(state.completedTutorialSteps, step) && <SuccessPill text={lesson.done} />}
      <TourFailureNote step={step} />
    </StepColumn>
  );
}

// The box is an ordinary text field the writer types into; its text and focus flag stay here.
export function PracticeLesson({ step }: { step: string }) {
  const { state } = useOnboarding();
  const lesson = PRACTICE_LESSONS[step];
  const [text, setText] = useState(state[lesson.textKey]);
  const [focused, setFocused] = useState(false);
  return (
    <StepColumn center>
      <Header title={lesson.title} subtitle={lesson.body} />
      <div className="onb-card onb-card-full">
        {lesson.message && <div className="onb-practice-msg">{lesson.message}</div>}
        <textarea
          className="onb-textarea"
          rows={3}
          placeholder={lesson.placeholder}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onFocus={() => setFocused(true)}
        />
        {focused && (
          <div className="onb-focus-hint" data-testid="completion-hint">
            {lesson.hint}
          </div>
        )}
      </div>
      {isDone(state.completedTutorialSteps, step) && <SuccessPill text={lesson.done} />}
      <TourFailureNote step={step} />
    </StepColumn>
  );
}

// What kept the practice from taking place, and that the tour goes on anyway.
export function TourFailureNote({ step }: { step: string }) {
  const { state } = useOnboarding();
  const text = tourFailureText(state, step);
  if (text === null) return null;
  return (
    <div className="onb-error-box" role="alert" data-testid="tour-failure">
      <div>{text}</div>
      <div className="onb-muted">Try again, or go on with Next →.</div>
    </div>
  );
}

export function Finale() {
  const { state, send, accent } = useOnboarding();
  return (
    <StepColumn center>
      <Spacer />
      <BrandMark size={56} />
      <Header title="There's one more thing..." subtitle="Voice, drawing, text mode, agents: you've seen it all. But, hey, can I show you one more thing?" />
      {state.finaleDrawingShown ? (
        <div className="onb-card onb-card-center" style={{ borderColor: tint(accent, "55") }}>
          <div className="onb-card-title">{`Welcome home, ${state.signedInFirstName}!`}</div>
          <div className="onb-card-body">Hold Right Ctrl anywhere to talk to me.</div>
        </div>
      ) : (
        <button type="button" className="onb-btn-gel" style={accentButton(accent)} onClick={() => send({ type: "completeFinale" })}>
          ✦ Show me
        </button>
      )}
      <Spacer />
    </StepColumn>
  );
}
