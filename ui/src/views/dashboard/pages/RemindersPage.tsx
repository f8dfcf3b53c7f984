// Reminders: the scheduled reminders, the brief, wrap and nudge settings, the last deliveries.
import { useState } from "react";
import { PageScroll, SectionCard, Separated, SettingRow, ToggleSwitch } from "../blocks";
import { reminderWhen, repeatLabel } from "../captions";
import { FIRST_COMMANDS } from "../firstCommands";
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

// The times each brief takes, as the core's rule has them: the morning brief runs only between
// its time and noon.
export const MORNING_TIMES = "The morning brief runs before noon: use a time from 00:00 to 11:59.";
export const BRIEF_TIMES = "Use a time from 00:00 to 23:59, as HH:MM.";

export function briefTimeRefusal(morning: boolean, text: string): string | null {
  const time = text.trim();
  const match = /^(\d\d):(\d\d)$/.exec(time);
  const fits = match !== null && Number(match[1]) < 24 && Number(match[2]) < 60;
  if (!fits) return morning ? MORNING_TIMES : BRIEF_TIMES;
  return morning && time >= "12:00" ? MORNING_TIMES : null;
}

// A brief's time: saved on Enter and on leaving the field, refused with the reason when the
// brief does not take it; the morning field says which times it takes.
function BriefTimeField({ morning, label, value, disabled, onChange, onSave }: {
  morning: boolean; label: string; value: string; disabled: boolean; onChange(value: string): void; onSave(value: string): void;
}) {
  const refusal = disabled ? null : briefTimeRefusal(morning, value);
  const save = () => {
    if (refusal === null) onSave(value);
  };
  const noteId = `${morning ? "morning" : "evening"}-time-note`;
  const note = refusal ?? (morning ? "Before noon, 00:00 to 11:59" : null);
  return (
    <div className="dash-col dash-time-col">
      <input
        className="dash-input dash-mono dash-time-field"
        aria-label={label}
        aria-invalid={refusal !== null}
        aria-describedby={note !== null ? noteId : undefined}
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          // Enter leaves the field, which saves it.
          if (event.key === "Enter") event.currentTarget.blur();
        }}
        onBlur={save}
      />
      {note !== null && <div id={noteId} className={refusal !== null ? "dash-caption dash-error" : "dash-caption"}>{note}</div>}
    </div>
  );
}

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
  useFetchOnMount(() => send(...FIRST_COMMANDS.reminders));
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
            <BriefTimeField morning label="Morning brief time" value={morningTime} disabled={!view.morningBrief}
              onChange={setMorningTime} onSave={(time) => update({ morningTime: time })} />
            <ToggleSwitch checked={view.morningBrief} label="Morning brief" onChange={(value) => update({ morningBrief: value })} />
          </SettingRow>
          <SettingRow title="Evening wrap" caption="What moved today and what is still unfinished.">
            <BriefTimeField morning={false} label="Evening wrap time" value={eveningTime} disabled={!view.eveningWrap}
              onChange={setEveningTime} onSave={(time) => update({ eveningTime: time })} />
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
