// The thirteen pages: ids in the order the page parameter is matched, titles and subtitles.
export const DASHBOARD_PAGES = [
  { id: "home", title: "Home", subtitle: "Status, permissions, and cloud context." },
  { id: "voice", title: "Voice & Keys", subtitle: "Pick how Zanvel sounds and review the global talk shortcuts." },
  { id: "appearance", title: "Appearance", subtitle: "Zanvel's face, eye color and Liquid Glass style." },
  { id: "memory", title: "Memory", subtitle: "Git-backed Markdown memory: standing notes in core.md, notes, and people." },
  { id: "timeline", title: "Timeline", subtitle: "Daily summaries and recent window activity." },
  { id: "reminders", title: "Reminders", subtitle: "Upcoming reminders, daily briefs, nudges, and recent messages." },
  {
    id: "connections",
    title: "Connections",
    subtitle: "Connect Google Calendar and external MCP servers to Zanvel, and expose Zanvel to other apps.",
  },
  { id: "store", title: "Extensions", subtitle: "Add built-in features, apps and reviewed community extensions to Zanvel." },
  {
    id: "agents",
    title: "Agent Sessions",
    subtitle: "Your open coding agents, hand-off settings and when their questions go to your iPhone.",
  },
  { id: "privacy", title: "Privacy & Permissions", subtitle: "System permissions, memory capture, and login startup." },
  {
    id: "account",
    title: "Account",
    subtitle: "Sign in to Zanvel Cloud, connect a custom gateway, or bring your own API key.",
  },
  { id: "updates", title: "Updates", subtitle: "App updates, local checkout sync, pull requests, and contributor CLA." },
  { id: "help", title: "Help", subtitle: "The basics. Ask Zanvel for anything else." },
] as const;

export type DashboardPageId = (typeof DASHBOARD_PAGES)[number]["id"];

export function pageInfo(id: DashboardPageId) {
  return DASHBOARD_PAGES.find((page) => page.id === id) ?? DASHBOARD_PAGES[0];
}

export function parseDashboardPage(value: string | null | undefined): DashboardPageId {
  if (!value) return "home";
  const wanted = value.toLowerCase();
  return DASHBOARD_PAGES.find((page) => page.id === wanted)?.id ?? "home";
}

// Sidebar entries: a page id or a group label; agents only while it is shown.
export type SidebarEntry = { page: DashboardPageId } | { group: string };

export function sidebarEntries(agentsShown: boolean): SidebarEntry[] {
  const pages = (...ids: DashboardPageId[]) => ids.map((page) => ({ page }));
  return [
    ...pages("home"),
    { group: "Memory" },
    ...pages("memory", "timeline", "reminders"),
    { group: "Zanvel" },
    ...pages("voice", "appearance"),
    { group: "Extensions" },
    ...pages("store", "connections", ...(agentsShown ? (["agents"] as const) : [])),
    { group: "System" },
    ...pages("privacy", "account", "updates", "help"),
  ];
}

export const PAGE_ICONS: Record<DashboardPageId, string> = {
  home: "M3 10.5L10 4l7 6.5V17a1 1 0 0 1-1 1h-4v-5H8v5H4a1 1 0 0 1-1-1z",
  voice: "M4 10v0M7 7v6M10 4v12M13 7v6M16 10v0",
  appearance: "M12 3a7 7 0 1 0 0 14h1a2 2 0 0 0 0-4h-1a1 1 0 0 1 0-2h3a4 4 0 0 0 0-8z",
  memory: "M10 3a5 5 0 0 0-5 5c0 2 1 3.5 2 4.5V16h6v-3.5c1-1 2-2.5 2-4.5a5 5 0 0 0-5-5z",
  timeline: "M10 5v5l3.5 2M17 10a7 7 0 1 1-7-7",
  reminders: "M10 3a5 5 0 0 0-5 5v3l-1.5 2h13L15 11V8a5 5 0 0 0-5-5zm-2 12a2 2 0 0 0 4 0",
  connections:
    "M5 6a2 2 0 1 0 0-4 2 2 0 0 0 0 4zm10 0a2 2 0 1 0 0-4 2 2 0 0 0 0 4zM10 18a2 2 0 1 0 0-4 2 2 0 0 0 0 4zM6.5 5.5L9 14M13.5 5.5L11 14",
  store: "M4 4h5v5H4zm7 0h5v5h-5zM4 11h5v5H4zm7 0h5v5h-5z",
  agents: "M4 6l4 4-4 4M10 14h6",
  privacy: "M10 3l6 2.5V10c0 3.8-2.6 6.4-6 7.5-3.4-1.1-6-3.7-6-7.5V5.5z",
  account: "M10 10a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7zm-6 7a6 6 0 0 1 12 0",
  updates: "M16 10a6 6 0 1 1-1.5-4M16 4v3.5h-3.5",
  help: "M10 17a7 7 0 1 0 0-14 7 7 0 0 0 0 14zm-1.5-9.5a2 2 0 1 1 2.8 1.8c-.8.4-1.3.9-1.3 1.7m0 2.5h.01",
};
