// Privacy: the permissions, activity capture (pause, ignore list) and the two start-up settings.
import { useState } from "react";
import { failureText } from "../../../common/bridge";
import { microphoneMissing, NO_MICROPHONE, WITHOUT_MICROPHONE } from "../captions";
import { Divider, PageScroll, SectionCard, Separated, SettingRow, StatusDot, ToggleSwitch } from "../blocks";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";
import type { PermissionRow } from "./HomePage";

export type PrivacyView = {
  platformLabel: string;
  permissions: PermissionRow[];
  capturePaused: boolean;
  ignoreList: string[];
  launchAtLogin: boolean;
  showInDock: boolean;
};

export const fallbackPrivacy: PrivacyView = {
  platformLabel: "System",
  permissions: [
    { id: "microphone", title: "Microphone", detail: "Lets Zanvel hear you when you hold the talk key, and listen for her wake word.", state: "granted" },
    { id: "screen", title: "Screen", detail: "Lets Zanvel see the active screen while a voice conversation is open.", state: "granted" },
    { id: "accessibility", title: "Accessibility", detail: "Lets Zanvel read controls, switch tabs, and act on your desktop when asked.", state: "granted" },
  ],
  capturePaused: false,
  ignoreList: [],
  launchAtLogin: true,
  showInDock: false,
};

// The list after adding the trimmed entry, unchanged when one equal to it ignoring case is there.
export function withIgnoreEntry(list: string[], entry: string): string[] {
  const wanted = entry.trim();
  return list.some((present) => present.toLowerCase() === wanted.toLowerCase()) ? list : [...list, wanted];
}

function stateText(row: PermissionRow): { text: string; className: string } {
  const { state } = row;
  if (state === "granted") return { text: "Working", className: "dash-caption dash-ok" };
  if (row.id === "microphone" && state === "missing") return { text: "Not found", className: "dash-caption dash-warn" };
  if (state === "restart") return { text: "Allowed, restart needed", className: "dash-caption dash-warn" };
  return { text: "Not working", className: "dash-caption dash-warn" };
}

export function PrivacyPage() {
  const { record: view, send } = usePageRecord(fallbackPrivacy);
  const [entry, setEntry] = useState("");
  const [startupFailure, setStartupFailure] = useState<string | null>(null);
  useFetchOnMount(() => send(...FIRST_COMMANDS.privacy));
  const run = (command: string, args?: Record<string, unknown>) => ignoreFailure(send(command, args));
  // A start-up switch whose effect failed stays as it was; the failure shows under the switches.
  const setStartup = (args: Record<string, unknown>) => {
    setStartupFailure(null);
    send("dashboard_privacy_set_startup", args).catch((error: unknown) => setStartupFailure(failureText(error)));
  };
  const pause = (minutes: number | null) => run("dashboard_privacy_pause_capture", { minutes });
  const add = () => {
    run("dashboard_privacy_set_ignore_list", { entries: withIgnoreEntry(view.ignoreList, entry) });
    setEntry("");
  };

  const header = (
    <div className="dash-row dash-grow">
      <span>{view.platformLabel} Permissions</span>
      <div className="dash-spacer" />
      <button type="button" className="dash-btn dash-btn--link" onClick={() => run("dashboard_privacy_get")}>
        Refresh
      </button>
    </div>
  );
  return (
    <PageScroll>
      <SectionCard title="System Permissions" header={header}>
        <Separated>
          {view.permissions.map((row) => {
            const state = stateText(row);
            const noMicrophone = microphoneMissing([row]);
            return (
              <div key={row.id} className="dash-row" data-permission={row.id}>
                <StatusDot tone={row.state === "granted" ? "ok" : "warn"} />
                <div className="dash-col dash-grow">
                  <div className="dash-row">
                    <div className="dash-title">{row.title}</div>
                    <div className={state.className}>{state.text}</div>
                  </div>
                  <div className="dash-caption">{noMicrophone ? `${NO_MICROPHONE} ${WITHOUT_MICROPHONE}` : row.detail}</div>
                </div>
              </div>
            );
          })}
        </Separated>
      </SectionCard>
      <SectionCard title="Memory capture">
        <div className="dash-row dash-row--wrap">
          <StatusDot tone={view.capturePaused ? "warn" : "ok"} />
          <div className="dash-col">
            <div className="dash-title">{view.capturePaused ? "Capture is paused" : "Capturing active window text"}</div>
            <div className="dash-caption">Stored locally in activity.sqlite.</div>
          </div>
          <div className="dash-spacer" />
          {view.capturePaused ? (
            <button type="button" className="dash-btn dash-btn--primary" onClick={() => pause(0)}>
              Resume
            </button>
          ) : (
            <div className="dash-row dash-row--tight">
              <span className="dash-caption">Pause</span>
              <button type="button" className="dash-btn" onClick={() => pause(15)}>
                15 min
              </button>
              <button type="button" className="dash-btn" onClick={() => pause(60)}>
                1 hour
              </button>
              <button type="button" className="dash-btn" onClick={() => pause(null)}>
                Until I resume
              </button>
            </div>
          )}
        </div>
        <Divider />
        <div className="dash-col dash-col--gap-sm">
          <div className="dash-title">Ignore list</div>
          <div className="dash-row">
            <input
              className="dash-input dash-grow"
              aria-label="Ignore entry"
              placeholder="App name or website (e.g. Slack, mail.google.com)"
              value={entry}
              onChange={(event) => setEntry(event.target.value)}
            />
            <button type="button" className="dash-btn" disabled={entry.trim() === ""} onClick={add}>
              Add
            </button>
          </div>
          {view.ignoreList.map((item, index) => (
            <div key={`${item}-${index}`} className="dash-row dash-tile" data-ignore={item}>
              <span>{item}</span>
              <div className="dash-spacer" />
              <button
                type="button"
                className="dash-btn"
                onClick={() => run("dashboard_privacy_set_ignore_list", { entries: view.ignoreList.filter((present) => present !== item) })}
              >
                Remove
              </button>
            </div>
          ))}
        </div>
        <Divider />
        <div className="dash-caption">
          Never captured: password managers, private windows, sign-in pages, and banking or payment sites; secrets are masked automatically.
        </div>
      </SectionCard>
      <SectionCard title="Startup">
        <Separated>
          <SettingRow title="Launch at Login" caption="Starts Zanvel quietly in the system tray. Only the wake word listens, if it is on.">
            <ToggleSwitch checked={view.launchAtLogin} label="Launch at Login" onChange={(value) => setStartup({ launchAtLogin: value })} />
          </SettingRow>
          <SettingRow title="Desktop shortcut" caption="Keeps a Zanvel shortcut on the desktop. Opening it while Zanvel runs opens Zanvel Chat.">
            <ToggleSwitch checked={view.showInDock} label="Desktop shortcut" onChange={(value) => setStartup({ showInDock: value })} />
          </SettingRow>
        </Separated>
        {startupFailure !== null && (
          <div className="dash-caption dash-error" role="alert">
            {startupFailure}
          </div>
        )}
      </SectionCard>
    </PageScroll>
  );
}
