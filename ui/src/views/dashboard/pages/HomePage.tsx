// Home: back-end readiness, the three permissions, cloud context and the iPhone beta.
import { useState } from "react";
import { Divider, PageScroll, SectionCard, StatusDot, type Tone } from "../blocks";
import { microphoneMissing, NO_MICROPHONE, WITHOUT_MICROPHONE } from "../captions";
import { invokeDashboard, openDashboardUrl } from "../commands";
import { useDashboardShell } from "../shellContext";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";
import { ShareDialog } from "./ShareDialog";

export type PermissionRow = { id: string; title: string; detail: string; state: string };

export type HomeView = {
  providerReady: boolean;
  providerTitle: string;
  providerSubtitle: string;
  permissions: PermissionRow[];
  signedIn: boolean;
  waitlisted: boolean;
  cloudEnabled: boolean;
  cloudStatusText: string;
  cloudFailure: string | null;
  cloudSynced: boolean;
  testFlightUrl: string | null;
};

const permission = (id: string, title: string): PermissionRow => ({ id, title, detail: "", state: "granted" });

export const fallbackHome: HomeView = {
  providerReady: false,
  providerTitle: "Zanvel Cloud",
  providerSubtitle: "Sign in to use Zanvel Cloud.",
  permissions: [permission("microphone", "Microphone"), permission("screen", "Screen"), permission("accessibility", "Accessibility")],
  signedIn: false,
  waitlisted: false,
  cloudEnabled: false,
  cloudStatusText: "Sign in to Zanvel Cloud to sync memory with your iPhone and agents.",
  cloudFailure: null,
  cloudSynced: false,
  testFlightUrl: null,
};

export function cloudTone(view: Pick<HomeView, "cloudFailure" | "cloudEnabled" | "cloudSynced">): Tone {
  if (view.cloudFailure !== null) return "error";
  if (!view.cloudEnabled) return "muted";
  return view.cloudSynced ? "ok" : "warn";
}

function CloudButton({ view, onEnable }: { view: HomeView; onEnable: () => void }) {
  const shell = useDashboardShell();
  if (!view.signedIn || view.waitlisted)
    return (
      <button type="button" className="dash-btn" onClick={() => shell.navigate("account")}>
        Set up
      </button>
    );
  if (view.cloudEnabled)
    return (
      <button type="button" className="dash-btn" onClick={() => shell.navigate("account")}>
        Manage
      </button>
    );
  return (
    <button type="button" className="dash-btn dash-btn--primary" onClick={onEnable}>
      Enable…
    </button>
  );
}

export function HomePage() {
  const shell = useDashboardShell();
  const { record: view, send } = usePageRecord(fallbackHome);
  const [sharing, setSharing] = useState(false);
  useFetchOnMount(() => send(...FIRST_COMMANDS.home));

  const share = () => {
    setSharing(false);
    // The reply is the account page's record; the home record is fetched after it.
    ignoreFailure(invokeDashboard("dashboard_account_cloud_context", { enabled: true }).then(() => send("dashboard_home")));
  };

  return (
    <PageScroll>
      <SectionCard title="Status">
        <div className="dash-row">
          <StatusDot tone={view.providerReady ? "ok" : "warn"} />
          <div className="dash-col">
            <div className="dash-title">{view.providerTitle}</div>
            <div className="dash-caption">{view.providerSubtitle}</div>
          </div>
          <div className="dash-spacer" />
          <button type="button" className="dash-btn" onClick={() => shell.navigate("account")}>
            Manage
          </button>
        </div>
        <Divider />
        <div className="dash-row dash-row--wrap">
          {view.permissions.map((row) => (
            <span key={row.id} className="dash-pill" data-permission={row.id}>
              <StatusDot tone={row.state === "granted" ? "ok" : "warn"} size={6} />
              {row.title}
            </span>
          ))}
          <div className="dash-spacer" />
          <button type="button" className="dash-btn dash-btn--link" onClick={() => shell.navigate("privacy")}>
            Permissions
          </button>
        </div>
        {microphoneMissing(view.permissions) && (
          <div className="dash-caption dash-warn" data-note="microphone">
            {NO_MICROPHONE} {WITHOUT_MICROPHONE}
          </div>
        )}
      </SectionCard>
      <SectionCard title="iPhone & Cloud">
        <div className="dash-row">
          <StatusDot tone={cloudTone(view)} />
          <div className="dash-col">
            <div className="dash-title">{view.cloudEnabled ? "Cloud Context is on" : "Cloud Context is off"}</div>
            <div className={view.cloudFailure !== null ? "dash-caption dash-error" : "dash-caption"}>{view.cloudStatusText}</div>
          </div>
          <div className="dash-spacer" />
          <CloudButton view={view} onEnable={() => setSharing(true)} />
        </div>
        {view.testFlightUrl && (
          <>
            <Divider />
            <div className="dash-row">
              <div className="dash-col">
                <div className="dash-title">Zanvel for iPhone</div>
                <div className="dash-caption">Join TestFlight to use your memory and tasks on iOS.</div>
              </div>
              <div className="dash-spacer" />
              <button type="button" className="dash-btn" onClick={() => openDashboardUrl(view.testFlightUrl ?? "")}>
                Join TestFlight
              </button>
            </div>
          </>
        )}
      </SectionCard>
      {sharing && <ShareDialog onCancel={() => setSharing(false)} onShare={share} />}
    </PageScroll>
  );
}
