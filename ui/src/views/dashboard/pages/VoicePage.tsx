// Voice & Keys: the speaking voice, the speech engine, the wake word, meeting notes, the talk
// shortcuts and the writer's two prompt texts.
import { useState } from "react";
import { Divider, Keycap, PageScroll, SectionCard, Separated, SettingRow, ToggleSwitch } from "../blocks";
import { NO_MICROPHONE, WITHOUT_MICROPHONE } from "../captions";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type VoiceView = {
  voice: string;
  voices: string[];
  speechEngine: string;
  wakeWord: boolean;
  wakePhrase: string;
  defaultWakePhrase: string;
  meetingNotes: boolean;
  writerTapRules: string;
  writerEditRules: string;
  defaultWriterTapRules: string;
  defaultWriterEditRules: string;
  talkKeyLabel: string;
  // "granted", "missing" or "unknown", as the permission rows have it.
  microphone: string;
};

export const fallbackVoice: VoiceView = {
  voice: "Aoede",
  voices: ["Aoede", "Kore", "Leda", "Puck", "Charon", "Fenrir"],
  speechEngine: "parakeet",
  wakeWord: true,
  wakePhrase: "Hey Zanvel",
  defaultWakePhrase: "Hey Zanvel",
  meetingNotes: true,
  writerTapRules: "",
  writerEditRules: "",
  defaultWriterTapRules: "",
  defaultWriterEditRules: "",
  talkKeyLabel: "right Ctrl",
  microphone: "unknown",
};

export const VOICE_DESCRIPTIONS: Record<string, string> = {
  Aoede: "Warm and natural",
  Kore: "Clear and steady",
  Leda: "Light and conversational",
  Puck: "Bright and lively",
  Charon: "Deep and calm",
  Fenrir: "Crisp and direct",
};

// Typed text of the phrase field and the two rule areas; null follows the record.
type Drafts = { phrase: string | null; tap: string | null; edit: string | null };
const NO_DRAFTS: Drafts = { phrase: null, tap: null, edit: null };

function VoiceTiles({ view, choose }: { view: VoiceView; choose: (voice: string) => void }) {
  return (
    <div className="dash-grid-2">
      {view.voices.map((voice) => {
        const chosen = voice === view.voice;
        return (
          <button key={voice} type="button" data-voice={voice} className={chosen ? "dash-tile dash-tile--selected" : "dash-tile"} onClick={() => choose(voice)}>
            <div className="dash-row">
              <span className={chosen ? "dash-accent-text" : "dash-secondary-text"}>{chosen ? "●" : "○"}</span>
              <div className="dash-col">
                <div className="dash-title">{voice}</div>
                {VOICE_DESCRIPTIONS[voice] !== undefined && <div className="dash-caption">{VOICE_DESCRIPTIONS[voice]}</div>}
              </div>
            </div>
          </button>
        );
      })}
    </div>
  );
}

function TalkShortcuts({ keyLabel }: { keyLabel: string }) {
  const rows: [string, string, string][] = [
    [`Tap ${keyLabel}`, "Talk", "Tap to talk openly, tap again to end. Or hold the key while you speak and release to hear Zanvel’s reply."],
    [`Double tap ${keyLabel}`, "Write", "In a text field, opens the edit bar. Say what to change, or tap once more and Zanvel drafts, fixes or rewrites from context."],
    [`${keyLabel} + Esc`, "Stop everything", "Ends the active voice conversation and stops whatever she is doing immediately."],
  ];
  return (
    <Separated>
      {rows.map(([cap, title, caption]) => (
        <div key={title} className="dash-row dash-row--top">
          <Keycap label={cap} />
          <div className="dash-col">
            <div className="dash-title">{title}</div>
            <div className="dash-caption">{caption}</div>
          </div>
        </div>
      ))}
    </Separated>
  );
}

export function VoicePage() {
  const { record: view, send: sendRecord } = usePageRecord(fallbackVoice);
  const [drafts, setDrafts] = useState<Drafts>(NO_DRAFTS);
  const [phraseSaved, setPhraseSaved] = useState(false);
  const [rulesSaved, setRulesSaved] = useState(false);
  // A reply clears only the drafts its own request saved; other typed text stays.
  const send = (payload: Record<string, unknown>, saves: (keyof Drafts)[] = []) =>
    ignoreFailure(
      sendRecord("dashboard_voice_update", { payload }).then((reply) => {
        if (reply && saves.length > 0) setDrafts((current) => ({ ...current, ...Object.fromEntries(saves.map((key) => [key, null])) }));
      }),
    );
  useFetchOnMount(() => sendRecord(...FIRST_COMMANDS.voice));

  const texts = { phrase: drafts.phrase ?? view.wakePhrase, tap: drafts.tap ?? view.writerTapRules, edit: drafts.edit ?? view.writerEditRules };
  const edit = (change: Partial<Drafts>) => setDrafts((current) => ({ ...current, ...change }));
  const rulesAreDefault = texts.tap === view.defaultWriterTapRules && texts.edit === view.defaultWriterEditRules;
  const rulesChanged = texts.tap !== view.writerTapRules || texts.edit !== view.writerEditRules;
  return (
    <PageScroll>
      <SectionCard title="Voice">
        <VoiceTiles view={view} choose={(voice) => send({ voice })} />
      </SectionCard>
      <SectionCard title="Speech Recognition">
        <SettingRow
          title="On-device engine"
          caption="Hears the wake word and your dictation in the edit bar. Parakeet downloads about 480 MB once and stays loaded."
        >
          <div className="dash-segmented">
            <button type="button" className={view.speechEngine === "parakeet" ? "active" : ""} onClick={() => send({ speechEngine: "parakeet" })}>
              Parakeet
            </button>
          </div>
        </SettingRow>
      </SectionCard>
      <SectionCard title="Wake Word">
        <SettingRow
          title="Listen for a wake word"
          caption="While idle, Zanvel listens locally for the phrase below and opens a conversation. No audio leaves your computer until she wakes."
        >
          <ToggleSwitch checked={view.wakeWord} label="Listen for a wake word" onChange={(value) => send({ wakeWord: value })} />
        </SettingRow>
        {view.microphone === "missing" && (
          <div className="dash-caption dash-warn" data-note="microphone">
            {NO_MICROPHONE} The wake word needs one. {WITHOUT_MICROPHONE}
          </div>
        )}
        <Divider />
        <div className="dash-row">
          <div className="dash-col">
            <div className="dash-title">Wake phrase</div>
            <div className="dash-caption">Two or more words wake her less by accident.</div>
            {phraseSaved && <div className="dash-caption dash-ok">Saved. Zanvel now listens for “{view.wakePhrase}”.</div>}
          </div>
          <div className="dash-spacer" />
          <input
            className="dash-input dash-phrase-field"
            aria-label="Wake phrase"
            placeholder={view.defaultWakePhrase}
            value={texts.phrase}
            disabled={!view.wakeWord}
            onChange={(event) => {
              edit({ phrase: event.target.value });
              setPhraseSaved(false);
            }}
          />
          <button
            type="button"
            className="dash-btn dash-btn--primary"
            disabled={!view.wakeWord || texts.phrase.trim() === view.wakePhrase}
            onClick={() => {
              setPhraseSaved(true);
              send({ wakePhrase: texts.phrase }, ["phrase"]);
            }}
          >
            Save
          </button>
        </div>
      </SectionCard>
      <SectionCard title="Meeting Notes">
        <SettingRow
          title="Offer notes during calls"
          caption="When a call app or browser starts using the microphone, Zanvel asks to take notes, transcribes locally, and saves a summary to memory when the call ends."
        >
          <ToggleSwitch checked={view.meetingNotes} label="Offer notes during calls" onChange={(value) => send({ meetingNotes: value })} />
        </SettingRow>
      </SectionCard>
      <SectionCard title="Talk Shortcuts">
        <TalkShortcuts keyLabel={view.talkKeyLabel} />
      </SectionCard>
      <SectionCard title="Writer Prompts">
        <div className="dash-col">
          <div className="dash-title">From context</div>
          <div className="dash-caption">How Zanvel replies, fixes, finishes your sentence and answers /f lines.</div>
          <textarea
            className="dash-textarea dash-mono"
            aria-label="From context rules"
            value={texts.tap}
            onChange={(event) => {
              edit({ tap: event.target.value });
              setRulesSaved(false);
            }}
          />
        </div>
        <div className="dash-col">
          <div className="dash-title">Edit bar</div>
          <div className="dash-caption">How Zanvel applies what you type or say in the edit bar, and highlighted text.</div>
          <textarea
            className="dash-textarea dash-mono"
            aria-label="Edit bar rules"
            value={texts.edit}
            onChange={(event) => {
              edit({ edit: event.target.value });
              setRulesSaved(false);
            }}
          />
        </div>
        <div className="dash-row">
          <span className="dash-caption">The reply format and safety rules stay built in.</span>
          {rulesSaved && <span className="dash-caption dash-ok">Saved</span>}
          <div className="dash-spacer" />
          <button
            type="button"
            className="dash-btn"
            disabled={rulesAreDefault}
            onClick={() => {
              setRulesSaved(true);
              send({ resetWriterRules: true }, ["tap", "edit"]);
            }}
          >
            Reset to Default
          </button>
          <button
            type="button"
            className="dash-btn dash-btn--primary"
            disabled={!rulesChanged}
            onClick={() => {
              setRulesSaved(true);
              send({ writerTapRules: texts.tap, writerEditRules: texts.edit }, ["tap", "edit"]);
            }}
          >
            Save
          </button>
        </div>
      </SectionCard>
    </PageScroll>
  );
}
