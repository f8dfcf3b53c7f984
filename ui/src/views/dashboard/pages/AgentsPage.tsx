// Agent Sessions: the coding-agent program, the developer copy, idle routing and live sessions.
import { useState } from "react";
import { PageScroll, SectionCard, Separated, SettingRow, StatusDot } from "../blocks";
import { idleChoiceActive } from "../captions";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type AgentsView = {
  vekInstalled: boolean;
  deskPath: string;
  idleThresholdSeconds: number;
  socketPath: string;
  sessions: { id: string; agent: string; title: string; cwd: string; surface: string; state: string; paneId: string }[];
};

export const fallbackAgents: AgentsView = {
  vekInstalled: false,
  deskPath: "~/projects/zanvel-chat",
  idleThresholdSeconds: 120,
  socketPath: "",
  sessions: [],
};

const IDLE_CHOICES: [string, number][] = [
  ["1 min", 60],
  ["2 min", 120],
  ["5 min", 300],
];

export function AgentsPage() {
  const { record: view, send: sendRecord } = usePageRecord(fallbackAgents);
  const [folder, setFolder] = useState(fallbackAgents.deskPath);
  const send = (command: string, args?: Record<string, unknown>) =>
    sendRecord(command, args).then((reply) => {
      if (reply) setFolder(reply.deskPath);
      return reply;
    });
  useFetchOnMount(() => send(...FIRST_COMMANDS.agents));
  const update = (args: Record<string, unknown>) => ignoreFailure(send("dashboard_agents_update", args));

  return (
    <PageScroll>
      <SectionCard title="Coding Agents">
        <Separated>
          <SettingRow
            title="vek sub-agents"
            caption={
              view.vekInstalled
                ? "Installed. Zanvel can hand jobs to sub-agents in Zanvel Agents Chat."
                : "Install vek sub-agents that work for you and Zanvel can monitor."
            }
          >
            <button type="button" className="dash-btn" disabled={view.vekInstalled}>
              {view.vekInstalled ? "Installed" : "Install"}
            </button>
          </SettingRow>
          <SettingRow title="Developer copy" caption="A Zanvel Agents Chat checkout. When set, hand-offs run there instead of the bundled app.">
            <input
              className="dash-input dash-mono dash-folder-field"
              aria-label="Developer copy"
              value={folder}
              onChange={(event) => setFolder(event.target.value)}
              onBlur={() => update({ deskPath: folder })}
            />
          </SettingRow>
          <div className="dash-row">
            <div className="dash-title">Route to iPhone when idle</div>
            <div className="dash-spacer" />
            <div className="dash-segmented">
              {IDLE_CHOICES.map(([label, seconds]) => (
                <button
                  key={seconds}
                  type="button"
                  className={idleChoiceActive(seconds, view.idleThresholdSeconds) ? "active" : ""}
                  onClick={() => update({ idleThresholdSeconds: seconds })}
                >
                  {label}
                </button>
              ))}
            </div>
          </div>
          {view.sessions.length === 0 ? (
            <div className="dash-caption dash-mono">No live interactive agents connected. Socket: {view.socketPath}</div>
          ) : (
            <Separated>
              {view.sessions.map((session) => (
                <div key={session.id} className="dash-row" data-session={session.id}>
                  <StatusDot tone={session.state === "working" ? "accent" : "ok"} />
                  <div className="dash-col">
                    <div className="dash-title">
                      {session.agent} · {session.title !== "" ? session.title : session.cwd}
                    </div>
                    <div className="dash-caption dash-mono">
                      {[session.surface, session.state, ...(session.paneId !== "" ? [session.paneId] : [])].join(" · ")}
                    </div>
                  </div>
                </div>
              ))}
            </Separated>
          )}
        </Separated>
      </SectionCard>
    </PageScroll>
  );
}
