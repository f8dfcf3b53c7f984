// The drop chat's pure rules: the bubbles shown, when reopening starts a new chat, the project
// picker's rows and the paths and icons it shows.
import { hasZanvelQuestion, lastPathSegment, type AppState, type ProjectEntry, type ReplyKind } from "./islandState";

export const NEW_CHAT_AFTER_MS = 60000;
export const REPLY_KINDS: readonly { kind: ReplyKind; label: string }[] = [
  { kind: "casual", label: "Casual" },
  { kind: "complex", label: "Complex" },
];

export type BubbleItem = { id: string; fromUser: boolean; text: string; nudge: boolean };

export function bubbleItems(state: Pick<AppState, "chat" | "nudge">): BubbleItem[] {
  const items: BubbleItem[] = state.chat.map((line) => ({ ...line, nudge: false }));
  const nudge = state.nudge.trim();
  if (nudge !== "" && !state.chat.some((line) => !line.fromUser && line.text === nudge)) {
    items.push({ id: "proactive-nudge", fromUser: false, text: nudge, nudge: true });
  }
  return items;
}

export function startsNewChat(state: AppState, wasOpen: boolean, lastClosedAt: number | null, now: number): boolean {
  return (
    !wasOpen &&
    lastClosedAt !== null &&
    now - lastClosedAt > NEW_CHAT_AFTER_MS &&
    state.chat.length > 0 &&
    !state.chatReplying &&
    !hasZanvelQuestion(state)
  );
}

export function activeProject(state: Pick<AppState, "projects" | "dropProjectPath">): ProjectEntry | null {
  const path = state.dropProjectPath;
  if (path === null) return null;
  return state.projects.find((p) => p.path === path) ?? { title: lastPathSegment(path), path, iconPath: null, emoji: null, letters: null, color: null };
}

export type PickerRows = { matches: ProjectEntry[]; createName: string | null };

export function pickerRows(projects: ProjectEntry[], draft: string): PickerRows {
  const query = draft.trim().toLowerCase();
  if (query === "") return { matches: projects, createName: null };
  const matches = projects.filter((p) => p.title.toLowerCase().includes(query) || p.path.toLowerCase().includes(query));
  const exists = projects.some((p) => p.title.toLowerCase() === query);
  return { matches, createName: exists ? null : draft.trim() };
}

// A home folder at the start of a path written as "~".
export function tildePath(path: string): string {
  const match = /^(\/(?:Users|home)|[A-Za-z]:[/\\]Users)[/\\][^/\\]+/.exec(path);
  return match ? `~${path.slice(match[0].length)}` : path;
}

// What Enter does with a line: a line for a sub-agent waits for a project to be picked while there
// are projects to pick from; with none listed it goes at once, so that it is never lost.
export type SendStep = "send" | "holdForProject";

export function sendStep(state: Pick<AppState, "dropChatKind" | "dropProjectPath" | "projects">): SendStep {
  if (state.dropChatKind === null || state.dropProjectPath !== null) return "send";
  return state.projects.length > 0 ? "holdForProject" : "send";
}

export function chatPlaceholder(state: Pick<AppState, "projectPickerOpen" | "chatReplying" | "dropChatKind">): string {
  if (state.projectPickerOpen) return "Search…";
  if (state.chatReplying) return "Zanvel is replying…";
  const kind = REPLY_KINDS.find((k) => k.kind === state.dropChatKind);
  return kind ? `Ask ${kind.label}` : "Ask Zanvel";
}

const PROJECT_COLOURS: Record<string, [number, number, number]> = {
  gray: [156, 163, 175], red: [248, 113, 113], orange: [251, 146, 60], amber: [251, 191, 36],
  yellow: [250, 204, 21], lime: [163, 230, 53], green: [74, 222, 128], emerald: [52, 211, 153],
  teal: [45, 212, 191], cyan: [34, 211, 238], sky: [56, 189, 248], blue: [96, 165, 250],
  indigo: [129, 140, 248], violet: [167, 139, 250], purple: [192, 132, 252], fuchsia: [232, 121, 249],
  pink: [244, 114, 182], rose: [251, 113, 133],
};

export function letterColours(color: string | null): { text: string; background: string } {
  const rgb = color === null ? undefined : PROJECT_COLOURS[color];
  if (!rgb) return { text: "#ffffff", background: "rgba(255, 255, 255, 0.14)" };
  const [r, g, b] = rgb;
  return { text: `rgb(${r}, ${g}, ${b})`, background: `rgba(${r}, ${g}, ${b}, 0.14)` };
}

export const isImageIcon = (path: string | null) => path !== null && (/^https?:\/\//i.test(path) || path.startsWith("data:") || path.startsWith("asset:"));

// The upper-cased first letters of a name's first two words, or "NP".
export function projectLetters(name: string): string {
  const words = name.split(/[\s_-]+/).filter((w) => w !== "");
  const letters = words.slice(0, 2).map((w) => w[0].toUpperCase()).join("");
  return letters === "" ? "NP" : letters;
}
