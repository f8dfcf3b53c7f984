// The values the onboarding panels compute from the state: the accent colour, the language
// filter, the shown voice, the skill counts, the meter bars, the tour dots and next button.
import { PERMISSION_STEPS, tutorialIndex, visibleTutorialSteps, type OnboardingState, type TutorialStep } from "./onboardingState";
import { EYE_COLORS, LANGUAGES, SKILLS, SKILL_CATEGORIES, VOICES, type Language, type Voice } from "./onboardingTables";

// The picked eye colour's hex value; an id outside the table gives no accent.
export function accentOf(colorId: string): string | null {
  return EYE_COLORS.find((color) => color.id === colorId)?.hex ?? null;
}

// The accent with a two-digit alpha suffix ("#38d9a9" + "77"); no accent gives none.
export function tint(accent: string | null, alpha: string): string | undefined {
  return accent ? accent + alpha : undefined;
}

export function colorName(colorId: string): string {
  return EYE_COLORS.find((color) => color.id === colorId)?.name ?? colorId;
}

export function filterLanguages(search: string): Language[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return LANGUAGES;
  return LANGUAGES.filter(
    (entry) =>
      entry.native.toLowerCase().includes(needle) || entry.english.toLowerCase().includes(needle) || entry.code.toLowerCase().includes(needle),
  );
}

export function languageNativeName(code: string): string {
  return LANGUAGES.find((entry) => entry.code === code)?.native ?? "English";
}

// The voice the voice step shows: the picked one, or the first when the id is not in the table.
export function shownVoice(voiceId: string): { voice: Voice; index: number } {
  const index = VOICES.findIndex((voice) => voice.id === voiceId);
  return index < 0 ? { voice: VOICES[0], index: 0 } : { voice: VOICES[index], index };
}

// The voice's name for a summary; the id itself when it is not in the table.
export function voiceNameOrId(voiceId: string): string {
  return VOICES.find((voice) => voice.id === voiceId)?.name ?? voiceId;
}

export type SkillCounts = {
  selected: number;
  shown: number;
  categories: { category: string; selected: number; shown: number }[];
};

// A mac-only skill that is unavailable is hidden; any other unavailable one is shown greyed.
export function displayedSkills(unavailable: string[]) {
  return SKILLS.filter((entry) => !(entry.macOnly && unavailable.includes(entry.id)));
}

export function skillCounts(state: Pick<OnboardingState, "selectedSkillIds" | "unavailableSkillIds">): SkillCounts {
  const unavailable = state.unavailableSkillIds;
  const shown = displayedSkills(unavailable);
  const isPicked = (id: string) => state.selectedSkillIds.includes(id) && !unavailable.includes(id);
  return {
    selected: state.selectedSkillIds.filter((id) => !unavailable.includes(id)).length,
    shown: shown.length,
    categories: SKILL_CATEGORIES.map((category) => {
      const rows = shown.filter((entry) => entry.category === category);
      return { category, selected: rows.filter((entry) => isPicked(entry.id)).length, shown: rows.length };
    }),
  };
}

// The failure's words for a tour step whose practice failed and is not done since.
export function tourFailureText(state: Pick<OnboardingState, "tourFailure" | "completedTutorialSteps">, step: string): string | null {
  const failure = state.tourFailure;
  if (failure === null || failure.step !== step || state.completedTutorialSteps.includes(step)) return null;
  return failure.text;
}

// The number of chosen skills that this machine can use: the count the skills step shows.
export function activeSkillCount(state: Pick<OnboardingState, "selectedSkillIds" | "unavailableSkillIds">): number {
  return skillCounts(state).selected;
}

export function skillsSummary(count: number): string {
  return count === 1 ? "1 skill" : `${count} skills`;
}

export const METER_LIT_ABOVE = 0.18;

export function meterBar(level: number): { height: number; lit: boolean } {
  return { height: 8 + 34 * Math.min(1, Math.max(0.08, level)), lit: level > METER_LIT_ABOVE };
}

// The active permission's place, counted from 1.
export function permissionNumber(step: string): number {
  return (PERMISSION_STEPS as readonly string[]).indexOf(step) + 1;
}

export function dotEnabled(state: OnboardingState, step: string): boolean {
  return tutorialIndex(step) <= state.furthestTutorialStepIndex || state.completedTutorialSteps.includes(step);
}

export function tourDots(state: OnboardingState): TutorialStep[] {
  return visibleTutorialSteps(state.canDrive);
}

export function nextButton(step: string, completed: string[]): { label: string; accent: boolean } {
  const done = completed.includes(step);
  if (step === "finale") return { label: "You're all set", accent: done };
  return { label: done ? "Continue →" : "Next →", accent: done };
}

export function voiceHelloText(field: string, firstName: string): string {
  return field.trim() || `My name is ${firstName}`;
}
