// What a page may tell the dashboard's frame: the page to show, the sidebar flags and the look.
import { createContext, useContext } from "react";
import type { DashboardAppearance } from "./dashboardAddress";
import type { DashboardPageId } from "./pageList";

export type DashboardShell = {
  navigate(page: DashboardPageId): void;
  setAgentsShown(shown: boolean): void;
  setUpdateWaiting(waiting: boolean): void;
  setAppearance(appearance: DashboardAppearance): void;
};

const ignoring: DashboardShell = {
  navigate: () => undefined,
  setAgentsShown: () => undefined,
  setUpdateWaiting: () => undefined,
  setAppearance: () => undefined,
};

export const DashboardShellContext = createContext<DashboardShell>(ignoring);

export function useDashboardShell(): DashboardShell {
  return useContext(DashboardShellContext);
}
