// The page's own step rules: what each action does to the page's copy at once, before the core's
// answer replaces it. Pure; every rule returns a new state and keeps the fields it does not name.
import {
  PERMISSION_STEPS,
  PRE_SIGN_IN_STEPS,
  TUTORIAL_STEPS,
  MIC_HISTORY_LENGTH,
  defaultOnboardingState,
  isPreSignInStep,
  isTutorialStep,
  tutorialIndex,
  visibleTutorialSteps,
  type ModelPath,
  type OnboardingState,
  type OnboardingStep,
  type TutorialStep,
} from "./onboardingState";

export type OnboardingAction =
  | { type: "advancePreSignIn" }
  | { type: "backPreSignIn" }
  | { type: "jump"; step: OnboardingStep }
  | { type: "setDock"; inDock: boolean }
  | { type: "pickDiscovery"; channel: string | null; detail: string }
  | { type: "pickAppLanguage"; code: string }
  | { type: "pickVoiceLanguage"; code: string }
  | { type: "pickAppearance"; avatar: string | null; color: string | null }
  | { type: "pickVoice"; voiceId: string }
  | { type: "toggleSkill"; skillId: string }
  | { type: "optOutSubagents" }
  | { type: "chooseModelPath"; path: ModelPath }
  | { type: "advancePermission"; simulateGrant: boolean }
  | { type: "startTour" }
  | { type: "advanceTutorial" }
  | { type: "backTutorial" }
  | { type: "enterTutorial"; step: TutorialStep }
  | { type: "openSkipWinBack" }
  | { type: "dismissSkipWinBack" }
  | { type: "confirmSkipTour" }
  | { type: "skipOnboarding" }
  | { type: "replay" }
  | { type: "submitInterview"; answer: string }
  | { type: "finishInterview" }
  | { type: "skipInterview" }
  | { type: "triggerTextMode" }
  | { type: "noteGesture"; gestureId: string }
  | { type: "noteMicLevel"; level: number }
  | { type: "setSpeakerVolume"; percent: number; confirmed: boolean }
  | { type: "awaitVoiceHello"; typed: string | null }
  | { type: "completeFinale" }
  | { type: "dismissOutOfTurn" }
  | { type: "close" };

export const OUT_OF_TURN_NOTICE = "sorry, let me finish the tour first. you can send this right after!";
export const CANNOT_ANSWER_YET = "I can't answer yet. Sign in or turn on local models first.";

// The gesture each tour step waits for; steps not listed wait for none.
export const EXPECTED_GESTURES: Partial<Record<TutorialStep, string>> = {
  drawDemo: "draw",
  drawHologram: "draw",
  drawToAsk: "circle",
  zanvelDrive: "drive",
  emailDraft: "tap",
  dictation: "dictate",
  editText: "twice",
};

function withCompleted(state: OnboardingState, step: string): OnboardingState {
  if (state.completedTutorialSteps.includes(step)) return state;
  return { ...state, completedTutorialSteps: [...state.completedTutorialSteps, step] };
}

function atPreSignIn(state: OnboardingState, step: string): OnboardingState {
  return { ...state, stage: { kind: "preSignIn", step }, hatchCompleted: state.hatchCompleted || step === "hatched" };
}

function atTutorial(state: OnboardingState, step: TutorialStep): OnboardingState {
  return {
    ...state,
    stage: { kind: "tutorial", step },
    furthestTutorialStepIndex: Math.max(state.furthestTutorialStepIndex, tutorialIndex(step)),
  };
}

function preSignInIndex(state: OnboardingState): number {
  if (state.stage.kind !== "preSignIn") return -1;
  return (PRE_SIGN_IN_STEPS as readonly string[]).indexOf(state.stage.step);
}

function advancePreSignIn(state: OnboardingState): OnboardingState {
  const index = preSignInIndex(state);
  if (state.stage.kind !== "preSignIn" || index < 0) return state;
  const left = state.stage.step === "subagents" ? { ...state, zanvelChatOptedOut: false } : state;
  const next = PRE_SIGN_IN_STEPS[index + 1];
  if (next) return atPreSignIn(left, next);
  return { ...left, isSignedIn: true, waitingForModel: null, notchCardPhase: "permissionIntro", stage: { kind: "notchPermissions" } };
}

function backPreSignIn(state: OnboardingState): OnboardingState {
  const index = preSignInIndex(state);
  if (index <= 0) return state;
  return { ...state, stage: { kind: "preSignIn", step: PRE_SIGN_IN_STEPS[index - 1] } };
}

export function jumpTo(state: OnboardingState, step: string): OnboardingState {
  const cleared = { ...state, showSkipWinBack: false, showPermissionGuide: false, outOfTurnNotice: null };
  if (step === "notchPermissions") {
    return {
      ...cleared,
      isSignedIn: true,
      notchCardPhase: "permissionActive",
      grantedPermissions: ["microphone"],
      activePermissionStep: "screenRecording",
      showPermissionGuide: true,
      stage: { kind: "notchPermissions" },
    };
  }
  if (step === "tourInvite") return { ...cleared, stage: { kind: "tourInvite" } };
  if (step === "completed") return { ...cleared, stage: { kind: "completed" } };
  if (step === "skipWinBack") return { ...cleared, stage: { kind: "tutorial", step: "voiceHello" }, showSkipWinBack: true };
  if (isPreSignInStep(step)) return atPreSignIn(cleared, step);
  if (isTutorialStep(step)) return atTutorial(cleared, step);
  return cleared;
}

// "signedOut" moves as the core moves it (to the intro face, signed in), so that the core's
// answer does not take the panel back from the tour invitation.
function advancePermission(state: OnboardingState, simulateGrant: boolean): OnboardingState {
  if (state.notchCardPhase === "signedOut") return { ...state, isSignedIn: true, notchCardPhase: "permissionIntro" };
  if (state.notchCardPhase === "permissionIntro") {
    return { ...state, notchCardPhase: "permissionActive", activePermissionStep: "microphone", showPermissionGuide: true };
  }
  if (state.notchCardPhase !== "permissionActive") return { ...state, showPermissionGuide: false, stage: { kind: "tourInvite" } };
  const active = state.activePermissionStep;
  const granted =
    simulateGrant && !state.grantedPermissions.includes(active) ? [...state.grantedPermissions, active] : state.grantedPermissions;
  const next = { ...state, grantedPermissions: granted };
  const index = (PERMISSION_STEPS as readonly string[]).indexOf(active);
  if (index >= 0 && index < PERMISSION_STEPS.length - 1) {
    return { ...next, activePermissionStep: PERMISSION_STEPS[index + 1], showPermissionGuide: true };
  }
  return { ...next, showPermissionGuide: false, notchCardPhase: "ready", stage: { kind: "tourInvite" } };
}

// The visible step after (or before) the current one, counted from its place in the full list so
// that a step outside the visible list (zanvelDrive reached by a jump) still has neighbours.
function neighbourStep(state: OnboardingState, direction: 1 | -1): TutorialStep | "end" | null {
  if (state.stage.kind !== "tutorial") return null;
  const current = tutorialIndex(state.stage.step);
  if (current < 0) return null;
  const visible = visibleTutorialSteps(state.canDrive);
  if (direction === 1) return visible.find((step) => tutorialIndex(step) > current) ?? "end";
  return [...visible].reverse().find((step) => tutorialIndex(step) < current) ?? null;
}

function advanceTutorial(state: OnboardingState): OnboardingState {
  const next = neighbourStep(state, 1);
  if (next === null) return state;
  if (next === "end") return { ...state, stage: { kind: "completed" } };
  return atTutorial(state, next);
}

function backTutorial(state: OnboardingState): OnboardingState {
  const previous = neighbourStep(state, -1);
  if (previous === null || previous === "end") return state;
  return { ...state, stage: { kind: "tutorial", step: previous } };
}

function submitInterview(state: OnboardingState, answer: string): OnboardingState {
  const text = answer.trim();
  if (!text || state.interviewDone) return state;
  const line = { id: `line-${state.interviewTranscript.length + 1}`, fromZanvel: false, text };
  return { ...state, interviewTranscript: [...state.interviewTranscript, line] };
}

function noteGesture(state: OnboardingState, gestureId: string): OnboardingState {
  if (state.stage.kind !== "tutorial") return state;
  const step = state.stage.step;
  const expected = EXPECTED_GESTURES[step as TutorialStep];
  if (expected !== undefined && expected === gestureId) return withCompleted({ ...state, outOfTurnNotice: null }, step);
  return { ...state, outOfTurnNotice: OUT_OF_TURN_NOTICE };
}

function noteMicLevel(state: OnboardingState, level: number): OnboardingState {
  const kept = state.micLevelsHistory.slice(-(MIC_HISTORY_LENGTH - 1));
  return { ...state, micLevel: level, micLevelsHistory: [...kept, level] };
}

function setSpeakerVolume(state: OnboardingState, percent: number, confirmed: boolean): OnboardingState {
  const clamped = Math.min(100, Math.max(0, percent));
  const heard = confirmed && clamped > 0;
  const next = { ...state, speakerVolumePercent: clamped, speakerConfirmed: heard };
  return heard ? withCompleted(next, "speakerCheck") : next;
}

// The hello is done only once the model answered it (the shell's state brings the answer).
function awaitVoiceHello(state: OnboardingState): OnboardingState {
  if (!state.canTalk) return { ...state, tourFailure: { step: "voiceHello", text: CANNOT_ANSWER_YET } };
  const tourFailure = state.tourFailure?.step === "voiceHello" ? null : state.tourFailure;
  return { ...state, voiceHelloState: "thinking", tourFailure };
}

function toggleSkill(state: OnboardingState, skillId: string): OnboardingState {
  if (state.unavailableSkillIds.includes(skillId)) return state;
  const selected = state.selectedSkillIds.includes(skillId)
    ? state.selectedSkillIds.filter((id) => id !== skillId)
    : [...state.selectedSkillIds, skillId];
  return { ...state, selectedSkillIds: selected };
}

export function applyPageRule(state: OnboardingState, action: OnboardingAction): OnboardingState {
  switch (action.type) {
    case "advancePreSignIn":
      return advancePreSignIn(state);
    case "backPreSignIn":
      return backPreSignIn(state);
    case "jump":
      return jumpTo(state, action.step);
    case "setDock":
      return advancePreSignIn({ ...state, addedToDock: action.inDock, dockFailure: null });
    case "pickDiscovery":
      return { ...state, pickedDiscoveryChannel: action.channel ?? null, otherDiscoveryDetail: action.detail };
    case "pickAppLanguage":
      return { ...state, pickedAppLanguageCode: action.code };
    case "pickVoiceLanguage":
      return { ...state, pickedVoiceLanguageCode: action.code };
    case "pickAppearance":
      return {
        ...state,
        pickedEyeAvatar: action.avatar ?? state.pickedEyeAvatar,
        pickedEyeColor: action.color ?? state.pickedEyeColor,
      };
    case "pickVoice":
      return { ...state, pickedVoiceId: action.voiceId };
    case "toggleSkill":
      return toggleSkill(state, action.skillId);
    case "optOutSubagents": {
      const index = preSignInIndex(state);
      if (state.stage.kind !== "preSignIn") return state;
      const opted = { ...state, zanvelChatOptedOut: true };
      const next = index >= 0 ? PRE_SIGN_IN_STEPS[index + 1] : undefined;
      return next ? { ...opted, stage: { kind: "preSignIn", step: next } } : opted;
    }
    case "chooseModelPath":
      return { ...state, waitingForModel: action.path, signInError: null };
    case "advancePermission":
      return advancePermission(state, action.simulateGrant);
    case "startTour":
      return { ...state, skippedTour: false, showSkipWinBack: false, stage: { kind: "tutorial", step: "micCheck" } };
    case "advanceTutorial":
      return advanceTutorial(state);
    case "backTutorial":
      return backTutorial(state);
    case "enterTutorial":
      return isTutorialStep(action.step) ? atTutorial(state, action.step) : state;
    case "openSkipWinBack":
      return { ...state, showSkipWinBack: true };
    case "dismissSkipWinBack":
      return { ...state, showSkipWinBack: false };
    case "confirmSkipTour":
      return { ...state, showSkipWinBack: false, skippedTour: true, stage: { kind: "completed" } };
    case "skipOnboarding":
    case "close":
      return { ...state, stage: { kind: "completed" } };
    case "replay":
      return defaultOnboardingState();
    case "submitInterview":
      return submitInterview(state, action.answer);
    case "finishInterview":
      return withCompleted({ ...state, interviewDone: true }, "zanvelInterview");
    case "skipInterview":
      return { ...withCompleted({ ...state, interviewDone: true }, "zanvelInterview"), stage: { kind: "tutorial", step: "drawDemo" } };
    case "triggerTextMode":
      return state.stage.kind === "tutorial" && state.stage.step === "textMode" ? withCompleted(state, "textMode") : state;
    case "noteGesture":
      return noteGesture(state, action.gestureId);
    case "noteMicLevel":
      return noteMicLevel(state, action.level);
    case "setSpeakerVolume":
      return setSpeakerVolume(state, action.percent, action.confirmed);
    case "awaitVoiceHello":
      return awaitVoiceHello(state);
    case "completeFinale":
      return withCompleted({ ...state, finaleDrawingShown: true }, "finale");
    case "dismissOutOfTurn":
      return { ...state, outOfTurnNotice: null };
  }
}

export const TUTORIAL_STEP_COUNT = TUTORIAL_STEPS.length;

export type StartQuery = { clean: boolean; jumper: boolean; step: OnboardingStep | null };

// The query parameters read once at start.
export function readStartQuery(search: string): StartQuery {
  const params = new URLSearchParams(search);
  const clean = params.get("clean") === "1";
  const step = params.get("step");
  return {
    clean,
    jumper: params.get("jumper") === "1" && !clean,
    step: step !== null && isKnownStep(step) ? step : null,
  };
}

function isKnownStep(step: string): step is OnboardingStep {
  return isPreSignInStep(step) || isTutorialStep(step) || ["notchPermissions", "tourInvite", "skipWinBack", "completed"].includes(step);
}

export function applyStartQuery(state: OnboardingState, query: StartQuery): OnboardingState {
  let next = state;
  if (query.clean) next = { ...next, cleanCaptureMode: true };
  if (query.jumper) next = { ...next, showStepJumper: true };
  if (query.step) next = jumpTo(next, query.step);
  return next;
}
