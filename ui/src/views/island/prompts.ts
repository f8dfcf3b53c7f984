// Prompt answers: the draft of the prompt on the card, the answer rules, the submit payload and
// the texts the card shows. Pure functions over the prompt records.
import type { ThemePalette } from "../../common/palette";
import { isAgentPrompt, isQuestionPrompt, lastPathSegment, type IslandPromptItem, type PromptQuestion } from "./islandState";

export type ReplyMode = "direct" | "askZanvel";
export type QuestionAnswer = { selected: string[]; text: string };

export type PromptDraft = {
  promptId: string | null;
  stepIndex: number;
  answers: Record<string, QuestionAnswer>;
  noteDraft: string;
  replyMode: ReplyMode;
  highlightedOption: number;
  keyboardNavigating: boolean;
};

export type PromptAnswerPayload = {
  itemID: string;
  mode: ReplyMode;
  answers: Record<string, QuestionAnswer>;
  text: string;
};

export function freshDraft(promptId: string | null): PromptDraft {
  return { promptId, stepIndex: 0, answers: {}, noteDraft: "", replyMode: "direct", highlightedOption: 0, keyboardNavigating: false };
}

export function promptAccent(prompt: IslandPromptItem, palette: ThemePalette): string {
  return prompt.kind === "agentQuestion" ? palette.accentNudge : palette.accentSuccess;
}

export function sourceLabel(prompt: IslandPromptItem): string {
  if (prompt.kind === "zanvelQuestion") return "Zanvel";
  const cwd = prompt.cwd.trim().replace(/[/\\]+$/, "");
  const folder = cwd === "" ? "" : lastPathSegment(cwd);
  return [prompt.agent.trim(), prompt.sessionTitle.trim(), folder].filter((part) => part !== "").join(" · ");
}

export const answerOf = (draft: PromptDraft, questionId: string): QuestionAnswer =>
  draft.answers[questionId] ?? { selected: [], text: "" };

export function toggleLabel(question: PromptQuestion, selected: string[], label: string): string[] {
  const has = selected.includes(label);
  if (question.multiSelect) return has ? selected.filter((l) => l !== label) : [...selected, label];
  return has && selected.length === 1 ? [] : [label];
}

export function withToggledOption(draft: PromptDraft, question: PromptQuestion, label: string): PromptDraft {
  const answer = answerOf(draft, question.id);
  return { ...draft, answers: { ...draft.answers, [question.id]: { ...answer, selected: toggleLabel(question, answer.selected, label) } } };
}

export function withAnswerText(draft: PromptDraft, questionId: string | null, text: string): PromptDraft {
  if (questionId === null) return { ...draft, noteDraft: text };
  const answer = answerOf(draft, questionId);
  return { ...draft, answers: { ...draft.answers, [questionId]: { ...answer, text } } };
}

export const isAnswered = (answer: QuestionAnswer) => answer.selected.length > 0 || answer.text.trim() !== "";

const hasQuestions = (prompt: IslandPromptItem) => isQuestionPrompt(prompt) && prompt.questions.length > 0;

export function canSubmit(prompt: IslandPromptItem, draft: PromptDraft, composerText: string): boolean {
  if (draft.replyMode === "askZanvel" && isAgentPrompt(prompt)) return true;
  if (hasQuestions(prompt)) {
    return prompt.questions.some((q) => isAnswered(answerOf(draft, q.id))) || draft.noteDraft.trim() !== "";
  }
  return composerText.trim() !== "";
}

export function answerPayload(prompt: IslandPromptItem, draft: PromptDraft, composerText: string): PromptAnswerPayload {
  const mode = isAgentPrompt(prompt) ? draft.replyMode : "direct";
  if (!hasQuestions(prompt)) return { itemID: prompt.id, mode, answers: {}, text: composerText.trim() };
  const answers: Record<string, QuestionAnswer> = {};
  for (const question of prompt.questions) {
    const answer = answerOf(draft, question.id);
    if (isAnswered(answer)) answers[question.id] = { selected: answer.selected, text: answer.text.trim() };
  }
  return { itemID: prompt.id, mode, answers, text: draft.noteDraft.trim() };
}

export function reviewSummary(answer: QuestionAnswer): string {
  if (!isAnswered(answer)) return "Skipped";
  return [answer.selected.join(", "), answer.text.trim()].filter((part) => part !== "").join(" — ");
}

// The step count of a question prompt: one per question and the note step.
export const questionStepCount = (prompt: IslandPromptItem) => (hasQuestions(prompt) ? prompt.questions.length + 1 : 0);

export const isNoteStep = (prompt: IslandPromptItem, draft: PromptDraft) =>
  hasQuestions(prompt) && draft.stepIndex >= prompt.questions.length;

export const isFinalStep = (prompt: IslandPromptItem, draft: PromptDraft) => !hasQuestions(prompt) || isNoteStep(prompt, draft);

export function currentQuestion(prompt: IslandPromptItem, draft: PromptDraft): PromptQuestion | null {
  return hasQuestions(prompt) ? (prompt.questions[draft.stepIndex] ?? null) : null;
}

export function stepBadge(prompt: IslandPromptItem, draft: PromptDraft): string {
  const n = questionStepCount(prompt);
  return `${Math.min(draft.stepIndex + 1, n)}/${n}`;
}

export const selectStep = (draft: PromptDraft, step: number): PromptDraft => ({
  ...draft,
  stepIndex: Math.max(0, step),
  highlightedOption: 0,
  keyboardNavigating: false,
});

export const stepBack = (draft: PromptDraft) => (draft.stepIndex > 0 ? selectStep(draft, draft.stepIndex - 1) : draft);

export function stepNext(prompt: IslandPromptItem, draft: PromptDraft): PromptDraft {
  return draft.stepIndex < prompt.questions.length ? selectStep(draft, draft.stepIndex + 1) : draft;
}

// The keyboard's Enter outside the text area: on a question step an unanswered question with
// options takes the highlighted option (single-select then moves on), else it moves on.
export function enterOnStep(prompt: IslandPromptItem, draft: PromptDraft): PromptDraft {
  const question = currentQuestion(prompt, draft);
  if (!question) return draft;
  if (question.options.length > 0 && !isAnswered(answerOf(draft, question.id))) {
    const option = question.options[Math.min(draft.highlightedOption, question.options.length - 1)];
    const toggled = withToggledOption(draft, question, option.label);
    return question.multiSelect ? toggled : stepNext(prompt, toggled);
  }
  return stepNext(prompt, draft);
}

export function moveHighlight(question: PromptQuestion, draft: PromptDraft, by: number): PromptDraft {
  const count = question.options.length;
  if (count === 0) return draft;
  return { ...draft, highlightedOption: (((draft.highlightedOption + by) % count) + count) % count, keyboardNavigating: true };
}

export type FinishedLine = { bullet: boolean; text: string };

export function finishedLines(prompt: IslandPromptItem): FinishedLine[] {
  const source = prompt.summary.trim() !== "" ? prompt.summary.trim() : prompt.preview;
  return source
    .replace(/\r/g, "")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "")
    .map((line) => (line.startsWith("- ") || line.startsWith("• ") ? { bullet: true, text: line.slice(2) } : { bullet: false, text: line }));
}

export function promptPlaceholder(prompt: IslandPromptItem, draft: PromptDraft): string {
  if (draft.replyMode === "askZanvel" && isAgentPrompt(prompt)) return "Ask Zanvel about this…";
  if (isNoteStep(prompt, draft)) return "Add an optional note…";
  if (isQuestionPrompt(prompt)) return "Or type a custom answer…";
  return `Reply to ${prompt.agent}…`;
}

// The active prompt's index: the active id's position, else the selected index kept in the list.
export function activeIndex(prompts: IslandPromptItem[], activeId: string | null, selected: number): number {
  const found = activeId === null ? -1 : prompts.findIndex((p) => p.id === activeId);
  if (found >= 0) return found;
  return Math.max(0, Math.min(selected, prompts.length - 1));
}
