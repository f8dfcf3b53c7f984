// The dashboard view's frame: its themed root; the dashboard's pages fill it in.
import { dashboardAppearance } from "./dashboardAddress";

export function DashboardPage() {
  return <div className="dash-root" data-view="dashboard" data-appearance={dashboardAppearance(window.location.search)} />;
}
