// The page component of every view, each loaded on its own: a window fetches and runs only the
// code of the view it shows.
import type { ComponentType } from "react";
import type { ViewName } from "./routing";
import { startOnboardingHandshake } from "./views/onboarding/earlyHandshake";

export type PageLoader = () => Promise<ComponentType>;

export const loadPageOfView: Record<ViewName, PageLoader> = {
  chat: () => import("./views/chat/ChatPage").then((module) => module.ChatPage),
  hoop: () => import("./views/overlays/HoopPage").then((module) => module.HoopPage),
  ink: () => import("./views/ink/InkPage").then((module) => module.InkPage),
  lasso: () => import("./views/overlays/LassoPage").then((module) => module.LassoPage),
  "cursor-halo": () => import("./views/overlays/CursorHaloPage").then((module) => module.CursorHaloPage),
  writer: () => import("./views/writer/WriterPage").then((module) => module.WriterPage),
  "field-face": () => import("./views/writer/FieldFacePage").then((module) => module.FieldFacePage),
  // The onboarding asks the core for its state while its code loads.
  onboarding: () => {
    startOnboardingHandshake();
    return import("./views/onboarding/OnboardingPage").then((module) => module.OnboardingPage);
  },
  dashboard: () => import("./views/dashboard/DashboardPage").then((module) => module.DashboardPage),
  issue: () => import("./views/issue/IssueConfirmPage").then((module) => module.IssueConfirmPage),
  island: () => import("./views/island/IslandPage").then((module) => module.IslandPage),
};
