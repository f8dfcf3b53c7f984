// Extensions: the built-in add-ons, the companion app, installed extensions and the community list.
import { useLayoutEffect, useRef, useState } from "react";
import { failureText } from "../../../common/bridge";
import { Divider, ErrorBanner, Modal, PageScroll, SectionCard, Separated, StatusDot, ToggleSwitch } from "../blocks";
import { invokeDashboard, openDashboardUrl } from "../commands";
import { useDashboardShell } from "../shellContext";
import { agentsAddonFlag, COMPANION_APP_ID, installText, listingButton, type Listing, type StoreView } from "../storeRules";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, usePageRecord } from "../usePageRecord";

export const EXTENSIONS_REPO_URL = "https://github.com/zanvel/extensions";

export const fallbackStore: StoreView = {
  addons: [
    {
      id: "agents",
      name: "Agent Sessions",
      summary: "Your open coding agents by Zanvel's eyes: their questions, finishes and follow-ups.",
      added: true,
    },
  ],
  installed: [],
  store: [],
  problems: {},
  storeProblem: null,
  appVersions: {},
};

type Actions = { install: (listing: Listing) => void; ask: (listing: Listing) => void; open: (listing: Listing) => void; running: string[] };

function CompanionRow({ view, actions }: { view: StoreView; actions: Actions }) {
  const listing = view.store.find((entry) => entry.id === COMPANION_APP_ID);
  const problem = view.problems[COMPANION_APP_ID];
  const appVersion = view.appVersions[COMPANION_APP_ID];
  const running = actions.running.includes(COMPANION_APP_ID);
  const button = listing ? listingButton(listing, view) : { label: appVersion !== undefined ? "Open" : "Install", disabled: appVersion === undefined };
  const click = () => {
    if (!listing) return;
    if (button.label === "Open") actions.open(listing);
    else actions.install(listing);
  };
  const version = appVersion ?? listing?.version;
  return (
    <div className="dash-row" data-builtin="zanvel-chat">
      <StatusDot tone={problem !== undefined ? "error" : appVersion !== undefined ? "ok" : "muted"} />
      <div className="dash-col dash-grow">
        <div className="dash-row">
          <div className="dash-title">Zanvel Chat</div>
          {version !== undefined && <div className="dash-caption">{version}</div>}
        </div>
        <div className={problem !== undefined ? "dash-caption dash-error" : "dash-caption"}>
          {problem ?? listing?.summary ?? "Zanvel's coding agent app: Casual and Complex agents that take the jobs Zanvel hands off."}
        </div>
      </div>
      <button type="button" className="dash-btn" disabled={running || button.disabled} onClick={click}>
        {running ? "Working…" : button.label}
      </button>
    </div>
  );
}

function InstalledList({ view, send }: { view: StoreView; send: (command: string, args: Record<string, unknown>) => void }) {
  if (view.installed.length === 0) return <div className="dash-caption">No extensions yet. Install one from the community list below.</div>;
  return (
    <Separated>
      {view.installed.map(({ listing, enabled }) => {
        const problem = view.problems[listing.id];
        return (
          <div key={listing.id} className="dash-row" data-installed={listing.id}>
            <StatusDot tone={problem !== undefined ? "error" : enabled ? "ok" : "muted"} />
            <div className="dash-col dash-grow">
              <div className="dash-row">
                <div className="dash-title">{listing.name}</div>
                <div className="dash-caption">{listing.version}</div>
              </div>
              <div className={problem !== undefined ? "dash-caption dash-error" : "dash-caption"}>{problem ?? listing.summary}</div>
            </div>
            <ToggleSwitch checked={enabled} label={`Enable ${listing.name}`} onChange={(value) => send("dashboard_store_set_enabled", { id: listing.id, enabled: value })} />
            <button type="button" className="dash-btn dash-btn--danger" onClick={() => send("dashboard_store_uninstall", { id: listing.id })}>
              Remove
            </button>
          </div>
        );
      })}
    </Separated>
  );
}

function CommunityList({ view, actions }: { view: StoreView; actions: Actions }) {
  const listings = view.store.filter((listing) => listing.id !== COMPANION_APP_ID);
  return (
    <>
      {view.storeProblem !== null ? (
        <div className="dash-error">{view.storeProblem}</div>
      ) : (
        view.store.length === 0 && <div className="dash-caption">Loading the reviewed extensions…</div>
      )}
      {listings.length > 0 && (
        <Separated>
          {listings.map((listing) => {
            const button = listingButton(listing, view);
            const running = actions.running.includes(listing.id);
            const installed = view.installed.some((entry) => entry.listing.id === listing.id);
            const problem = installed ? undefined : view.problems[listing.id];
            return (
              <div key={listing.id} className="dash-row" data-listing={listing.id}>
                <div className="dash-col dash-grow">
                  <div className="dash-row">
                    <div className="dash-title">{listing.name}</div>
                    <div className="dash-caption">by {listing.author}</div>
                  </div>
                  <div className={problem !== undefined ? "dash-caption dash-error" : "dash-caption"}>{problem ?? listing.summary}</div>
                </div>
                <button
                  type="button"
                  className="dash-btn"
                  disabled={running || button.disabled}
                  onClick={() => (button.label === "Open" ? actions.open(listing) : actions.ask(listing))}
                >
                  {running ? "Working…" : button.label}
                </button>
              </div>
            );
          })}
        </Separated>
      )}
      <Divider />
      <div className="dash-row">
        <button type="button" className="dash-btn dash-btn--link" onClick={() => openDashboardUrl(EXTENSIONS_REPO_URL)}>
          Share your own extension on GitHub
        </button>
      </div>
    </>
  );
}

export function StorePage() {
  const shell = useDashboardShell();
  const { record: view, send: sendRecord } = usePageRecord(fallbackStore);
  const [running, setRunning] = useState<string[]>([]);
  const [confirming, setConfirming] = useState<Listing | null>(null);
  const [banner, setBanner] = useState<string | null>(null);
  const take = (command: string, args?: Record<string, unknown>) =>
    sendRecord(command, args).then((reply) => {
      const added = agentsAddonFlag(reply);
      if (added !== undefined) shell.setAgentsShown(added);
      return reply;
    });
  const takeRef = useRef(take);
  useLayoutEffect(() => {
    ignoreFailure(takeRef.current(...FIRST_COMMANDS.store));
    ignoreFailure(takeRef.current("dashboard_store_refresh"));
  }, []);

  // The core installs and opens by id, from its own store records.
  const install = (listing: Listing) => {
    setBanner(null);
    setConfirming(null);
    setRunning((ids) => [...ids, listing.id]);
    take("dashboard_store_install", { id: listing.id })
      .catch((error: unknown) => setBanner(failureText(error)))
      .finally(() => setRunning((ids) => ids.filter((id) => id !== listing.id)));
  };
  const open = (listing: Listing) => ignoreFailure(invokeDashboard("dashboard_store_open_app", { id: listing.id }));
  const actions: Actions = { install, ask: setConfirming, open, running };
  const run = (command: string, args: Record<string, unknown>) => ignoreFailure(take(command, args));

  const communityHeader = (
    <div className="dash-row dash-grow">
      <span>Community</span>
      <div className="dash-spacer" />
      <button type="button" className="dash-btn" onClick={() => ignoreFailure(take("dashboard_store_refresh"))}>
        Refresh
      </button>
    </div>
  );
  return (
    <PageScroll>
      {banner !== null && <ErrorBanner text={banner} onDismiss={() => setBanner(null)} />}
      <SectionCard title="Built in">
        <Separated>
          {view.addons.map((addon) => (
            <div key={addon.id} className="dash-row" data-addon={addon.id}>
              <StatusDot tone={addon.added ? "ok" : "muted"} />
              <div className="dash-col dash-grow">
                <div className="dash-title">{addon.name}</div>
                <div className="dash-caption">{addon.summary}</div>
              </div>
              <button type="button" className="dash-btn" onClick={() => run("dashboard_store_toggle_addon", { id: addon.id, added: !addon.added })}>
                {addon.added ? "Remove" : "Add"}
              </button>
            </div>
          ))}
        </Separated>
        <Divider />
        <CompanionRow view={view} actions={actions} />
      </SectionCard>
      <SectionCard title="Installed">
        <InstalledList view={view} send={run} />
      </SectionCard>
      <SectionCard title="Community" header={communityHeader}>
        <CommunityList view={view} actions={actions} />
      </SectionCard>
      {confirming && (
        <Modal>
          <div className="dash-title dash-modal-title">Install {confirming.name}?</div>
          <div className="dash-caption dash-pre-line">{installText(confirming)}</div>
          <div className="dash-row">
            <div className="dash-spacer" />
            <button type="button" className="dash-btn" onClick={() => setConfirming(null)}>
              Cancel
            </button>
            <button type="button" className="dash-btn dash-btn--primary" onClick={() => install(confirming)}>
              Install
            </button>
          </div>
        </Modal>
      )}
    </PageScroll>
  );
}
