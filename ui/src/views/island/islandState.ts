// The core's "app-state" record as the island page reads it, and its "island-command" messages.
// Every field is read leniently: a missing or mistyped field keeps the value held before.
import { defaultAppearanceValues, isRecord, mergeAppearanceValues, type AppearanceValues } from "../../common/appearance";
import type { FacePhase } from "../../common/face/faceModel";

export type IslandPhase = Exclude<FacePhase, "searching">;
export type ReplyKind = "casual" | "complex";
export type PromptKind = "agentQuestion" | "agentFinished" | "zanvelQuestion";

export type PromptOption = { label: string; description: string };
export type PromptQuestion = { id: string; header: string; question: string; options: PromptOption[]; multiSelect: boolean };

export type IslandPromptItem = {
  id: string;
  kind: PromptKind;
  agent: string;
  sessionID: string;
  sessionTitle: string;
  cwd: string;
  surface: string;
  preview: string;
  summary: string;
  createdAt: string;
  questions: PromptQuestion[];
};

export type RunningAgentJob = {
  id: string;
  name: string;
  agent: string;
  step: string;
  latestOutput: string;
  canSteer: boolean;
  stepIndex: number;
  totalSteps: number;
  progress: number | null;
  startedAt: string;
};

export type ChatLine = { id: string; fromUser: boolean; text: string };

export type ProjectEntry = {
  title: string;
  path: string;
  iconPath: string | null;
  emoji: string | null;
  letters: string | null;
  color: string | null;
};

export type AppState = AppearanceValues & {
  phase: IslandPhase;
  micLevel: number;
  outLevel: number;
  caption: string;
  actionText: string;
  errorText: string;
  micClosed: boolean;
  wakePhrase: string;
  nudge: string;
  prompts: IslandPromptItem[];
  localAgentPrompts: IslandPromptItem[];
  runningAgents: RunningAgentJob[];
  fullScreenVideo: boolean;
  chat: ChatLine[];
  dropChatKind: ReplyKind | null;
  projects: ProjectEntry[];
  dropProjectPath: string | null;
  projectPickerOpen: boolean;
  chatReplying: boolean;
  chatStreaming: boolean;
  canLeavePromptUnread: boolean;
  chatAction: string;
};

export const DEFAULT_APP_STATE: AppState = {
  ...defaultAppearanceValues,
  phase: "idle",
  micLevel: 0,
  outLevel: 0,
  caption: "",
  actionText: "",
  errorText: "",
  micClosed: false,
  wakePhrase: "Hey Zanvel",
  nudge: "",
  prompts: [],
  localAgentPrompts: [],
  runningAgents: [],
  fullScreenVideo: false,
  chat: [],
  dropChatKind: null,
  projects: [],
  dropProjectPath: null,
  projectPickerOpen: false,
  chatReplying: false,
  chatStreaming: false,
  canLeavePromptUnread: false,
  chatAction: "",
};

export const PHASES: readonly IslandPhase[] = ["idle", "connecting", "listening", "thinking", "speaking", "acting", "error"];
const PROMPT_KINDS: readonly PromptKind[] = ["agentQuestion", "agentFinished", "zanvelQuestion"];

type Fields = Record<string, unknown>;

export const clamp01 = (value: number) => Math.min(1, Math.max(0, value));
const isFinite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const text = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);
const flag = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);
const level = (value: unknown, fallback: number) => (isFinite(value) ? clamp01(value) : fallback);
const textOrNone = (value: unknown) => (typeof value === "string" ? value : null);

// The objects of a list, each read with its index; a non-list keeps the previous list.
function readList<T>(value: unknown, previous: T[], read: (item: Fields, index: number) => T | null): T[] {
  if (!Array.isArray(value)) return previous;
  const out: T[] = [];
  value.forEach((item, index) => {
    if (!isRecord(item)) return;
    const read_ = read(item, index);
    if (read_ !== null) out.push(read_);
  });
  return out;
}

function readOption(item: Fields): PromptOption | null {
  const label = text(item.label, "");
  return label === "" ? null : { label, description: text(item.description, "") };
}

function readQuestion(item: Fields, index: number): PromptQuestion {
  return {
    id: text(item.id, `q-${index}`),
    header: text(item.header, ""),
    question: text(item.question, ""),
    options: readList(item.options, [], readOption),
    multiSelect: flag(item.multiSelect, false),
  };
}

export function readPrompt(item: Fields, index: number): IslandPromptItem {
  const kind = PROMPT_KINDS.find((k) => k === item.kind) ?? "agentFinished";
  return {
    id: text(item.id, `prompt-${index}`),
    kind,
    agent: text(item.agent, ""),
    sessionID: text(item.sessionID, ""),
    sessionTitle: text(item.sessionTitle, ""),
    cwd: text(item.cwd, ""),
    surface: text(item.surface, ""),
    preview: text(item.preview, ""),
    summary: text(item.summary, ""),
    createdAt: text(item.createdAt, ""),
    questions: readList(item.questions, [], readQuestion),
  };
}

function readJob(item: Fields, index: number): RunningAgentJob {
  return {
    id: text(item.id, `job-${index}`),
    name: text(item.name, ""),
    agent: text(item.agent, ""),
    step: text(item.step, "Working…"),
    latestOutput: text(item.latestOutput, ""),
    canSteer: flag(item.canSteer, false),
    stepIndex: isFinite(item.stepIndex) ? item.stepIndex : 0,
    totalSteps: isFinite(item.totalSteps) ? item.totalSteps : 0,
    progress: isFinite(item.progress) ? clamp01(item.progress) : null,
    startedAt: text(item.startedAt, ""),
  };
}

function readChatLine(item: Fields, index: number): ChatLine {
  return { id: text(item.id, `chat-${index}`), fromUser: flag(item.fromUser, false), text: text(item.text, "") };
}

// The last segment of a path split on both separators, trailing ones removed.
export function lastPathSegment(path: string): string {
  const parts = path.replace(/[/\\]+$/, "").split(/[/\\]/);
  return parts[parts.length - 1] ?? "";
}

function readProject(item: Fields): ProjectEntry | null {
  const path = text(item.path, "");
  if (path === "") return null;
  return {
    title: typeof item.title === "string" ? item.title : lastPathSegment(path),
    path,
    iconPath: textOrNone(item.iconPath),
    emoji: textOrNone(item.emoji),
    letters: textOrNone(item.letters),
    color: textOrNone(item.color),
  };
}

function readKind(value: unknown, previous: ReplyKind | null): ReplyKind | null {
  if (value === null) return null;
  return value === "casual" || value === "complex" ? value : previous;
}

function readPathOrNone(value: unknown, previous: string | null): string | null {
  if (value === null) return null;
  return typeof value === "string" ? value : previous;
}

export function mergeAppState(previous: AppState, payload: unknown): AppState {
  if (!isRecord(payload)) return previous;
  const p = payload;
  return {
    ...mergeAppearanceValues(previous, p),
    phase: PHASES.find((phase) => phase === p.phase) ?? previous.phase,
    micLevel: level(p.micLevel, previous.micLevel),
    outLevel: level(p.outLevel, previous.outLevel),
    caption: text(p.caption, previous.caption),
    actionText: text(p.actionText, previous.actionText),
    errorText: text(p.errorText, previous.errorText),
    micClosed: flag(p.micClosed, previous.micClosed),
    wakePhrase: text(p.wakePhrase, previous.wakePhrase),
    nudge: text(p.nudge, previous.nudge),
    prompts: readList(p.prompts, previous.prompts, readPrompt),
    localAgentPrompts: readList(p.localAgentPrompts, previous.localAgentPrompts, readPrompt),
    runningAgents: readList(p.runningAgents, previous.runningAgents, readJob),
    fullScreenVideo: flag(p.fullScreenVideo, previous.fullScreenVideo),
    chat: readList(p.chat, previous.chat, readChatLine),
    dropChatKind: readKind(p.dropChatKind, previous.dropChatKind),
    projects: readList(p.projects, previous.projects, readProject),
    dropProjectPath: readPathOrNone(p.dropProjectPath, previous.dropProjectPath),
    projectPickerOpen: flag(p.projectPickerOpen, previous.projectPickerOpen),
    chatReplying: flag(p.chatReplying, previous.chatReplying),
    chatStreaming: flag(p.chatStreaming, previous.chatStreaming),
    canLeavePromptUnread: flag(p.canLeavePromptUnread, previous.canLeavePromptUnread),
    chatAction: text(p.chatAction, previous.chatAction),
  };
}

export type IslandCommand =
  | { type: "openCompose"; focus: boolean; forPrompt: boolean; promptId: string | null; draft?: string }
  | { type: "closeCompose"; dismissViewedFinished: boolean }
  | { type: "openPrompt"; focus: boolean; promptId: string | null };

// A field by its snake_case name as the core writes it, else by its camelCase name.
function field(record: Fields, snake: string, camel: string): unknown {
  return record[snake] !== undefined ? record[snake] : record[camel];
}

export function readIslandCommand(payload: unknown): IslandCommand | null {
  if (!isRecord(payload) || typeof payload.type !== "string") return null;
  const focus = flag(payload.focus, true);
  const promptId = textOrNone(field(payload, "prompt_id", "promptId"));
  switch (payload.type) {
    case "openCompose": {
      const draft = payload.draft;
      const forPrompt = flag(field(payload, "for_prompt", "forPrompt"), false);
      return { type: "openCompose", focus, forPrompt, promptId, ...(typeof draft === "string" ? { draft } : {}) };
    }
    case "closeCompose":
      return { type: "closeCompose", dismissViewedFinished: flag(field(payload, "dismiss_viewed_finished", "dismissViewedFinished"), false) };
    case "openPrompt":
      return { type: "openPrompt", focus, promptId };
    default:
      return null;
  }
}

// Prompts then local agent prompts, newest first by their creation text.
export function allPrompts(state: Pick<AppState, "prompts" | "localAgentPrompts">): IslandPromptItem[] {
  return [...state.prompts, ...state.localAgentPrompts].sort((a, b) =>
    a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0,
  );
}

export const isAgentPrompt = (prompt: IslandPromptItem) => prompt.kind === "agentQuestion" || prompt.kind === "agentFinished";
export const isQuestionPrompt = (prompt: IslandPromptItem) => prompt.kind === "agentQuestion" || prompt.kind === "zanvelQuestion";
export const hasZanvelQuestion = (state: Pick<AppState, "prompts" | "localAgentPrompts">) =>
  [...state.prompts, ...state.localAgentPrompts].some((prompt) => prompt.kind === "zanvelQuestion");
