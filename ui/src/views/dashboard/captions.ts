// Texts the pages compose from record values.

// Where a page shows the microphone and the last check found none: what is missing and what
// still works, as the onboarding says it.
export const NO_MICROPHONE = "No microphone was found.";
export const WITHOUT_MICROPHONE = "You can still chat with Zanvel by typing, and use the writer with the keyboard.";
export const microphoneMissing = (permissions: { id: string; state: string }[]) =>
  permissions.some((row) => row.id === "microphone" && row.state === "missing");

// Local calendar date with the short month name, e.g. "Dec 7, 2026" in US English.
export function summaryDate(seconds: number, locale?: string): string {
  return new Date(seconds * 1000).toLocaleDateString(locale, { month: "short", day: "numeric", year: "numeric" });
}

// Local two-digit hour and minute on the 24-hour clock.
export function activityTime(seconds: number, locale?: string): string {
  return new Date(seconds * 1000).toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
}

export function reminderWhen(seconds: number | null, locale?: string): string {
  if (seconds === null || !Number.isFinite(seconds)) return "";
  return new Date(seconds * 1000).toLocaleString(locale, { dateStyle: "medium", timeStyle: "short" });
}

export function invitesCaption(loaded: boolean, left: number | null): string {
  if (!loaded) return "Loading…";
  if (left === null) return "Unlimited invites";
  if (left === 1) return "1 invite left";
  return `${left} invites left`;
}

export type ServerStatus = { phase: string; reason: string | null; tool_count: number };

// The status of a server without an entry in the statuses map: enabled servers are "enabled"
// until the overview reports otherwise.
export function serverStatus(statuses: Record<string, ServerStatus>, name: string, enabled: boolean): ServerStatus {
  return statuses[name] ?? { phase: enabled ? "enabled" : "disabled", reason: null, tool_count: 0 };
}

export function serverStatusText(status: ServerStatus): string {
  switch (status.phase) {
    case "ready":
      return `Ready · ${status.tool_count} ${status.tool_count === 1 ? "tool" : "tools"}`;
    case "enabled":
      return "Enabled";
    case "connecting":
      return "Connecting…";
    case "failed":
      return status.reason ?? "Failed";
    default:
      return "Disabled";
  }
}

export function serverTone(phase: string): "ok" | "warn" | "error" | "muted" {
  if (phase === "ready" || phase === "enabled") return "ok";
  if (phase === "connecting") return "warn";
  if (phase === "failed") return "error";
  return "muted";
}

export function splitArguments(text: string): string[] {
  return text
    .trim()
    .split(/\s+/)
    .filter((part) => part.length > 0);
}

export function skillCountCaption(count: number): string {
  return `Also installed Zanvel’s SKILL.md in ${count} agent skill ${count === 1 ? "folder" : "folders"}.`;
}

export function calendarCaption(row: { email: string | null; domain: string | null }): string {
  if (row.email) return `Connected · ${row.email}`;
  if (row.domain) return `Not connected · ${row.domain}`;
  return "Not connected";
}

export function repeatLabel(repeat: string, everyMinutes: number | null): string | null {
  if (everyMinutes !== null && everyMinutes > 0) return `Every ${everyMinutes}m`;
  if (repeat === "none") return null;
  return repeat;
}

export function clarityPercent(clarity: number): string {
  return `${Math.round(clarity * 100)}%`;
}

// Alpha of the glass preview's circle and card; null for the solid style.
export function glassPreviewAlpha(style: string, clarity: number): { circle: number; card: number } | null {
  if (style === "solid") return null;
  return { circle: 0.85 - 0.45 * clarity, card: 0.82 - 0.45 * clarity };
}

export function coreCountCaption(draft: string): { text: string; over: boolean } {
  return { text: `${Math.min(draft.length, CORE_LIMIT)} / ${CORE_LIMIT} characters`, over: draft.length > CORE_LIMIT };
}

export const CORE_LIMIT = 2000;

// Release notes are one text; the page lists its first six non-empty lines.
export function releaseNoteLines(notes: unknown): string[] {
  const lines = Array.isArray(notes) ? notes.map(String) : typeof notes === "string" ? notes.split(/\r?\n/) : [];
  return lines
    .map((line) => line.trim())
    .filter((line) => line.length > 0)
    .slice(0, 6);
}

export function idleChoiceActive(choice: number, threshold: number): boolean {
  return Math.abs(choice - threshold) <= 1;
}

