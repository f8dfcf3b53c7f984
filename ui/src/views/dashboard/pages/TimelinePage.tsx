// Timeline: the daily summaries and the windows captured in the last hours.
import { useState } from "react";
import { PageScroll, SectionCard, Separated } from "../blocks";
import { summaryDate, activityTime } from "../captions";
import { FIRST_COMMANDS } from "../firstCommands";
import { useFetchOnMount, usePageRecord } from "../usePageRecord";

export type TimelineView = {
  summaries: { id: string; timestamp: number; level: string; text: string }[];
  activities: { id: number | string; timestamp: number; app: string; title: string; preview: string }[];
};

export const fallbackTimeline: TimelineView = { summaries: [], activities: [] };

export function TimelinePage() {
  const { record: view, send } = usePageRecord(fallbackTimeline);
  const [busy, setBusy] = useState(false);
  const refresh = () => {
    setBusy(true);
    return send(...FIRST_COMMANDS.timeline)
      .catch(() => undefined)
      .finally(() => setBusy(false));
  };
  useFetchOnMount(refresh);

  const summariesHeader = (
    <div className="dash-row dash-grow">
      <span>Daily Summaries</span>
      <div className="dash-spacer" />
      <button type="button" className="dash-btn" disabled={busy} onClick={() => void refresh()}>
        Refresh
      </button>
    </div>
  );
  const activityHeader = (
    <div className="dash-row dash-grow">
      <span>Recent Activity</span>
      <div className="dash-spacer" />
      <span className="dash-caption">Last 4 hours</span>
    </div>
  );
  return (
    <PageScroll>
      <SectionCard title="Daily Summaries" header={summariesHeader}>
        {view.summaries.length === 0 ? (
          <div className="dash-caption">
            {view.activities.length === 0
              ? "Nothing captured yet. Zanvel quietly records your front window locally as you work."
              : "No daily summary written yet. Zanvel summarizes each completed day automatically."}
          </div>
        ) : (
          <Separated>
            {view.summaries.map((summary) => (
              <div key={summary.id} className="dash-col">
                <div className="dash-caption dash-mono dash-accent-strong">{summaryDate(summary.timestamp)}</div>
                <div>{summary.text}</div>
              </div>
            ))}
          </Separated>
        )}
      </SectionCard>
      <SectionCard title="Recent Activity" header={activityHeader}>
        {view.activities.length === 0 ? (
          <div className="dash-caption">No window activity captured in the last 4 hours.</div>
        ) : (
          <Separated>
            {view.activities.map((activity) => (
              <div key={activity.id} className="dash-row dash-row--top" data-activity={activity.id}>
                <div className="dash-caption dash-mono dash-time">{activityTime(activity.timestamp)}</div>
                <div className="dash-col dash-grow">
                  <div className="dash-row">
                    <div className="dash-title">{activity.app}</div>
                    {activity.title && <div className="dash-caption">{activity.title}</div>}
                  </div>
                  {activity.preview && <div className="dash-caption">{activity.preview}</div>}
                </div>
              </div>
            ))}
          </Separated>
        )}
      </SectionCard>
    </PageScroll>
  );
}
