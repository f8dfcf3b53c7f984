// Help: the basics of talking to Zanvel, onboarding replay and quit.
import { PageScroll, SectionCard, Separated } from "../blocks";
import { invokeDashboard } from "../commands";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type HelpView = { wakePhrase: string; talkKeyLabel: string; platformLabel: string };

export const fallbackHelp: HelpView = { wakePhrase: "Hey Zanvel", talkKeyLabel: "right Ctrl", platformLabel: "Desktop" };

export function helpRows(view: HelpView): [string, string][] {
  const key = view.talkKeyLabel;
  return [
    ["Talk", `Tap ${key} to talk, tap again to end, or hold it. Or say “${view.wakePhrase}”.`],
    ["Write", `In any text field, double tap ${key} to edit; tap once more to draft, fix or rewrite from context.`],
    ["The drop", "Drag it to any edge. Hover for Chat and Dashboard."],
    [`Your ${view.platformLabel}`, "Ask her to open apps, switch tabs, type or click. She asks before anything risky."],
    ["Stop", `Hold ${key} and press Esc to stop everything.`],
    ["Anything else", "Just ask Zanvel how something works."],
  ];
}

export function HelpPage() {
  const { record: view, send } = usePageRecord(fallbackHelp);
  useFetchOnMount(() => send(...FIRST_COMMANDS.help));
  const act = (action: string) => ignoreFailure(invokeDashboard("dashboard_help_action", { action }));
  return (
    <PageScroll>
      <SectionCard title="Basics">
        <Separated>
          {helpRows(view).map(([title, detail]) => (
            <div key={title} className="dash-row dash-row--top">
              <div className="dash-title dash-help-title">{title}</div>
              <div className="dash-caption">{detail}</div>
            </div>
          ))}
        </Separated>
      </SectionCard>
      <SectionCard title="Actions">
        <div className="dash-row">
          <button type="button" className="dash-btn" onClick={() => act("replayOnboarding")}>
            Replay Onboarding
          </button>
          <div className="dash-spacer" />
          <button type="button" className="dash-btn dash-btn--danger" onClick={() => act("quit")}>
            Quit Zanvel
          </button>
        </div>
      </SectionCard>
    </PageScroll>
  );
}
