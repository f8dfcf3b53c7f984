// The body component of every dashboard page, each in a chunk of its own: the dashboard loads the
// first page's code at open and the others' once that page is shown.
import type { ComponentType } from "react";
import { DASHBOARD_PAGES, type DashboardPageId } from "../pageList";

type BodyLoader = () => Promise<ComponentType>;

const LOAD_BODY: Record<DashboardPageId, BodyLoader> = {
  home: () => import("./HomePage").then((module) => module.HomePage),
  voice: () => import("./VoicePage").then((module) => module.VoicePage),
  appearance: () => import("./AppearancePage").then((module) => module.AppearancePage),
  memory: () => import("./MemoryPage").then((module) => module.MemoryPage),
  timeline: () => import("./TimelinePage").then((module) => module.TimelinePage),
  reminders: () => import("./RemindersPage").then((module) => module.RemindersPage),
  connections: () => import("./ConnectionsPage").then((module) => module.ConnectionsPage),
  store: () => import("./StorePage").then((module) => module.StorePage),
  agents: () => import("./AgentsPage").then((module) => module.AgentsPage),
  privacy: () => import("./PrivacyPage").then((module) => module.PrivacyPage),
  account: () => import("./AccountPage").then((module) => module.AccountPage),
  updates: () => import("./UpdatesPage").then((module) => module.UpdatesPage),
  help: () => import("./HelpPage").then((module) => module.HelpPage),
};

const loadedBodies = new Map<DashboardPageId, ComponentType>();
const bodyLoads = new Map<DashboardPageId, Promise<ComponentType>>();

export function loadedPageBody(page: DashboardPageId): ComponentType | undefined {
  return loadedBodies.get(page);
}

// One load per page at a time; a failed load is tried again on the next call.
export function loadPageBody(page: DashboardPageId): Promise<ComponentType> {
  const running = bodyLoads.get(page);
  if (running) return running;
  const load = LOAD_BODY[page]().then(
    (body) => {
      loadedBodies.set(page, body);
      return body;
    },
    (error: unknown) => {
      bodyLoads.delete(page);
      throw error;
    },
  );
  bodyLoads.set(page, load);
  return load;
}

export function preloadPageBodies(): void {
  for (const { id } of DASHBOARD_PAGES) loadPageBody(id).catch(() => undefined);
}
