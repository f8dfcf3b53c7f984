// The dashboard view at its floor: one empty element that reports "dashboard-ready" as the
// dashboard does, two frames after its open and after each "dashboard-navigate". The page entry
// and stylesheet around it are the app's own; only the dashboard open benchmark loads it
// (vite.config.ts here).
import { useLayoutEffect, useState } from "react";
import { emitDashboardReady, onDashboardNavigate } from "../src/views/dashboard/commands";

export function DashboardPage() {
  const [page, setPage] = useState("home");
  // The report's effect first, as the dashboard's report runs before its navigation listener
  // registers: the report waits for no command.
  useLayoutEffect(() => {
    emitDashboardReady(page, () => 0).catch((error: unknown) => console.error("emitDashboardReady failed:", error));
  }, [page]);
  useLayoutEffect(() => onDashboardNavigate(setPage), []);
  // Remade on each navigation, as the dashboard remakes its page's body.
  return <div key={page} />;
}
