// The onboarding view state as the core sends it whole, its step lists, and the values the
// page derives from it (current step id, completion flag). Pure; no browser needed.

export const PRE_SIGN_IN_STEPS = [
  "whatIsZanvel",
  "whereZanvelLives",
  "zanvelGetsLost",
  "whereHeardAbout",
  "pickLanguage",
  "pickVoiceLanguage",
  "openZanvel",
  "hatched",
  "skillSelection",
  "subagents",
  "readyToStart",
] as const;

export const TUTORIAL_STEPS = [
  "micCheck",
  "speakerCheck",
  "voiceHello",
  "zanvelInterview",
  "drawDemo",
  "drawHologram",
  "drawToAsk",
  "zanvelDrive",
  "textMode",
  "emailDraft",
  "dictation",
  "editText",
  "finale",
] as const;

export const PERMISSION_STEPS = ["microphone", "screenRecording", "accessibility"] as const;

export const ALL_STEPS = [
  ...PRE_SIGN_IN_STEPS,
  "notchPermissions",
  "tourInvite",
  ...TUTORIAL_STEPS,
  "skipWinBack",
  "completed",
] as const;

export type PreSignInStep = (typeof PRE_SIGN_IN_STEPS)[number];
export type TutorialStep = (typeof TUTORIAL_STEPS)[number];
export type PermissionStep = (typeof PERMISSION_STEPS)[number];
export type OnboardingStep = (typeof ALL_STEPS)[number];
export type ModelPath = "signIn" | "local" | "ownKey";

export type Stage =
  | { kind: "preSignIn"; step: string }
  | { kind: "tutorial"; step: string }
  | { kind: "notchPermissions" }
  | { kind: "tourInvite" }
  | { kind: "completed" };

export type InterviewLine = { id: string; fromZanvel: boolean; text: string };

// Why the practice of a tour step did not take place, in the failure's own words.
export type TourFailure = { step: string; text: string };

export type OnboardingState = {
  stage: Stage;
  addedToDock: boolean;
  dockFailure: string | null;
  pickedDiscoveryChannel: string | null;
  otherDiscoveryDetail: string;
  pickedAppLanguageCode: string;
  pickedVoiceLanguageCode: string;
  pickedEyeAvatar: string;
  pickedEyeColor: string;
  hatchCompleted: boolean;
  pickedVoiceId: string;
  selectedSkillIds: string[];
  unavailableSkillIds: string[];
  zanvelChatInstalled: boolean;
  zanvelChatOptedOut: boolean;
  vekInstalled: boolean;
  chatAppInstallable: boolean;
  subagentsInstalling: boolean;
  subagentsStatus: string;
  isSignedIn: boolean;
  signedInFirstName: string;
  signInError: string | null;
  signInUnavailable: string | null;
  waitingForModel: string | null;
  notchCardPhase: string;
  activePermissionStep: string;
  grantedPermissions: string[];
  showPermissionGuide: boolean;
  guideDragCompleted: boolean;
  tourMusicMuted: boolean;
  completedTutorialSteps: string[];
  furthestTutorialStepIndex: number;
  showSkipWinBack: boolean;
  skippedTour: boolean;
  outOfTurnNotice: string | null;
  tourFailure: TourFailure | null;
  micLevel: number;
  micLevelsHistory: number[];
  micConfirmed: boolean;
  selectedMicName: string;
  availableMicNames: string[];
  microphoneMissing: boolean;
  speakerVolumePercent: number;
  speakerConfirmed: boolean;
  voiceHelloState: string;
  voiceHelloUseTyping: boolean;
  voiceHelloReply: string;
  interviewTranscript: InterviewLine[];
  interviewUseTyping: boolean;
  interviewDone: boolean;
  emailDraftText: string;
  dictationText: string;
  editText: string;
  finaleDrawingShown: boolean;
  cleanCaptureMode: boolean;
  showStepJumper: boolean;
  canTalk: boolean;
  canDrive: boolean;
};

export const MIC_HISTORY_LENGTH = 18;
const MIC_HISTORY_FLOOR = 0.08;

// The skill catalogue's preselected ids, in catalogue order.
export const PRESELECTED_SKILL_IDS = [
  "google-workspace",
  "apple-notes",
  "apple-reminders",
  "notion",
  "ocr-and-documents",
  "claude-code",
  "linear",
  "github-pr-workflow",
  "excalidraw",
  "imessage",
  "spotify",
];

export function defaultOnboardingState(): OnboardingState {
  return {
    stage: { kind: "preSignIn", step: "whatIsZanvel" },
    addedToDock: false,
    dockFailure: null,
    pickedDiscoveryChannel: null,
    otherDiscoveryDetail: "",
    pickedAppLanguageCode: "en",
    pickedVoiceLanguageCode: "auto",
    pickedEyeAvatar: "classic",
    pickedEyeColor: "mint",
    hatchCompleted: false,
    pickedVoiceId: "Aoede",
    selectedSkillIds: [...PRESELECTED_SKILL_IDS],
    unavailableSkillIds: [],
    zanvelChatInstalled: false,
    zanvelChatOptedOut: false,
    vekInstalled: false,
    chatAppInstallable: true,
    subagentsInstalling: false,
    subagentsStatus: "",
    isSignedIn: false,
    signedInFirstName: "friend",
    signInError: null,
    signInUnavailable: null,
    waitingForModel: null,
    notchCardPhase: "permissionIntro",
    activePermissionStep: "microphone",
    grantedPermissions: [],
    showPermissionGuide: false,
    guideDragCompleted: false,
    tourMusicMuted: false,
    completedTutorialSteps: [],
    furthestTutorialStepIndex: 0,
    showSkipWinBack: false,
    skippedTour: false,
    outOfTurnNotice: null,
    tourFailure: null,
    micLevel: 0,
    micLevelsHistory: Array.from({ length: MIC_HISTORY_LENGTH }, () => MIC_HISTORY_FLOOR),
    micConfirmed: false,
    selectedMicName: "System Default",
    availableMicNames: ["System Default"],
    microphoneMissing: false,
    speakerVolumePercent: 0,
    speakerConfirmed: false,
    voiceHelloState: "waiting",
    voiceHelloUseTyping: false,
    voiceHelloReply: "",
    interviewTranscript: [],
    interviewUseTyping: true,
    interviewDone: false,
    emailDraftText: "",
    dictationText: "",
    editText: "hey can u send me the goat pics",
    finaleDrawingShown: false,
    cleanCaptureMode: false,
    showStepJumper: false,
    canTalk: false,
    canDrive: false,
  };
}

export function isStep(value: unknown): value is OnboardingStep {
  return typeof value === "string" && (ALL_STEPS as readonly string[]).includes(value);
}

export function isTutorialStep(value: unknown): value is TutorialStep {
  return typeof value === "string" && (TUTORIAL_STEPS as readonly string[]).includes(value);
}

export function isPreSignInStep(value: unknown): value is PreSignInStep {
  return typeof value === "string" && (PRE_SIGN_IN_STEPS as readonly string[]).includes(value);
}

// The tour as it is shown: without zanvelDrive unless driving is available.
export function visibleTutorialSteps(canDrive: boolean): TutorialStep[] {
  return TUTORIAL_STEPS.filter((step) => canDrive || step !== "zanvelDrive");
}

export function tutorialIndex(step: string): number {
  return (TUTORIAL_STEPS as readonly string[]).indexOf(step);
}

export function currentStepId(state: OnboardingState): string {
  if (state.showSkipWinBack) return "skipWinBack";
  const stage = state.stage;
  if (stage.kind === "preSignIn" || stage.kind === "tutorial") return stage.step;
  return stage.kind;
}

// Whether the current panel shows its finished look.
export function completionFlag(state: OnboardingState): boolean {
  if (state.showSkipWinBack || state.stage.kind !== "tutorial") return false;
  const step = state.stage.step;
  const done = state.completedTutorialSteps.includes(step);
  if (step === "finale") return state.finaleDrawingShown || done;
  return done;
}

export function tutorialStepOf(state: OnboardingState): string | null {
  return state.stage.kind === "tutorial" ? state.stage.step : null;
}

export function preSignInStepOf(state: OnboardingState): string | null {
  return state.stage.kind === "preSignIn" ? state.stage.step : null;
}
