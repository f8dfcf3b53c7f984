import { describe, expect, it } from "vitest";
import { readPrompt, type IslandPromptItem } from "./islandState";
import {
  answerPayload, canSubmit, enterOnStep, finishedLines, freshDraft, reviewSummary, sourceLabel, stepBadge,
  stepNext, toggleLabel, withAnswerText, withToggledOption,
} from "./prompts";

const prompt = (fields: Record<string, unknown>): IslandPromptItem => readPrompt(fields, 0);
const single = { id: "s", question: "Which?", options: [{ label: "A" }, { label: "B" }] };
const multi = { ...single, id: "m", multiSelect: true };
const twoQuestions = prompt({ id: "p", kind: "agentQuestion", agent: "coder", questions: [single, { id: "t", question: "Why?" }] });

describe("toggleLabel", () => {
  it.each([
    [single, [], "A", ["A"]],
    [single, ["A"], "A", []],
    [single, ["A"], "B", ["B"]],
    [multi, ["A"], "B", ["A", "B"]],
    [multi, ["A", "B"], "A", ["B"]],
  ])("%#", (q, selected, label, expected) => {
    expect(toggleLabel(prompt({ kind: "agentQuestion", questions: [q] }).questions[0], selected, label)).toEqual(expected);
  });
});

describe("submitting", () => {
  it("cannot send a question prompt with every question skipped and a blank note", () => {
    expect(canSubmit(twoQuestions, { ...freshDraft("p"), noteDraft: "  " }, "typed")).toBe(false);
    expect(canSubmit(twoQuestions, { ...freshDraft("p"), replyMode: "askZanvel" }, "")).toBe(true);
    expect(canSubmit(twoQuestions, { ...freshDraft("p"), noteDraft: "note" }, "")).toBe(true);
  });

  it("sends only the answered questions, trimmed, and the trimmed note", () => {
    const draft = { ...withAnswerText(freshDraft("p"), "t", "  because  "), noteDraft: " n " };
    expect(answerPayload(twoQuestions, draft, "ignored")).toEqual({ itemID: "p", mode: "direct", answers: { t: { selected: [], text: "because" } }, text: "n" });
  });

  it("sends the composer text for a prompt without questions, direct for the assistant's own", () => {
    const finished = prompt({ id: "f", kind: "zanvelQuestion" });
    expect(canSubmit(finished, freshDraft("f"), " ")).toBe(false);
    expect(answerPayload(finished, { ...freshDraft("f"), replyMode: "askZanvel" }, " ok ")).toEqual({ itemID: "f", mode: "direct", answers: {}, text: "ok" });
  });
});

describe("steps", () => {
  it("Enter on an unanswered single-select question takes the highlighted option and moves on", () => {
    const draft = enterOnStep(twoQuestions, { ...freshDraft("p"), highlightedOption: 1 });
    expect(draft.answers.s.selected).toEqual(["B"]);
    expect(draft.stepIndex).toBe(1);
  });

  it("the last Next reaches the note step and stops there; the badge counts it", () => {
    const three = prompt({ kind: "zanvelQuestion", questions: [{}, {}, {}] });
    let draft = freshDraft("x");
    for (let i = 0; i < 5; i++) draft = stepNext(three, draft);
    expect(draft.stepIndex).toBe(3);
    expect(stepBadge(three, draft)).toBe("4/4");
  });

  it.each([
    [{ selected: [], text: " " }, "Skipped"],
    [{ selected: ["A", "B"], text: "" }, "A, B"],
    [{ selected: ["A"], text: " more " }, "A — more"],
    [{ selected: [], text: "own" }, "own"],
  ])("review summary %#", (answer, expected) => {
    expect(reviewSummary(answer)).toBe(expected);
  });

  it("toggling keeps other answers", () => {
    const draft = withToggledOption(withAnswerText(freshDraft("p"), "s", "x"), twoQuestions.questions[0], "A");
    expect(draft.answers.s).toEqual({ selected: ["A"], text: "x" });
  });
});

describe("card texts", () => {
  it.each([
    [{ kind: "zanvelQuestion", agent: "x" }, "Zanvel"],
    [{ agent: " coder ", sessionTitle: "Fix", cwd: "/home/me/app/" }, "coder · Fix · app"],
    [{ agent: "coder", cwd: "/" }, "coder"],
    [{ sessionTitle: "T", cwd: "C:\\src\\tool\\" }, "T · tool"],
  ])("source label %#", (fields, expected) => {
    expect(sourceLabel(prompt(fields))).toBe(expected);
  });

  it("splits the finished summary into trimmed lines with bullets", () => {
    expect(finishedLines(prompt({ summary: " - one\r\n\n• two \n three" }))).toEqual([
      { bullet: true, text: "one" }, { bullet: true, text: "two" }, { bullet: false, text: "three" },
    ]);
    expect(finishedLines(prompt({ summary: " ", preview: "seen" }))).toEqual([{ bullet: false, text: "seen" }]);
  });
});
