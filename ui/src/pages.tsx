// The page component of every view.
import type { ComponentType } from "react";
import type { ViewName } from "./routing";
import { ChatPage } from "./views/chat/ChatPage";
import { DashboardPage } from "./views/dashboard/DashboardPage";
import { InkPage } from "./views/ink/InkPage";
import { IslandPage } from "./views/island/IslandPage";
import { IssueConfirmPage } from "./views/issue/IssueConfirmPage";
import { OnboardingPage } from "./views/onboarding/OnboardingPage";
import { CursorHaloPage } from "./views/overlays/CursorHaloPage";
import { FieldFacePage } from "./views/writer/FieldFacePage";
import { HoopPage } from "./views/overlays/HoopPage";
import { LassoPage } from "./views/overlays/LassoPage";
import { WriterPage } from "./views/writer/WriterPage";

export const pageOfView: Record<ViewName, ComponentType> = {
  chat: ChatPage,
  hoop: HoopPage,
  ink: InkPage,
  lasso: LassoPage,
  "cursor-halo": CursorHaloPage,
  writer: WriterPage,
  "field-face": FieldFacePage,
  onboarding: OnboardingPage,
  dashboard: DashboardPage,
  issue: IssueConfirmPage,
  island: IslandPage,
};
