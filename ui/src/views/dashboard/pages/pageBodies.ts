// The body component of every dashboard page.
import type { ComponentType } from "react";
import type { DashboardPageId } from "../pageList";
import { AccountPage } from "./AccountPage";
import { AgentsPage } from "./AgentsPage";
import { AppearancePage } from "./AppearancePage";
import { ConnectionsPage } from "./ConnectionsPage";
import { HelpPage } from "./HelpPage";
import { HomePage } from "./HomePage";
import { MemoryPage } from "./MemoryPage";
import { PrivacyPage } from "./PrivacyPage";
import { RemindersPage } from "./RemindersPage";
import { StorePage } from "./StorePage";
import { TimelinePage } from "./TimelinePage";
import { UpdatesPage } from "./UpdatesPage";
import { VoicePage } from "./VoicePage";

export const PAGE_BODIES: Record<DashboardPageId, ComponentType> = {
  home: HomePage,
  voice: VoicePage,
  appearance: AppearancePage,
  memory: MemoryPage,
  timeline: TimelinePage,
  reminders: RemindersPage,
  connections: ConnectionsPage,
  store: StorePage,
  agents: AgentsPage,
  privacy: PrivacyPage,
  account: AccountPage,
  updates: UpdatesPage,
  help: HelpPage,
};
