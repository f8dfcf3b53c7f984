// The dashboard window: sidebar, header and the current page, the readiness announcement per page
// with its ready stamp.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { isRecord } from "../../common/appearance";
import { ReadyStamp, useReadyStamp } from "../../common/ReadyStamp";
import { dashboardAppearance, type DashboardAppearance } from "./dashboardAddress";
import { Divider, openCollapsedStates, StatusDot } from "./blocks";
import { showAfterFirstReply } from "./firstCommands";
import { emitDashboardReady, invokeDashboard, onDashboardNavigate, READY_STAMP_ALPHA } from "./commands";
import { PAGE_ICONS, pageInfo, parseDashboardPage, sidebarEntries, type DashboardPageId } from "./pageList";
import { DashboardShellContext, type DashboardShell } from "./shellContext";
import { agentsAddonFlag } from "./storeRules";
import { PAGE_BODIES } from "./pages/pageBodies";

function NavIcon({ page }: { page: DashboardPageId }) {
  return (
    <span className="dash-nav-icon" aria-hidden="true">
      <svg width="16" height="16" viewBox="0 0 20 20" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round">
        <path d={PAGE_ICONS[page]} />
      </svg>
    </span>
  );
}

type SidebarProps = { current: DashboardPageId; agentsShown: boolean; updateWaiting: boolean; onPick: (page: DashboardPageId) => void };

function Sidebar({ current, agentsShown, updateWaiting, onPick }: SidebarProps) {
  return (
    <aside className="dash-sidebar" aria-label="Dashboard sections">
      {sidebarEntries(agentsShown).map((entry) =>
        "group" in entry ? (
          <div key={entry.group} className="dash-sidebar-group">
            {entry.group}
          </div>
        ) : (
          <button
            key={entry.page}
            type="button"
            data-nav={entry.page}
            className={entry.page === current ? "dash-nav-btn dash-nav-btn--active" : "dash-nav-btn"}
            onClick={() => onPick(entry.page)}
          >
            <NavIcon page={entry.page} />
            {pageInfo(entry.page).title}
            <span className="dash-spacer" />
            {entry.page === "updates" && updateWaiting && <StatusDot tone="warn" />}
          </button>
        ),
      )}
    </aside>
  );
}

function startupFetches(shell: DashboardShell): void {
  invokeDashboard("dashboard_store_get")
    .then((view) => {
      const added = agentsAddonFlag(view);
      if (added !== undefined) shell.setAgentsShown(added);
    })
    .catch(() => undefined);
  invokeDashboard("dashboard_updates_get")
    .then((view) => {
      if (isRecord(view) && typeof view.hasActionableUpdate === "boolean") shell.setUpdateWaiting(view.hasActionableUpdate);
    })
    .catch(() => undefined);
}

// The readiness report of the shown page, with the stamp it draws; its own element, so that a
// new stamp redraws only the stamp.
function ReadyReport({ page }: { page: DashboardPageId }) {
  const [stamp, takeStamp] = useReadyStamp();
  const currentPage = useRef(page);
  // Runs in the commit, after the new page's mount effects: its first commands are counted and
  // the wait for them starts before the first paint, whose frame is then the first of the two the
  // report waits for when no command is pending.
  useLayoutEffect(() => {
    currentPage.current = page;
    emitDashboardReady(page, takeStamp).catch((error: unknown) => {
      if (currentPage.current === page) console.error("emitDashboardReady failed:", error);
    });
  }, [page, takeStamp]);
  return <ReadyStamp stamp={stamp} alpha={READY_STAMP_ALPHA} />;
}

// The sections' storage, opened once the first frame is drawn, so that no page waits on it when
// it mounts.
function useOpenStorageAfterFirstFrame(): void {
  useEffect(() => {
    const frame = requestAnimationFrame(() => setTimeout(openCollapsedStates, 0));
    return () => cancelAnimationFrame(frame);
  }, []);
}

export function DashboardPage() {
  const [page, setPage] = useState<DashboardPageId>(() => parseDashboardPage(new URLSearchParams(window.location.search).get("page")));
  const [appearance, setAppearance] = useState<DashboardAppearance>(() => dashboardAppearance(window.location.search));
  const [agentsShown, setAgentsShown] = useState(true);
  const [updateWaiting, setUpdateWaiting] = useState(false);
  useOpenStorageAfterFirstFrame();

  // The page last navigated to; a switch shows it once its first reply is back, unless another
  // switch came meanwhile.
  const shown = useRef(page);
  const navigate = useCallback((next: DashboardPageId) => {
    if (next === shown.current) return;
    shown.current = next;
    showAfterFirstReply(next, () => {
      if (shown.current === next) setPage(next);
    });
  }, []);
  const shell = useMemo<DashboardShell>(() => ({ navigate, setAgentsShown, setUpdateWaiting, setAppearance }), [navigate]);

  // Before the first paint, beside the pages' own first commands.
  useLayoutEffect(() => {
    const stop = onDashboardNavigate((payload) => navigate(parseDashboardPage(payload)));
    startupFetches(shell);
    return stop;
  }, [navigate, shell]);

  const info = pageInfo(page);
  const Body = PAGE_BODIES[page];
  return (
    <DashboardShellContext.Provider value={shell}>
      <div className="dash-root" data-view="dashboard" data-appearance={appearance} data-dashboard-page={page}>
        <Sidebar current={page} agentsShown={agentsShown} updateWaiting={updateWaiting} onPick={navigate} />
        <main className="dash-main">
          <header className="dash-header">
            <h1 className="dash-header-title">{info.title}</h1>
            <p className="dash-header-subtitle">{info.subtitle}</p>
          </header>
          <Divider />
          <Body key={page} />
        </main>
        <ReadyReport page={page} />
      </div>
    </DashboardShellContext.Provider>
  );
}
