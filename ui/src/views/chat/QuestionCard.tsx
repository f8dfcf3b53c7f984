// The model's questions as a card in the thread: options to pick (one or several), a free answer
// per question, and send or skip. The reply waits for this card and for nothing else; the card
// scrolls into view when it appears.
import { useEffect, useRef, useState } from "react";
import type { PendingQuestion, Question } from "./pageTools";

export type QuestionAnswers = Record<string, { selected: string[]; text: string }>;

export function emptyAnswers(pending: PendingQuestion): QuestionAnswers {
  return Object.fromEntries(pending.questions.map((q) => [q.id, { selected: [], text: "" }]));
}

// Picking an option: toggles it in a multi-select question, replaces the choice otherwise.
export function pickOption(answers: QuestionAnswers, question: Question, label: string): QuestionAnswers {
  const current = answers[question.id] ?? { selected: [], text: "" };
  const has = current.selected.includes(label);
  let selected: string[];
  if (question.multiSelect) selected = has ? current.selected.filter((l) => l !== label) : [...current.selected, label];
  else selected = has ? [] : [label];
  return { ...answers, [question.id]: { ...current, selected } };
}

export function hasAnyAnswer(answers: QuestionAnswers): boolean {
  return Object.values(answers).some((a) => a.selected.length > 0 || a.text.trim() !== "");
}

type Props = { pending: PendingQuestion; reduceMotion: boolean; onSubmit: (answers: QuestionAnswers) => void; onSkip: () => void };

export function QuestionCard({ pending, reduceMotion, onSubmit, onSkip }: Props) {
  const [answers, setAnswers] = useState(() => emptyAnswers(pending));
  const card = useRef<HTMLElement>(null);
  useEffect(() => {
    card.current?.scrollIntoView?.({ behavior: reduceMotion ? "auto" : "smooth", block: "nearest" });
    // Once, when the card appears; a later change of the motion preference does not scroll again.
  }, []);
  const setText = (id: string, text: string) => setAnswers((a) => ({ ...a, [id]: { ...(a[id] ?? { selected: [] }), text } }));
  const trimmed = () => Object.fromEntries(Object.entries(answers).map(([id, a]) => [id, { selected: a.selected, text: a.text.trim() }]));
  return (
    <section ref={card} className="chat-question-card" aria-label={pending.title || "Questions from Zanvel"}>
      {pending.title !== "" && <div className="chat-question-title">{pending.title}</div>}
      {pending.questions.map((question) => (
        <div key={question.id} className="chat-question">
          {question.header !== "" && <div className="chat-question-header">{question.header}</div>}
          <div className="chat-question-text">{question.question}</div>
          <div className="chat-question-options" role="group" aria-label={question.question}>
            {question.options.map((option) => {
              const chosen = answers[question.id]?.selected.includes(option.label) ?? false;
              return (
                <button
                  key={option.label}
                  type="button"
                  className={chosen ? "chat-question-option chat-question-option--chosen" : "chat-question-option"}
                  aria-pressed={chosen}
                  title={option.description || undefined}
                  onClick={() => setAnswers((a) => pickOption(a, question, option.label))}
                >
                  {option.label}
                </button>
              );
            })}
          </div>
          <input
            type="text"
            className="chat-question-input"
            placeholder="Your own answer…"
            aria-label={`Answer to ${question.question}`}
            value={answers[question.id]?.text ?? ""}
            onChange={(event) => setText(question.id, event.target.value)}
          />
        </div>
      ))}
      <div className="chat-question-actions">
        <button type="button" className="chat-question-skip" onClick={onSkip}>
          Skip
        </button>
        <button type="button" className="chat-question-send" disabled={!hasAnyAnswer(answers)} onClick={() => onSubmit(trimmed())}>
          Send answer
        </button>
      </div>
    </section>
  );
}
