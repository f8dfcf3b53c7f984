import { describe, expect, it } from "vitest";
import { accentOf, dotEnabled, filterLanguages, meterBar, nextButton, shownVoice, skillCounts, skillsSummary, tint, tourDots, voiceHelloText, voiceNameOrId } from "./panelValues";
import { defaultOnboardingState } from "./onboardingState";

describe("language filter", () => {
  it.each([
    ["sv", ["Svenska"]],
    ["bras", ["Português (Brasil)"]],
    ["  JA ", ["日本語"]],
    ["", null],
  ])("%j keeps %j", (search, natives) => {
    const kept = filterLanguages(search).map((entry) => entry.native);
    if (natives === null) expect(kept).toHaveLength(24);
    else expect(kept).toEqual(natives);
  });
});

describe("voices", () => {
  it("shows Aoede for an id outside the table, which the completion panel names as it is", () => {
    expect(shownVoice("Nobody")).toMatchObject({ index: 0, voice: { id: "Aoede" } });
    expect(shownVoice("Charon").index).toBe(4);
    expect(voiceNameOrId("Nobody")).toBe("Nobody");
  });
});

describe("skill counts", () => {
  it("hides unavailable mac-only skills and counts only available selections", () => {
    const counts = skillCounts({ ...defaultOnboardingState(), unavailableSkillIds: ["apple-notes", "apple-reminders", "imessage"] });
    expect([counts.selected, counts.shown]).toEqual([8, 22]);
    expect(counts.categories.find((entry) => entry.category === "Communication")).toEqual({ category: "Communication", selected: 0, shown: 2 });
  });

  it("keeps an unavailable skill that is not mac-only among the shown ones", () => {
    const counts = skillCounts({ ...defaultOnboardingState(), unavailableSkillIds: ["notion"] });
    expect([counts.selected, counts.shown]).toEqual([10, 25]);
  });

  it.each([
    [1, "1 skill"],
    [0, "0 skills"],
    [11, "11 skills"],
  ])("summary of %d reads %s", (count, text) => {
    expect(skillsSummary(count)).toBe(text);
  });
});

describe("meter bars", () => {
  it.each([
    [0, 10.72, false],
    [0.18, 14.12, false],
    [0.19, 14.46, true],
    [0.72, 32.48, true],
    [3, 42, true],
  ])("level %d is %d px high, lit %s", (level, height, lit) => {
    const bar = meterBar(level);
    expect(bar.height).toBeCloseTo(height, 6);
    expect(bar.lit).toBe(lit);
  });
});

describe("tour frame", () => {
  it("has twelve dots without driving, thirteen with it", () => {
    expect(tourDots(defaultOnboardingState())).toHaveLength(12);
    expect(tourDots({ ...defaultOnboardingState(), canDrive: true })).toHaveLength(13);
  });

  it("enables a dot up to the furthest step, and any completed one beyond it", () => {
    const state = { ...defaultOnboardingState(), completedTutorialSteps: ["editText"] };
    expect(["micCheck", "speakerCheck", "editText"].map((step) => dotEnabled(state, step))).toEqual([true, false, true]);
  });

  it.each([
    ["finale", [], "You're all set", false],
    ["finale", ["finale"], "You're all set", true],
    ["drawDemo", ["drawDemo"], "Continue →", true],
    ["drawDemo", [], "Next →", false],
  ])("next button on %s with %j", (step, completed, label, accent) => {
    expect(nextButton(step, completed)).toEqual({ label, accent });
  });
});

describe("small values", () => {
  it("writes the accent with an alpha suffix and gives none for an unknown colour", () => {
    expect(tint(accentOf("mint"), "77")).toBe("#38d9a977");
    expect(accentOf("teal")).toBeNull();
    expect(tint(accentOf("teal"), "77")).toBeUndefined();
  });

  it("falls back to the name line for an empty first-words field", () => {
    expect(voiceHelloText("   ", "friend")).toBe("My name is friend");
    expect(voiceHelloText(" hi there ", "friend")).toBe("hi there");
  });
});
