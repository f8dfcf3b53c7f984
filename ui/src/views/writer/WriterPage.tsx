// The writer bar: a chip while the writer thinks or reports, or the edit panel in which the user
// types an instruction, answers a clarifying question or cancels. It renders the core's view
// state and sends the instruction, the draft and the cancel back.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke, isInShell } from "../../common/bridge";
import { glassSurface, type AppearanceValues } from "../../common/appearance";
import { Face } from "../../common/face/Face";
import { usePrefersReducedMotion } from "../../common/useReducedMotion";
import { Bubble } from "../island/Bubbles";
import { DEFAULT_APP_STATE } from "../island/islandState";
import { editDerived, keyAction, previewState, type WriterMode, type WriterViewState } from "./writerState";
import { useAppearanceValues, useWriterState } from "./useWriterState";

type EditMode = Extract<WriterMode, { kind: "edit" }>;

function send(command: string, args: Record<string, unknown> = {}) {
  if (isInShell()) invoke(command, args).catch(() => undefined);
}

function Chip({ mode, look, reduceMotion }: { mode: WriterMode; look: AppearanceValues; reduceMotion: boolean }) {
  const surface = glassSurface(look.glass, look.appearance);
  const thinking = mode.kind === "thinking";
  const text = mode.kind === "status" ? mode.text : "";
  return (
    <button
      type="button"
      className={surface.useBlur ? "writer-chip drop-bubble--glass" : "writer-chip"}
      style={{ background: surface.backgroundColor, boxShadow: surface.boxShadow, color: surface.textColor, cursor: thinking ? "pointer" : "default" }}
      aria-label={thinking ? "Cancel writing" : text}
      title={thinking ? "Cancel writing" : undefined}
      onClick={thinking ? () => send("writer_cancel") : undefined}
    >
      <Face
        width={30}
        height={28}
        avatar={look.face.avatar}
        color={look.face.color}
        mood={look.face.mood}
        isLight={look.appearance === "light"}
        reduceMotion={reduceMotion}
        inputs={{ phase: thinking ? "thinking" : "idle", micClosed: false, micLevel: 0, outLevel: 0, awake: true, startAwake: true }}
      />
      {text !== "" && <span className="writer-chip-text">{text}</span>}
    </button>
  );
}

type PanelProps = {
  mode: EditMode;
  look: AppearanceValues;
  reduceMotion: boolean;
  draft: string;
  onDraft(draft: string): void;
};

function usePanelFocus(mode: EditMode) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [mode.clarifyQuestion]);
  return input;
}

function EditPanel({ mode, look, reduceMotion, draft, onDraft }: PanelProps) {
  const input = usePanelFocus(mode);
  const derived = editDerived(mode, draft);
  const surface = glassSurface(look.glass, look.appearance);
  const bubbleState = { ...DEFAULT_APP_STATE, ...look };
  const motion = { visible: true, exiting: false, reducedMotion: reduceMotion };

  const change = (next: string) => {
    onDraft(next);
    send("writer_draft_changed", { draft: next });
    if (mode.listening) send("writer_dictate_cancel");
  };
  const submit = () => {
    if (!derived.canSubmit) return;
    const instruction = draft;
    onDraft("");
    send("writer_submit", { instruction, dictated: false, guessIfEmpty: false });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const action = keyAction({ key: event.key, shiftKey: event.shiftKey, isComposing: event.nativeEvent.isComposing, keyCode: event.keyCode });
    if (action === null) return;
    event.preventDefault();
    if (action === "submit") submit();
    else send("writer_cancel");
  };

  return (
    <div
      className={surface.useBlur ? "writer-panel drop-bubble--glass" : "writer-panel"}
      style={{ width: derived.panelWidth, background: surface.backgroundColor, boxShadow: surface.boxShadow, color: surface.textColor }}
    >
      {derived.threadItems.length > 0 && (
        <div className="writer-clarify-thread">
          {derived.threadItems.map((item, index) => (
            <Bubble
              key={item.id}
              item={{ id: item.id, fromUser: item.fromUser, text: item.text, nudge: item.isNudge }}
              index={index}
              state={bubbleState}
              motion={motion}
              streaming={false}
              maxWidth={derived.panelWidth - 44}
              onLayout={() => undefined}
              onOpenChat={() => undefined}
              onDismissNudge={() => undefined}
            />
          ))}
        </div>
      )}
      <div className="writer-composer">
        <input
          ref={input}
          className="drop-composer-input writer-input"
          style={{ color: surface.textColor, caretColor: "rgb(56, 189, 247)" }}
          value={draft}
          placeholder={derived.placeholder}
          aria-label={derived.clarifying ? "Clarification reply" : "Edit instruction"}
          onChange={(event) => change(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="writer-hint">{mode.hint}</div>
      </div>
    </div>
  );
}

type StageProps = {
  state: WriterViewState;
  look: AppearanceValues;
  reduceMotion: boolean;
  draft: string;
  onDraft(draft: string): void;
};

// What the bar shows for a state: nothing when hidden, the chip while thinking or reporting, the
// edit panel while editing.
export function WriterStage({ state, look, reduceMotion, draft, onDraft }: StageProps) {
  const { mode } = state;
  return (
    <div data-view="writer" className="writer-stage" data-mode={mode.kind}>
      {(mode.kind === "thinking" || mode.kind === "status") && <Chip mode={mode} look={look} reduceMotion={reduceMotion} />}
      {mode.kind === "edit" && <EditPanel mode={mode} look={look} reduceMotion={reduceMotion} draft={draft} onDraft={onDraft} />}
    </div>
  );
}

export function WriterPage() {
  const [draft, setDraft] = useState(() => new URLSearchParams(window.location.search).get("draft") ?? "");
  const state = useWriterState(previewState(window.location.search), (next) => {
    if (next.mode.kind !== "edit") setDraft("");
  });
  const look = useAppearanceValues();
  const reduceMotion = usePrefersReducedMotion();
  return <WriterStage state={state} look={look} reduceMotion={reduceMotion} draft={draft} onDraft={setDraft} />;
}
