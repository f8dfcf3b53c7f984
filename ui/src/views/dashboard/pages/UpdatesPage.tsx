// Updates: the running build, release checks and installs, and the contributor agreement.
import { useEffect, useRef, useState } from "react";
import { Divider, PageScroll, SectionCard, StatusDot } from "../blocks";
import { releaseNoteLines } from "../captions";
import { openDashboardUrl } from "../commands";
import { useDashboardShell } from "../shellContext";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord, type ReplyTime } from "../usePageRecord";

export type UpdatesView = {
  version: string;
  channel: string;
  shortCommit: string;
  lastChecked: string | null;
  unavailable: string | null;
  statusMessage: string;
  errorMessage: string | null;
  hasActionableUpdate: boolean;
  available: { version: string; build: number; notes: string | string[] } | null;
  githubUsername: string;
  claPhrase: string;
  repoUrl: string;
};

export const REPO_URL = "https://github.com/zanvel/zanvel";
export const RELEASE_HOST = "github.com";
export const INSTALL_POLL_MS = 500;

export const fallbackUpdates: UpdatesView = {
  version: "0.1.0",
  channel: "release",
  shortCommit: "",
  lastChecked: null,
  unavailable: null,
  statusMessage: "",
  errorMessage: null,
  hasActionableUpdate: false,
  available: null,
  githubUsername: "",
  claPhrase: "I have read the CLA Document and I hereby sign the CLA",
  repoUrl: REPO_URL,
};

function BuildCard({ view, checking, check }: { view: UpdatesView; checking: boolean; check: () => void }) {
  return (
    <SectionCard title="Current Build">
      <div className="dash-row">
        <div className="dash-col">
          <div className="dash-row">
            <div className="dash-title">Zanvel {view.version}</div>
            <span className="dash-pill">{view.channel === "local" ? "Local build" : "Release"}</span>
            {view.shortCommit !== "" && <span className="dash-caption dash-mono">{view.shortCommit}</span>}
          </div>
          <div className="dash-caption">
            {view.unavailable !== null
              ? "No automatic checks in this build."
              : view.lastChecked !== null
                ? `Last checked ${view.lastChecked}.`
                : "Automatic checks run on launch and every 4 hours."}
          </div>
        </div>
        <div className="dash-spacer" />
        <button type="button" className="dash-btn" disabled={checking || view.unavailable !== null} onClick={check}>
          {checking ? "Checking…" : "Check Now"}
        </button>
      </div>
      {view.unavailable !== null ? null : view.errorMessage !== null ? (
        <>
          <Divider />
          <div className="dash-row">
            <StatusDot tone="error" />
            <span className="dash-caption dash-error">{view.errorMessage}</span>
          </div>
        </>
      ) : (
        view.statusMessage !== "" && (
          <>
            <Divider />
            <div className="dash-row">
              <StatusDot tone="ok" />
              <span className="dash-caption">{view.statusMessage}</span>
            </div>
          </>
        )
      )}
    </SectionCard>
  );
}

function ReleaseCard({ view, installing, install, skip }: { view: UpdatesView; installing: boolean; install: () => void; skip: () => void }) {
  const offer = view.available;
  if (view.unavailable !== null)
    return (
      <SectionCard title="Release Updates">
        <div className="dash-row" data-updates-unavailable>
          <StatusDot tone="muted" />
          <span className="dash-caption">{view.unavailable}</span>
        </div>
      </SectionCard>
    );
  if (!offer)
    return (
      <SectionCard title="Release Updates">
        <div className="dash-row">
          <StatusDot tone="ok" />
          <span className="dash-caption">
            {view.lastChecked !== null && view.errorMessage === null
              ? "You're running the latest release of Zanvel."
              : `Click Check Now to check ${RELEASE_HOST} for new releases.`}
          </span>
        </div>
      </SectionCard>
    );
  const notes = releaseNoteLines(offer.notes);
  return (
    <SectionCard title="Release Updates">
      <div className="dash-col dash-col--gap-sm">
        <div className="dash-row">
          <StatusDot tone="accent" />
          <div className="dash-title">
            Zanvel {offer.version} (build {offer.build}) is available
          </div>
        </div>
        {notes.length > 0 && (
          <div className="dash-tile dash-col">
            <div className="dash-caption dash-caption--strong">What’s new</div>
            {notes.map((note, index) => (
              <div key={index} className="dash-caption">
                • {note}
              </div>
            ))}
          </div>
        )}
        <div className="dash-row">
          <button type="button" className="dash-btn dash-btn--primary" disabled={installing} onClick={install}>
            {installing ? "Installing…" : "Install Update"}
          </button>
          <button type="button" className="dash-btn" disabled={installing} onClick={skip}>
            Skip Build
          </button>
        </div>
      </div>
    </SectionCard>
  );
}

function ClaCard({ view, username, setUsername, commitUsername }: { view: UpdatesView; username: string; setUsername: (text: string) => void; commitUsername: () => void }) {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    if (!navigator.clipboard) return;
    navigator.clipboard.writeText(view.claPhrase).then(() => setCopied(true), () => undefined);
  };
  return (
    <SectionCard title="Contributor License Agreement (CLA)">
      <div className="dash-caption">
        Before your first pull request to Zanvel can be merged, sign the CLA once by commenting on your PR. You keep copyright to your work.
      </div>
      <div className="dash-row">
        <input
          className="dash-input dash-username-field"
          aria-label="GitHub username"
          placeholder="GitHub username"
          value={username}
          onChange={(event) => setUsername(event.target.value)}
          onBlur={commitUsername}
        />
        <button type="button" className="dash-btn" onClick={copy}>
          {copied ? "Copied CLA Phrase" : "Copy CLA Phrase"}
        </button>
        <button type="button" className="dash-btn" onClick={() => openDashboardUrl(`${view.repoUrl}/blob/main/CLA.md`)}>
          Open CLA.md on GitHub
        </button>
      </div>
      <div className="dash-tile dash-caption dash-mono">{view.claPhrase}</div>
    </SectionCard>
  );
}

export function UpdatesPage() {
  const shell = useDashboardShell();
  const { record: view, send: sendRecord } = usePageRecord(fallbackUpdates);
  const [username, setUsername] = useState("");
  // Typed and not yet committed by leaving the field: a record taken meanwhile (an install's poll
  // among them) leaves it as typed.
  const editingUsername = useRef(false);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const poll = useRef<ReturnType<typeof setInterval> | null>(null);
  const send = (command: string, args?: Record<string, unknown>, orderBy?: ReplyTime) =>
    sendRecord(command, args, orderBy).then((reply) => {
      if (reply) {
        if (!editingUsername.current) setUsername(reply.githubUsername);
        shell.setUpdateWaiting(reply.hasActionableUpdate);
      }
      return reply;
    });
  useFetchOnMount(() => send(...FIRST_COMMANDS.updates));
  useEffect(() => () => {
    if (poll.current !== null) clearInterval(poll.current);
  }, []);

  const check = () => {
    setChecking(true);
    send("dashboard_updates_check")
      .catch(() => undefined)
      .finally(() => setChecking(false));
  };
  const install = () => {
    setInstalling(true);
    poll.current = setInterval(() => ignoreFailure(send("dashboard_updates_get")), INSTALL_POLL_MS);
    send("dashboard_updates_install", undefined, "answered")
      .catch(() => undefined)
      .finally(() => {
        if (poll.current !== null) clearInterval(poll.current);
        poll.current = null;
        setInstalling(false);
      });
  };
  return (
    <PageScroll>
      <BuildCard view={view} checking={checking} check={check} />
      <ReleaseCard view={view} installing={installing} install={install} skip={() => ignoreFailure(send("dashboard_updates_skip"))} />
      <ClaCard
        view={view}
        username={username}
        setUsername={(text) => {
          editingUsername.current = true;
          setUsername(text);
        }}
        commitUsername={() => {
          editingUsername.current = false;
          ignoreFailure(send("dashboard_updates_set_github_username", { username }));
        }}
      />
    </PageScroll>
  );
}

