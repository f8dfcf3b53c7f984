import { describe, expect, it } from "vitest";
import { applyPageRule, applyStartQuery, CANNOT_ANSWER_YET, jumpTo, OUT_OF_TURN_NOTICE, readStartQuery, type OnboardingAction } from "./pageRules";
import { completionFlag, currentStepId, defaultOnboardingState, type OnboardingState } from "./onboardingState";

function run(state: OnboardingState, ...actions: OnboardingAction[]): OnboardingState {
  return actions.reduce(applyPageRule, state);
}

function at(step: string, fields: Partial<OnboardingState> = {}): OnboardingState {
  return { ...jumpTo(defaultOnboardingState(), step), ...fields };
}

const advance: OnboardingAction = { type: "advancePreSignIn" };
const next: OnboardingAction = { type: "advanceTutorial" };
const back: OnboardingAction = { type: "backTutorial" };

describe("pre-sign-in moves", () => {
  it("walks the eleven steps forward, becoming hatched on the way, and ends on the permission card", () => {
    const seen: string[] = [];
    let state = defaultOnboardingState();
    for (let i = 0; i < 10; i++) {
      state = applyPageRule(state, advance);
      seen.push(currentStepId(state));
    }
    expect(seen).toEqual([
      "whereZanvelLives", "zanvelGetsLost", "whereHeardAbout", "pickLanguage", "pickVoiceLanguage",
      "openZanvel", "hatched", "skillSelection", "subagents", "readyToStart",
    ]);
    expect(state.hatchCompleted).toBe(true);
    const after = applyPageRule({ ...state, waitingForModel: "local", notchCardPhase: "ready" }, advance);
    expect(after.stage).toEqual({ kind: "notchPermissions" });
    expect(after).toMatchObject({ isSignedIn: true, waitingForModel: null, notchCardPhase: "permissionIntro" });
  });

  it("does nothing outside the pre-sign-in stage and backs no further than the first step", () => {
    const tour = at("micCheck");
    expect(applyPageRule(tour, advance)).toEqual(tour);
    expect(applyPageRule(tour, { type: "backPreSignIn" })).toEqual(tour);
    expect(applyPageRule(defaultOnboardingState(), { type: "backPreSignIn" })).toEqual(defaultOnboardingState());
    expect(currentStepId(run(at("pickLanguage"), { type: "backPreSignIn" }))).toBe("whereHeardAbout");
  });

  it("clears the opt-out when leaving subagents forward and keeps it when opting out", () => {
    const opted = run(at("subagents"), { type: "optOutSubagents" });
    expect(opted).toMatchObject({ zanvelChatOptedOut: true, stage: { kind: "preSignIn", step: "readyToStart" } });
    const left = run(at("subagents", { zanvelChatOptedOut: true }), advance);
    expect(left.zanvelChatOptedOut).toBe(false);
    expect(run(at("micCheck"), { type: "optOutSubagents" }).zanvelChatOptedOut).toBe(false);
  });

  it("writes the dock choice and moves on", () => {
    const state = run(at("zanvelGetsLost"), { type: "setDock", inDock: true });
    expect(state).toMatchObject({ addedToDock: true, stage: { kind: "preSignIn", step: "whereHeardAbout" } });
  });
});

describe("picks", () => {
  it("replaces only the appearance fields that are not null", () => {
    const state = run(defaultOnboardingState(), { type: "pickAppearance", avatar: "pixel", color: null }, { type: "pickAppearance", avatar: null, color: "amber" });
    expect([state.pickedEyeAvatar, state.pickedEyeColor]).toEqual(["pixel", "amber"]);
  });

  it("toggles a skill to the end of the list and leaves unavailable ones alone", () => {
    const start = defaultOnboardingState();
    const twice = run(start, { type: "toggleSkill", skillId: "notion" }, { type: "toggleSkill", skillId: "notion" });
    expect(twice.selectedSkillIds).toEqual([...start.selectedSkillIds.filter((id) => id !== "notion"), "notion"]);
    const blocked = { ...start, unavailableSkillIds: ["notion"] };
    expect(run(blocked, { type: "toggleSkill", skillId: "notion" })).toEqual(blocked);
  });

  it("sets the waiting model path and clears a sign-in error", () => {
    const state = run(at("readyToStart", { signInError: "denied" }), { type: "chooseModelPath", path: "ownKey" });
    expect(state).toMatchObject({ waitingForModel: "ownKey", signInError: null, stage: { kind: "preSignIn", step: "readyToStart" } });
  });
});

describe("jump", () => {
  it.each([
    ["notchPermissions", { stage: { kind: "notchPermissions" }, isSignedIn: true, notchCardPhase: "permissionActive", grantedPermissions: ["microphone"], activePermissionStep: "screenRecording", showPermissionGuide: true }],
    ["skipWinBack", { stage: { kind: "tutorial", step: "voiceHello" }, showSkipWinBack: true, showPermissionGuide: false }],
    ["hatched", { stage: { kind: "preSignIn", step: "hatched" }, hatchCompleted: true }],
    ["completed", { stage: { kind: "completed" }, showSkipWinBack: false }],
    ["zanvelDrive", { stage: { kind: "tutorial", step: "zanvelDrive" }, furthestTutorialStepIndex: 7 }],
  ])("to %s", (step, expected) => {
    const busy = { ...defaultOnboardingState(), showSkipWinBack: true, showPermissionGuide: true, outOfTurnNotice: "x" };
    const state = applyPageRule(busy, { type: "jump", step: step as never });
    expect(state).toMatchObject({ outOfTurnNotice: null, ...expected });
  });

  it("keeps the furthest tutorial index when jumping back", () => {
    expect(run(at("finale"), { type: "jump", step: "micCheck" }).furthestTutorialStepIndex).toBe(12);
  });
});

describe("permission card", () => {
  it("three presses from the microphone step grant all three and end on the tour invitation", () => {
    const intro = at("readyToStart");
    const card = run(intro, advance);
    const active = run(card, { type: "advancePermission", simulateGrant: true });
    expect(active).toMatchObject({ notchCardPhase: "permissionActive", activePermissionStep: "microphone", showPermissionGuide: true, grantedPermissions: [] });
    const done = run(active, ...Array.from({ length: 3 }, () => ({ type: "advancePermission", simulateGrant: true }) as OnboardingAction));
    expect(done).toMatchObject({ stage: { kind: "tourInvite" }, notchCardPhase: "ready", showPermissionGuide: false });
    expect(done.grantedPermissions).toEqual(["microphone", "screenRecording", "accessibility"]);
  });

  it("moves on without granting when the grant is not simulated, and grants each step once", () => {
    const active = { ...at("notchPermissions"), activePermissionStep: "microphone", grantedPermissions: ["microphone"] };
    const moved = run(active, { type: "advancePermission", simulateGrant: true });
    expect(moved.grantedPermissions).toEqual(["microphone"]);
    expect(run(active, { type: "advancePermission", simulateGrant: false }).activePermissionStep).toBe("screenRecording");
  });

  it("leaves for the tour invitation from the ready face, and from signed out goes to the intro face", () => {
    const ready = run({ ...at("notchPermissions"), notchCardPhase: "ready" }, { type: "advancePermission", simulateGrant: true });
    expect(ready).toMatchObject({ stage: { kind: "tourInvite" }, showPermissionGuide: false });
    const signedOut = run({ ...at("notchPermissions"), notchCardPhase: "signedOut", isSignedIn: false }, { type: "advancePermission", simulateGrant: true });
    expect(signedOut).toMatchObject({ stage: { kind: "notchPermissions" }, notchCardPhase: "permissionIntro", isSignedIn: true });
  });
});

describe("tour moves", () => {
  it("without driving skips zanvelDrive both ways and ends in completed after the finale", () => {
    expect(currentStepId(run(at("drawToAsk"), next))).toBe("textMode");
    expect(currentStepId(run(at("textMode"), back))).toBe("drawToAsk");
    expect(run(at("finale"), next).stage).toEqual({ kind: "completed" });
  });

  it("with driving shows zanvelDrive and raises the furthest index", () => {
    const state = run(at("drawToAsk", { canDrive: true }), next);
    expect(state).toMatchObject({ stage: { kind: "tutorial", step: "zanvelDrive" }, furthestTutorialStepIndex: 7 });
  });

  it("moves from a jumped-to zanvelDrive to its visible neighbours", () => {
    const drive = at("zanvelDrive");
    expect(currentStepId(run(drive, next))).toBe("textMode");
    expect(currentStepId(run(drive, back))).toBe("drawToAsk");
  });

  it("backs no further than micCheck and does nothing outside the tour", () => {
    expect(run(at("micCheck"), back)).toEqual(at("micCheck"));
    expect(run(defaultOnboardingState(), next)).toEqual(defaultOnboardingState());
  });

  it("starts the tour afresh and skips it through the win-back card", () => {
    const started = run(at("tourInvite", { skippedTour: true }), { type: "startTour" });
    expect(started).toMatchObject({ stage: { kind: "tutorial", step: "micCheck" }, skippedTour: false });
    const opened = run(started, { type: "openSkipWinBack" });
    expect(currentStepId(opened)).toBe("skipWinBack");
    expect(currentStepId(run(opened, { type: "dismissSkipWinBack" }))).toBe("micCheck");
    expect(run(opened, { type: "confirmSkipTour" })).toMatchObject({ stage: { kind: "completed" }, skippedTour: true, showSkipWinBack: false });
  });
});

describe("lessons", () => {
  it("keeps eighteen microphone levels, the newest last", () => {
    const state = run(at("micCheck"), { type: "noteMicLevel", level: 0.72 });
    expect(state.micLevelsHistory).toHaveLength(18);
    expect(state.micLevelsHistory.at(-1)).toBe(0.72);
    expect(state.micLevel).toBe(0.72);
  });

  it.each([
    [150, true, 100, true, ["speakerCheck"]],
    [0, true, 0, false, []],
    [40, false, 40, false, []],
  ])("setSpeakerVolume %d confirmed %s", (percent, confirmed, stored, heard, completed) => {
    const state = run(at("speakerCheck"), { type: "setSpeakerVolume", percent, confirmed });
    expect(state).toMatchObject({ speakerVolumePercent: stored, speakerConfirmed: heard, completedTutorialSteps: completed });
  });

  it("appends interview answers trimmed and numbered, drops blanks and answers after the end", () => {
    const state = run(at("zanvelInterview"), { type: "submitInterview", answer: "   " }, { type: "submitInterview", answer: "  hi  " });
    expect(state.interviewTranscript).toEqual([{ id: "line-1", fromZanvel: false, text: "hi" }]);
    const done = { ...state, interviewDone: true };
    expect(run(done, { type: "submitInterview", answer: "more" })).toEqual(done);
  });

  it("skipping the interview completes it once and goes to drawDemo", () => {
    const state = run(at("zanvelInterview", { completedTutorialSteps: ["zanvelInterview"] }), { type: "skipInterview" });
    expect(state).toMatchObject({ interviewDone: true, stage: { kind: "tutorial", step: "drawDemo" }, completedTutorialSteps: ["zanvelInterview"] });
  });

  it("leaves the first words undone until the model answers, and says why none can", () => {
    const failed = { tourFailure: { step: "voiceHello", text: CANNOT_ANSWER_YET } };
    const asked = run(at("voiceHello", { canTalk: true, ...failed }), { type: "awaitVoiceHello", typed: "x" });
    expect(asked).toMatchObject({ voiceHelloState: "thinking", voiceHelloReply: "", completedTutorialSteps: [], tourFailure: null });
    const state = run(at("voiceHello"), { type: "awaitVoiceHello", typed: null });
    expect(state).toMatchObject({ voiceHelloState: "waiting", voiceHelloReply: "", completedTutorialSteps: [], ...failed });
  });

  it("takes the expected gesture and answers any other with the notice", () => {
    const drawn = run(at("drawDemo", { outOfTurnNotice: "old" }), { type: "noteGesture", gestureId: "draw" });
    expect(drawn).toMatchObject({ outOfTurnNotice: null, completedTutorialSteps: ["drawDemo"] });
    expect(run(at("micCheck"), { type: "noteGesture", gestureId: "draw" }).outOfTurnNotice).toBe(OUT_OF_TURN_NOTICE);
    expect(run(at("editText"), { type: "noteGesture", gestureId: "tap" }).outOfTurnNotice).toBe(OUT_OF_TURN_NOTICE);
    expect(run(defaultOnboardingState(), { type: "noteGesture", gestureId: "draw" })).toEqual(defaultOnboardingState());
  });

  it("text mode completes only on its own step", () => {
    expect(run(at("textMode"), { type: "triggerTextMode" }).completedTutorialSteps).toEqual(["textMode"]);
    expect(run(at("drawDemo"), { type: "triggerTextMode" }).completedTutorialSteps).toEqual([]);
  });
});

describe("endings", () => {
  it("replay resets everything; skip and close end in completed", () => {
    const busy = run(at("finale"), { type: "completeFinale" });
    expect(run(busy, { type: "replay" })).toEqual(defaultOnboardingState());
    expect(run(at("pickLanguage"), { type: "skipOnboarding" }).stage).toEqual({ kind: "completed" });
    expect(run(at("micCheck"), { type: "close" }).stage).toEqual({ kind: "completed" });
  });
});

describe("completion flag", () => {
  it.each([
    ["finale shown", at("finale", { finaleDrawingShown: true }), true],
    ["finale listed", at("finale", { completedTutorialSteps: ["finale"] }), true],
    ["a done lesson", at("drawDemo", { completedTutorialSteps: ["drawDemo"] }), true],
    ["an open lesson", at("drawDemo", { completedTutorialSteps: ["micCheck"] }), false],
    ["the win-back card over a done lesson", at("voiceHello", { completedTutorialSteps: ["voiceHello"], showSkipWinBack: true }), false],
    ["outside the tour", at("completed", { completedTutorialSteps: ["finale"] }), false],
  ])("%s", (_name, state, expected) => {
    expect(completionFlag(state)).toBe(expected);
  });
});

describe("start query", () => {
  it.each([
    ["?view=onboarding&step=finale&jumper=1", { clean: false, jumper: true, step: "finale" }],
    ["?view=onboarding&step=finale&jumper=1&clean=1", { clean: true, jumper: false, step: "finale" }],
    ["?view=onboarding&step=Finale", { clean: false, jumper: false, step: null }],
    ["?view=onboarding&clean=true", { clean: false, jumper: false, step: null }],
  ])("%s", (search, expected) => {
    expect(readStartQuery(search)).toEqual(expected);
  });

  it("applies the switches and the jump to a state", () => {
    const state = applyStartQuery(defaultOnboardingState(), readStartQuery("?step=micCheck&clean=1"));
    expect(state).toMatchObject({ cleanCaptureMode: true, showStepJumper: false, stage: { kind: "tutorial", step: "micCheck" } });
  });
});
