// Keys anywhere in the island window while composing: Escape closes the picker or the area;
// arrows, Space and Enter step through the active prompt's questions.
import { useEffect, useRef } from "react";
import { currentQuestion, isFinalStep, isNoteStep } from "./prompts";
import type { AppState } from "./islandState";
import type { ComposeArea } from "./useCompose";

function inTextArea(): HTMLTextAreaElement | null {
  const active = document.activeElement;
  return active instanceof HTMLTextAreaElement ? active : null;
}

export function useComposeKeys(state: AppState, compose: ComposeArea) {
  const live = useRef({ state, compose });
  live.current = { state, compose };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.isComposing || event.keyCode === 229) return;
      const { state: s, compose: c } = live.current;
      if (event.key === "Escape") {
        if (s.projectPickerOpen && c.isComposing) c.closePicker();
        else if (c.isComposing && !c.forced) c.close(false);
        else return;
        return event.preventDefault();
      }
      if (!c.isComposing || !c.prompts.active || event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return;
      if (handlePromptKey(event.key, c)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

function handlePromptKey(key: string, compose: ComposeArea): boolean {
  const c = compose.prompts;
  const prompt = c.active;
  if (!prompt) return false;
  const question = currentQuestion(prompt, c.draft);
  const area = inTextArea();
  const emptyArea = !area || area.value === "";
  const hasOptions = question !== null && question.options.length > 0;
  const questionSteps = prompt.questions.length > 0 && (prompt.kind === "agentQuestion" || prompt.kind === "zanvelQuestion");
  switch (key) {
    case "ArrowDown":
    case "ArrowUp":
      if (!hasOptions) return false;
      c.moveHighlight(key === "ArrowDown" ? 1 : -1);
      return true;
    case "ArrowLeft":
      if (!emptyArea || !questionSteps || c.draft.stepIndex === 0) return false;
      c.back();
      return true;
    case "ArrowRight":
      if (!emptyArea || !questionSteps || isNoteStep(prompt, c.draft)) return false;
      c.next();
      return true;
    case " ":
      if (area || !hasOptions || !question) return false;
      c.toggleOption(question, question.options[Math.min(c.draft.highlightedOption, question.options.length - 1)].label, c.draft.highlightedOption);
      return true;
    case "Enter":
      if (area) return false;
      if (isFinalStep(prompt, c.draft)) c.submit();
      else c.enterOnStep();
      return true;
    default:
      return false;
  }
}
