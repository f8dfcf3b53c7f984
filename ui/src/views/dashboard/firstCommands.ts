// The command each page sends first as it mounts. A switch to a page sends it as the switch
// starts and shows the page once the reply is back (or after a short wait), so that the page's
// first frame shows its record; the page's own first send of it then takes that reply instead of
// sending again.
import { invokeDashboard } from "./commands";
import type { DashboardPageId } from "./pageList";

type FirstCommand = readonly [command: string, args?: Record<string, unknown>];

export const FIRST_COMMANDS: Record<DashboardPageId, FirstCommand> = {
  home: ["dashboard_home"],
  voice: ["dashboard_voice_get"],
  appearance: ["dashboard_appearance_get"],
  memory: ["dashboard_memory_get", { query: "" }],
  timeline: ["dashboard_timeline_get"],
  reminders: ["dashboard_reminders_get"],
  connections: ["dashboard_connections_get"],
  store: ["dashboard_store_get"],
  agents: ["dashboard_agents_get"],
  privacy: ["dashboard_privacy_get"],
  account: ["dashboard_account_get"],
  updates: ["dashboard_updates_get"],
  help: ["dashboard_help_get"],
};

// A switch waits at most this long for the page's first reply before showing the page.
export const FIRST_REPLY_WAIT_MS = 50;

// An early reply as a page takes it: its answer when it is back already, else the reply to come.
export type EarlyReply<T> = { answer: T | null } | { pending: Promise<T | null> };

type Early = { key: string; reply: Promise<unknown>; answer?: { value: unknown } };

let early: Early | null = null;

const keyOf = (command: string, args?: Record<string, unknown>) => JSON.stringify([command, args ?? {}]);

// Replaces any early reply not taken yet: only the page being switched to takes one. Resolves
// once the reply is back or failed.
export function sendFirstCommandEarly(page: DashboardPageId): Promise<void> {
  const [command, args] = FIRST_COMMANDS[page];
  const reply = invokeDashboard(command, args);
  const sent: Early = { key: keyOf(command, args), reply };
  early = sent;
  return reply.then(
    (value) => {
      sent.answer = { value };
    },
    () => undefined,
  );
}

// Sends the page's first command and runs `show` once its reply is back, or after `waitMs`.
export function showAfterFirstReply(page: DashboardPageId, show: () => void, waitMs = FIRST_REPLY_WAIT_MS): void {
  let shown = false;
  const showOnce = () => {
    if (shown) return;
    shown = true;
    clearTimeout(timer);
    show();
  };
  const timer = setTimeout(showOnce, waitMs);
  void sendFirstCommandEarly(page).then(showOnce);
}

// The early reply to exactly this command and these arguments, once; null for any other send,
// which also drops the early reply.
export function takeEarlyReply<T>(command: string, args?: Record<string, unknown>): EarlyReply<T> | null {
  const taken = early;
  early = null;
  if (taken === null || taken.key !== keyOf(command, args)) return null;
  return taken.answer ? { answer: taken.answer.value as T | null } : { pending: taken.reply as Promise<T | null> };
}
