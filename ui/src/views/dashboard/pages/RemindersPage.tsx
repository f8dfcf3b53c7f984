// Reminders: the scheduled reminders, the brief, wrap and nudge settings, the last deliveries.
import { useState } from "react";
import { PageScroll, SectionCard, Separated, SettingRow, ToggleSwitch } from "../blocks";
import { reminderWhen, repeatLabel } from "../captions";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type RemindersView = {
  reminders: { id: string; text: string; at: number | null; repeat: string; everyMinutes: number | null; prompt: boolean }[];
  morningBrief: boolean;
  morningTime: string;
  eveningWrap: boolean;
  eveningTime: string;
  nudges: boolean;
  history: { id: string; at: string; kind: string; text: string }[];
};

export const fallbackReminders: RemindersView = {
  reminders: [],
  morningBrief: false,
  morningTime: "08:45",
  eveningWrap: false,
  eveningTime: "16:45",
  nudges: true,
  history: [],
};

export function RemindersPage() {
  const { record: view, send: sendRecord } = usePageRecord(fallbackReminders);
  const [morningTime, setMorningTime] = useState(fallbackReminders.morningTime);
  const [eveningTime, setEveningTime] = useState(fallbackReminders.eveningTime);
  const send = (command: string, args?: Record<string, unknown>) =>
    sendRecord(command, args).then((reply) => {
      if (reply) {
        setMorningTime(reply.morningTime);
        setEveningTime(reply.eveningTime);
      }
      return reply;
    });
  useFetchOnMount(() => send("dashboard_reminders_get"));
  const update = (payload: Record<string, unknown>) => ignoreFailure(send("dashboard_reminders_update", { payload }));

  const count = view.reminders.length === 0 ? "None" : String(view.reminders.length);
  const header = (
    <div className="dash-row dash-grow">
      <span>Upcoming Reminders</span>
      <div className="dash-spacer" />
      <span className="dash-caption">{count}</span>
    </div>
  );
  return (
    <PageScroll>
      <SectionCard title="Upcoming Reminders" header={header}>
        {view.reminders.length === 0 ? (
          <div className="dash-caption">No upcoming reminders. Ask Zanvel to remind you about anything.</div>
        ) : (
          <Separated>
            {view.reminders.map((reminder) => {
              const repeat = repeatLabel(reminder.repeat, reminder.everyMinutes);
              return (
                <div key={reminder.id} className="dash-row" data-reminder={reminder.id}>
                  <div className="dash-col dash-grow">
                    <div className="dash-title">{reminder.text}</div>
                    <div className="dash-row">
                      <span className="dash-caption dash-mono">{reminderWhen(reminder.at)}</span>
                      {repeat !== null && <span className="dash-pill">{repeat}</span>}
                      {reminder.prompt && <span className="dash-pill">Prompt</span>}
                    </div>
                  </div>
                  <button type="button" className="dash-btn" onClick={() => ignoreFailure(send("dashboard_reminders_cancel", { id: reminder.id }))}>
                    Cancel
                  </button>
                </div>
              );
            })}
          </Separated>
        )}
      </SectionCard>
      <SectionCard title="Briefs & Nudges">
        <Separated>
          <SettingRow title="Morning brief" caption="Yesterday’s highlights and today’s focus.">
            <input
              className="dash-input dash-mono dash-time-field"
              aria-label="Morning brief time"
              value={morningTime}
              disabled={!view.morningBrief}
              onChange={(event) => setMorningTime(event.target.value)}
              onBlur={() => update({ morningTime })}
            />
            <ToggleSwitch checked={view.morningBrief} label="Morning brief" onChange={(value) => update({ morningBrief: value })} />
          </SettingRow>
          <SettingRow title="Evening wrap" caption="What moved today and what is still unfinished.">
            <input
              className="dash-input dash-mono dash-time-field"
              aria-label="Evening wrap time"
              value={eveningTime}
              disabled={!view.eveningWrap}
              onChange={(event) => setEveningTime(event.target.value)}
              onBlur={() => update({ eveningTime })}
            />
            <ToggleSwitch checked={view.eveningWrap} label="Evening wrap" onChange={(value) => update({ eveningWrap: value })} />
          </SettingRow>
          <SettingRow title="Nudges" caption="Short proactive tips and check-ins, capped at 4 per day.">
            <ToggleSwitch checked={view.nudges} label="Nudges" onChange={(value) => update({ nudges: value })} />
          </SettingRow>
        </Separated>
      </SectionCard>
      <SectionCard title="Last Delivered Messages">
        {view.history.length === 0 ? (
          <div className="dash-caption">No reminders, briefs, or nudges have been delivered yet.</div>
        ) : (
          <Separated>
            {view.history.map((entry) => (
              <div key={entry.id} className="dash-row dash-row--top">
                <span className="dash-pill">{entry.kind}</span>
                <div className="dash-col dash-grow">
                  <div>{entry.text}</div>
                  <div className="dash-caption dash-mono">{entry.at}</div>
                </div>
              </div>
            ))}
          </Separated>
        )}
      </SectionCard>
    </PageScroll>
  );
}
