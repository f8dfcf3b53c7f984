// Connections: outside MCP servers, skills, Google Calendar, GitHub and the clients Zanvel is in.
import { useState } from "react";
import { failureText } from "../../../common/bridge";
import { Divider, ErrorBanner, Modal, PageScroll, SectionCard, Separated, StatusDot, ToggleSwitch } from "../blocks";
import { calendarCaption, serverStatus, serverStatusText, serverTone, skillCountCaption, splitArguments, type ServerStatus } from "../captions";
import { invokeDashboard, openDashboardUrl } from "../commands";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type McpServer = { name: string; command: string; args: string[]; env: Record<string, string>; enabled: boolean };

export type ConnectionsView = {
  servers: McpServer[];
  statuses: Record<string, ServerStatus>;
  skills: { id: string; displayName: string; subtitle: string; availability: string; enabled: boolean }[];
  calendarRows: { email: string | null; domain: string | null }[];
  github: { login: string | null; source: string | null; error: string | null };
  registeredApps: { name: string; path: string }[];
  skillCount: number;
};

export const fallbackConnections: ConnectionsView = {
  servers: [],
  statuses: {},
  skills: [],
  calendarRows: [],
  github: { login: null, source: null, error: null },
  registeredApps: [],
  skillCount: 0,
};

export const GITHUB_TOKEN_PAGE = "https://github.com/settings/personal-access-tokens/new";

type Send = (command: string, args?: Record<string, unknown>) => Promise<ConnectionsView | null>;

const AVAILABILITY_TEXT: Record<string, string> = { ready: "Ready", needsSetup: "Needs setup" };

function AddServerDialog({ onCancel, onAdd }: { onCancel: () => void; onAdd: (server: McpServer) => void }) {
  const [name, setName] = useState("");
  const [command, setCommand] = useState("");
  const [args, setArgs] = useState("");
  const ready = name.trim() !== "" && command.trim() !== "";
  const add = () => onAdd({ name: name.trim(), command: command.trim(), args: splitArguments(args), env: {}, enabled: true });
  return (
    <Modal>
      <div className="dash-title dash-modal-title">Add MCP Server</div>
      <input className="dash-input" placeholder="Name (e.g. filesystem)" value={name} onChange={(event) => setName(event.target.value)} />
      <input className="dash-input dash-mono" placeholder="Command (e.g. npx)" value={command} onChange={(event) => setCommand(event.target.value)} />
      <input className="dash-input dash-mono" placeholder="Arguments (space-separated)" value={args} onChange={(event) => setArgs(event.target.value)} />
      <div className="dash-row">
        <div className="dash-spacer" />
        <button type="button" className="dash-btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dash-btn dash-btn--primary" disabled={!ready} onClick={add}>
          Add Server
        </button>
      </div>
    </Modal>
  );
}

function ServerList({ view, send }: { view: ConnectionsView; send: Send }) {
  if (view.servers.length === 0)
    return <div className="dash-caption">No MCP servers configured. Add a stdio server or Zanvel will also discover servers from Claude configs.</div>;
  return (
    <Separated>
      {view.servers.map((server) => {
        const status = serverStatus(view.statuses, server.name, server.enabled);
        return (
          <div key={server.name} className="dash-row" data-server={server.name}>
            <StatusDot tone={serverTone(status.phase)} />
            <div className="dash-col dash-grow">
              <div className="dash-row">
                <div className="dash-title">{server.name}</div>
                <div className="dash-caption">{serverStatusText(status)}</div>
              </div>
              <div className="dash-caption dash-mono">{[server.command, ...server.args].join(" ")}</div>
            </div>
            <ToggleSwitch
              checked={server.enabled}
              label={`Enable ${server.name}`}
              onChange={(enabled) => ignoreFailure(send("dashboard_connections_toggle_server", { name: server.name, enabled }))}
            />
            <button type="button" className="dash-btn dash-btn--danger" onClick={() => ignoreFailure(send("dashboard_connections_remove_server", { name: server.name }))}>
              Remove
            </button>
          </div>
        );
      })}
    </Separated>
  );
}

// A setup hint only beside a skill that still needs its setup: a ready one has had it.
function SkillList({ view, send }: { view: ConnectionsView; send: Send }) {
  return (
    <Separated>
      {view.skills.map((skill) => (
        <div key={skill.id} className="dash-row" data-skill={skill.id}>
          <StatusDot tone={skill.availability === "ready" ? "ok" : skill.availability === "needsSetup" ? "warn" : "muted"} />
          <div className="dash-col dash-grow">
            <div className="dash-row">
              <div className="dash-title">{skill.displayName}</div>
              <div className="dash-caption">{AVAILABILITY_TEXT[skill.availability] ?? "Unavailable"}</div>
            </div>
            {skill.availability !== "ready" && skill.subtitle !== "" && <div className="dash-caption">{skill.subtitle}</div>}
          </div>
          <ToggleSwitch
            checked={skill.enabled}
            disabled={skill.availability === "unavailable"}
            label={`Enable ${skill.displayName}`}
            onChange={(enabled) => ignoreFailure(send("dashboard_connections_toggle_skill", { id: skill.id, enabled }))}
          />
        </div>
      ))}
    </Separated>
  );
}

function CalendarRows({ view, send, refetch, say }: { view: ConnectionsView; send: Send; refetch: () => void; say: (text: string) => void }) {
  if (view.calendarRows.length === 0)
    return (
      <div className="dash-row">
        <StatusDot tone="muted" />
        <div className="dash-col">
          <div className="dash-title">Google Calendar</div>
          <div className="dash-caption">Not set up: run zanvel --set-google-client &lt;client file&gt; &lt;domain&gt;</div>
        </div>
      </div>
    );
  const connect = (domain: string | null) => {
    invokeDashboard<string | null>("dashboard_connections_calendar_connect", { domain })
      .then((reply) => {
        if (typeof reply === "string") say(reply);
        refetch();
      })
      .catch(() => undefined);
  };
  return (
    <>
      {view.calendarRows.map((row, index) => (
        <div key={row.email ?? row.domain ?? index} className="dash-row" data-calendar={row.email ?? row.domain ?? ""}>
          <StatusDot tone={row.email ? "ok" : "muted"} />
          <div className="dash-col dash-grow">
            <div className="dash-title">Google Calendar</div>
            <div className="dash-caption">{calendarCaption(row)}</div>
          </div>
          {row.email ? (
            <button type="button" className="dash-btn" onClick={() => ignoreFailure(send("dashboard_connections_calendar_disconnect", { email: row.email }))}>
              Disconnect
            </button>
          ) : (
            <button type="button" className="dash-btn" onClick={() => connect(row.domain)}>
              Connect
            </button>
          )}
        </div>
      ))}
    </>
  );
}

function githubCaption(github: ConnectionsView["github"]): string {
  if (github.login) return `Connected · ${github.login}${github.source === "cli" ? " (GitHub CLI sign-in)" : ""}`;
  return github.error ?? "Not connected: paste a token, or run gh auth login";
}

// A failed save is shown under the token field it concerns.
function GitHubRow({ view, send, refetch }: { view: ConnectionsView; send: Send; refetch: () => void }) {
  const [token, setToken] = useState("");
  const [failure, setFailure] = useState<string | null>(null);
  const { github } = view;
  const save = () => {
    setFailure(null);
    invokeDashboard<string | null>("dashboard_connections_github_save", { token })
      .then((reply) => {
        if (typeof reply === "string") setFailure(reply);
        else setToken("");
        refetch();
      })
      .catch(() => undefined);
  };
  return (
    <div className="dash-col dash-col--gap-sm" data-connection="github">
      <div className="dash-row">
        <StatusDot tone={github.login ? "ok" : github.error ? "error" : "muted"} />
        <div className="dash-col dash-grow">
          <div className="dash-title">GitHub</div>
          <div className="dash-caption">{githubCaption(github)}</div>
        </div>
        {github.source === "keychain" && (
          <button type="button" className="dash-btn" onClick={() => ignoreFailure(send("dashboard_connections_github_disconnect"))}>
            Disconnect
          </button>
        )}
      </div>
      {(!github.login || github.source === "cli") && (
        <div className="dash-row">
          <input type="password" className="dash-input dash-grow" placeholder="Personal access token" value={token} onChange={(event) => setToken(event.target.value)} />
          <button type="button" className="dash-btn" disabled={token.trim() === ""} onClick={save}>
            Save
          </button>
          <button type="button" className="dash-btn dash-btn--link" onClick={() => openDashboardUrl(GITHUB_TOKEN_PAGE)}>
            Get a token
          </button>
        </div>
      )}
      {failure !== null && (
        <div className="dash-caption dash-error" role="alert">
          {failure}
        </div>
      )}
    </div>
  );
}

function RegisteredApps({ view }: { view: ConnectionsView }) {
  if (view.registeredApps.length === 0) return <div className="dash-caption">Zanvel is not registered in any MCP clients yet.</div>;
  return (
    <Separated>
      {view.registeredApps.map((app) => (
        <div key={app.name} className="dash-row">
          <StatusDot tone="ok" />
          <div className="dash-col">
            <div className="dash-title">{app.name}</div>
            <div className="dash-caption dash-mono">{app.path}</div>
          </div>
        </div>
      ))}
    </Separated>
  );
}

export function ConnectionsPage() {
  const { record: view, send } = usePageRecord(fallbackConnections);
  const [adding, setAdding] = useState(false);
  const [banner, setBanner] = useState<string | null>(null);
  const refetch = () => ignoreFailure(send(...FIRST_COMMANDS.connections));
  useFetchOnMount(() => send(...FIRST_COMMANDS.connections));

  const add = (server: McpServer) => {
    send("dashboard_connections_add_server", { server }).then(
      () => {
        setAdding(false);
        setBanner(null);
      },
      (error: unknown) => setBanner(failureText(error)),
    );
  };
  const serversHeader = (
    <div className="dash-row dash-grow">
      <span>MCP Servers</span>
      <div className="dash-spacer" />
      <button type="button" className="dash-btn" onClick={() => setAdding(true)}>
        + Add Server
      </button>
    </div>
  );
  return (
    <PageScroll>
      {banner !== null && <ErrorBanner text={banner} onDismiss={() => setBanner(null)} />}
      <SectionCard title="MCP Servers" header={serversHeader} collapseKey="collapsed.connections.mcp">
        <ServerList view={view} send={send} />
      </SectionCard>
      <SectionCard title="Skills" collapseKey="collapsed.connections.skills">
        <SkillList view={view} send={send} />
      </SectionCard>
      <SectionCard title="Zanvel in other apps" collapseKey="collapsed.connections.apps">
        <CalendarRows view={view} send={send} refetch={refetch} say={setBanner} />
        <Divider />
        <GitHubRow view={view} send={send} refetch={refetch} />
        <Divider />
        <RegisteredApps view={view} />
        {view.skillCount > 0 && <div className="dash-caption">{skillCountCaption(view.skillCount)}</div>}
      </SectionCard>
      {adding && <AddServerDialog onCancel={() => setAdding(false)} onAdd={add} />}
    </PageScroll>
  );
}
