// The command each page sends first as it mounts. A switch to a page sends it as the switch
// starts, so that its reply travels while the page renders; the page's own first send of it then
// takes that reply instead of sending again.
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

let early: { key: string; reply: Promise<unknown> } | null = null;

const keyOf = (command: string, args?: Record<string, unknown>) => JSON.stringify([command, args ?? {}]);

// Replaces any early reply not taken yet: only the page being switched to takes one.
export function sendFirstCommandEarly(page: DashboardPageId): void {
  const [command, args] = FIRST_COMMANDS[page];
  const reply = invokeDashboard(command, args);
  reply.catch(() => undefined);
  early = { key: keyOf(command, args), reply };
}

// The early reply to exactly this command and these arguments, once; null for any other send,
// which also drops the early reply.
export function takeEarlyReply<T>(command: string, args?: Record<string, unknown>): Promise<T | null> | null {
  const taken = early;
  early = null;
  return taken !== null && taken.key === keyOf(command, args) ? (taken.reply as Promise<T | null>) : null;
}
