// The island outside the shell: a state built once from the address's query parameters, with
// sample texts, and the simulated level signal.
import { clamp01, DEFAULT_APP_STATE, mergeAppState, PHASES, type AppState, type IslandPhase } from "./islandState";
import type { Edge } from "./layout";

export type PreviewOptions = {
  state: AppState;
  composeForced: boolean;
  draft: string;
  openOnPrompt: boolean;
  hoverForced: boolean;
  hoverAction: "chat" | "dashboard";
  errorPeekForced: boolean;
  fixedTime: number | null;
  fixedLevels: boolean;
  edge: Edge | null;
  fraction: number | null;
  orb: boolean;
  cheer: boolean;
  squash: number;
  hoop: boolean;
};

type Params = URLSearchParams;

const first = (params: Params, names: string[]) => names.map((n) => params.get(n)).find((v) => v !== null) ?? null;

function isOn(params: Params, ...names: string[]): boolean {
  const value = first(params, names);
  return value !== null && !["0", "false", "no"].includes(value.trim().toLowerCase());
}

function numberParam(params: Params, ...names: string[]): number | null {
  const value = first(params, names);
  if (value === null || value.trim() === "") return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

// Level signal at time t with seed s.
export function levelSignal(t: number, s: number): number {
  const o = 0.5 + 0.5 * Math.sin(0.85 * t + s);
  const gate = o < 0.14 ? (o / 0.14) * 0.25 : 1;
  const a = 0.5 + 0.5 * Math.sin(4.9 * t + s);
  const b = 0.5 + 0.5 * Math.sin(7.6 * t + 1.7 * s);
  const c = 0.5 + 0.5 * Math.sin(2.1 * t + 0.6 * s);
  const m = (0.45 * a + 0.3 * b + 0.25 * c) * gate;
  return Math.min(0.95, Math.max(0.06, 0.08 + 0.84 * m ** 1.15));
}

// The simulated levels of a phase at time t.
export function simulatedLevels(state: Pick<AppState, "phase" | "micClosed">, t: number): { micLevel: number; outLevel: number } {
  if (state.phase === "listening" && !state.micClosed) return { micLevel: levelSignal(t, 0.4), outLevel: 0 };
  if (state.phase === "speaking") return { micLevel: 0, outLevel: levelSignal(t, 2.1) };
  return { micLevel: 0, outLevel: 0 };
}

const SAMPLE_CHAT = [
  { id: "s1", fromUser: true, text: "Add milk to my to-do list" },
  { id: "s2", fromUser: false, text: "Done — **milk** is on your to-do list." },
  { id: "s3", fromUser: true, text: "Which browser tab has the flight booking?" },
];
export const SAMPLE_REPLY = "It is the third tab, *Booking — Lisbon*. Want me to switch to it?";
const SAMPLE_PROJECTS = [
  { title: "zanvel", path: "/home/me/code/zanvel", iconPath: null, emoji: null, letters: "ZV", color: "sky" },
  { title: "garden-planner", path: "/home/me/code/garden-planner", iconPath: null, emoji: "🌱", letters: null, color: null },
  { title: "Notes", path: "/home/me/notes", iconPath: null, emoji: null, letters: "NO", color: "amber" },
  { title: "site", path: "/srv/site", iconPath: null, emoji: null, letters: null, color: null },
];
const TRANSPORT_QUESTION = {
  id: "transport", header: "Transport", question: "Which transport should the sync use?",
  options: [{ label: "WebSocket", description: "Keeps one connection open" }, { label: "Polling", description: "Asks every few seconds" }],
};
const NOTIFY_QUESTION = {
  id: "notify", header: "Notifications", question: "Which notifications should be on by default?", multiSelect: true,
  options: [{ label: "Mentions" }, { label: "Replies" }, { label: "Releases" }],
};
const agentQuestion = (questions: unknown[]) => ({
  id: "preview-question", kind: "agentQuestion", agent: "Coder", sessionID: "preview-session", sessionTitle: "Sync service",
  cwd: "/home/me/code/sync", summary: "Two choices before I wire the sync.", createdAt: "2026-01-02T10:00:00Z", questions,
});
const finishedItem = (summary: string) => ({
  id: "preview-finished", kind: "agentFinished", agent: "Coder", sessionID: "release-session", sessionTitle: "Release",
  cwd: "/home/me/code/app", summary, createdAt: "2026-01-01T10:00:00Z",
});
const BULLETED = "Release 1.4 is ready:\n- tests pass on all targets\n- changelog written\n• tag waits for your go";
const LONG_QUESTION = {
  id: "long", header: "Rollout", question: "The migration touches every stored conversation. Should it run at once on start-up, in the background while the user works, or only after the user confirms in the settings?",
  options: [
    { label: "At once on start-up, blocking the window until done", description: "Simplest; start-up may take a minute on big histories" },
    { label: "In the background while the user works", description: "No wait, but old and new records live side by side for a while" },
    { label: "Only after the user confirms in the settings page", description: "Safest; some users will never migrate" },
    { label: "Ask me again after the next release", description: "Nothing changes now" },
  ],
};

function phaseTexts(params: Params, phase: IslandPhase): Partial<AppState> {
  const caption = params.get("caption") ?? "";
  const action = params.get("action");
  const error = params.get("error");
  switch (phase) {
    case "idle": return { caption, actionText: action ?? "", errorText: error ?? "" };
    case "speaking": return { caption: params.get("caption") ?? "Sure — opening your calendar now." };
    case "acting": return { actionText: action ?? "Opening Firefox…" };
    case "error": return { errorText: error ?? "Can't reach the voice service" };
    default: return { caption };
  }
}

function promptSample(params: Params): { prompts?: unknown[]; open: boolean } {
  if (isOn(params, "agentQuestion", "agent-question")) return { prompts: [agentQuestion([TRANSPORT_QUESTION, NOTIFY_QUESTION]), finishedItem(BULLETED)], open: true };
  if (isOn(params, "agentNotice", "agent-notice")) return { prompts: [agentQuestion([TRANSPORT_QUESTION, NOTIFY_QUESTION]), finishedItem(BULLETED)], open: false };
  if (isOn(params, "agentLongQuestion", "agent-long-question")) return { prompts: [agentQuestion([LONG_QUESTION])], open: true };
  if (isOn(params, "agentFinished", "agent-finished")) return { prompts: [finishedItem(BULLETED)], open: true };
  if (isOn(params, "agentShortFinished", "agent-short-finished")) return { prompts: [finishedItem("Release 1.4 is tagged and published.")], open: true };
  return { open: false };
}

function chatSample(params: Params): Record<string, unknown> {
  if (isOn(params, "replying")) return { chat: SAMPLE_CHAT, chatReplying: true, chatAction: params.get("action") ?? "Checking open windows…" };
  if (isOn(params, "streaming")) return { chat: [...SAMPLE_CHAT, { id: "s4", fromUser: false, text: "It is the third tab, *Booking" }], chatReplying: true, chatStreaming: true };
  return {};
}

function readEdge(value: string | null): Edge | null {
  return value === "left" || value === "right" || value === "top" ? value : null;
}

export function previewOptions(search: string): PreviewOptions {
  const params = new URLSearchParams(search);
  const phase = PHASES.find((p) => p === params.get("phase")) ?? "idle";
  const nudge = params.get("nudge");
  const prompt = promptSample(params);
  const fixedTime = numberParam(params, "t");
  const mic = numberParam(params, "micLevel", "mic-level");
  const out = numberParam(params, "outLevel", "out-level");
  const raw: Record<string, unknown> = {
    phase,
    micClosed: isOn(params, "micClosed", "mic-closed"),
    ...phaseTexts(params, phase),
    ...(nudge !== null ? { nudge: nudge === "" || nudge === "1" || nudge === "true" ? "Your 3 pm call starts in 10 minutes." : nudge } : {}),
    ...chatSample(params),
    ...(isOn(params, "projects") ? { projects: SAMPLE_PROJECTS, dropProjectPath: SAMPLE_PROJECTS[0].path, projectPickerOpen: true } : {}),
    ...(prompt.prompts ? { prompts: prompt.prompts } : {}),
    dropChatKind: first(params, ["chatKind", "chat-kind", "kind"]),
    canLeavePromptUnread: isOn(params, "canLeaveUnread", "can-leave-unread"),
    fullScreenVideo: isOn(params, "fullScreenVideo", "full-screen-video"),
    appearance: params.get("appearance") ?? "dark",
    face: { avatar: params.get("avatar"), color: first(params, ["eyeColor", "eye-color", "color"]), mood: params.get("mood") },
    glass: { style: params.get("glass"), clarity: numberParam(params, "clarity") },
  };
  let state = mergeAppState(DEFAULT_APP_STATE, raw);
  if (mic !== null || out !== null) state = { ...state, micLevel: clamp01(mic ?? 0), outLevel: clamp01(out ?? 0) };
  else if (fixedTime !== null) state = { ...state, ...simulatedLevels(state, fixedTime) };
  const draft = params.get("draft");
  const composeForced = isOn(params, "compose") || draft !== null || isOn(params, "projects", "replying", "streaming") || prompt.open;
  const edge = readEdge(params.get("edge"));
  const fraction = numberParam(params, "fraction");
  return {
    state,
    composeForced,
    draft: draft ?? "",
    openOnPrompt: prompt.open,
    hoverForced: isOn(params, "hover") && !composeForced,
    hoverAction: first(params, ["hoverAction", "hover-action"]) === "dashboard" ? "dashboard" : "chat",
    errorPeekForced: phase === "error" && !["0", "false"].includes((first(params, ["errorPeek", "error-peek"]) ?? "").trim().toLowerCase()),
    fixedTime,
    fixedLevels: mic !== null || out !== null || fixedTime !== null,
    edge,
    fraction,
    orb: isOn(params, "orb", "dragging"),
    cheer: isOn(params, "cheer"),
    squash: numberParam(params, "squash") ?? 0,
    hoop: isOn(params, "hoop"),
  };
}
