// The composer inside the widened drop: the face, the one-line text area, the chat tools or the
// prompt's step controls, the send button and, for agent prompts, the reply mode strip.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { Face } from "../../common/face/Face";
import type { FaceInputs } from "../../common/face/faceModel";
import { Icon } from "../../common/Icon";
import { basePalette, darkPalette, themePalette } from "../../common/palette";
import { AgentFace } from "./AgentFace";
import { agentKey } from "./agentLook";
import { activeProject, chatPlaceholder, REPLY_KINDS } from "./compose";
import { isAgentPrompt, isQuestionPrompt, type AppState, type IslandPromptItem } from "./islandState";
import { ProjectIcon } from "./ProjectIcon";
import { answerOf, currentQuestion, isAnswered, isFinalStep, isNoteStep, promptAccent, promptPlaceholder } from "./prompts";
import type { ComposeArea } from "./useCompose";
import type { IslandActions } from "./useIslandState";

const MIN_INPUT = 31;
const MAX_INPUT = 124;

type Props = { state: AppState; compose: ComposeArea; actions: IslandActions; faceInputs: FaceInputs; reduceMotion: boolean; onLayout(): void };

const isComposing = (event: React.KeyboardEvent) => event.nativeEvent.isComposing || event.keyCode === 229;

function ToolButton({ label, icon, onClick, active, children }: { label: string; icon?: string; onClick(): void; active?: boolean; children?: ReactNode }) {
  return (
    <button type="button" className={`drop-composer-tool-btn${active ? " drop-composer-tool-btn--active" : ""}`} aria-label={label} title={label}
      aria-expanded={active === undefined ? undefined : active} onClick={onClick}>
      {icon ? <Icon kind={icon} size={13} /> : children}
    </button>
  );
}

function ChatTools({ state, compose, actions, refocus }: { state: AppState; compose: ComposeArea; actions: IslandActions; refocus(): void }) {
  const project = activeProject(state);
  const projectButton = (
    <ToolButton label={project ? `Project: ${project.title}` : "Pick a project"} active={state.projectPickerOpen} onClick={() => { compose.togglePicker(); refocus(); }}>
      <ProjectIcon project={project} size={14} />
    </ToolButton>
  );
  if (state.projectPickerOpen) return <div className="drop-composer-tools">{projectButton}</div>;
  return (
    <div className="drop-composer-tools">
      {state.chat.length > 0 && <ToolButton label="New chat" icon="newChat" onClick={actions.newChat} />}
      {projectButton}
      <div className="drop-kind-toggle" role="group" aria-label="Reply target">
        {REPLY_KINDS.map(({ kind, label }) => (
          <button key={kind} type="button" className={`drop-kind-pill${state.dropChatKind === kind ? " drop-kind-pill--selected" : ""}`} aria-pressed={state.dropChatKind === kind}
            onClick={() => { actions.setReplyKind(state.dropChatKind === kind ? null : kind); refocus(); }}>{label}</button>
        ))}
      </div>
      <ToolButton label="Open Zanvel Agents Chat" icon="expand" onClick={() => { compose.close(false); actions.openChatWindow(); }} />
    </div>
  );
}

function PromptTrailing({ prompt, compose, accent }: { prompt: IslandPromptItem; compose: ComposeArea; accent: string }) {
  const c = compose.prompts;
  const draft = c.draft;
  const ready = c.canSubmit;
  const buttons: ReactNode[] = [];
  if (isQuestionPrompt(prompt) && prompt.questions.length > 0 && draft.stepIndex > 0) {
    buttons.push(<button key="back" type="button" className="drop-step-back-btn" aria-label="Back" title="Back" onClick={c.back}><Icon kind="chevronLeft" size={12} /></button>);
  }
  if (isFinalStep(prompt, draft)) {
    if (draft.replyMode === "askZanvel" && isAgentPrompt(prompt)) {
      buttons.push(<button key="ask" type="button" className="drop-ask-zanvel-btn" onClick={c.submit}>Ask Zanvel<Icon kind="sendArrow" size={12} /></button>);
    } else if (isNoteStep(prompt, draft)) {
      buttons.push(
        <button key="send" type="button" className={`drop-prompt-send-btn${ready ? " drop-prompt-send-btn--ready" : ""}`} disabled={!ready}
          style={ready ? { background: accent, color: basePalette.composerSendReadyInk } : undefined} onClick={c.submit}>Send<Icon kind="sendArrow" size={12} /></button>,
      );
    } else {
      buttons.push(
        <button key="send" type="button" className={`drop-send-btn${ready ? " drop-send-btn--ready" : ""}`} disabled={!ready} aria-label="Send" title="Send" onClick={c.submit}>
          <Icon kind="sendArrow" size={14} />
        </button>,
      );
    }
  } else {
    const question = currentQuestion(prompt, draft);
    const answered = question ? isAnswered(answerOf(draft, question.id)) : false;
    const last = draft.stepIndex === prompt.questions.length - 1;
    buttons.push(
      <button key="next" type="button" className="drop-step-next-btn" onClick={c.next}
        style={answered ? { background: accent, color: "#000000" } : { background: darkPalette.surfaceButton, color: "rgba(255, 255, 255, 0.92)" }}>
        {last ? "Review" : "Next"}<Icon kind="arrowRight" size={12} />
      </button>,
    );
  }
  return <>{buttons}</>;
}

export function Composer({ state, compose, actions, faceInputs, reduceMotion, onLayout }: Props) {
  const prompt = compose.prompts.active;
  const c = compose.prompts;
  const palette = themePalette(state.appearance === "light");
  const accent = prompt ? promptAccent(prompt, palette) : palette.accentSystem;
  const input = useRef<HTMLTextAreaElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const question = prompt ? currentQuestion(prompt, c.draft) : null;
  const text = !prompt ? compose.draft : question ? answerOf(c.draft, question.id).text : isNoteStep(prompt, c.draft) ? c.draft.noteDraft : compose.draft;
  const placeholder = prompt ? promptPlaceholder(prompt, c.draft) : chatPlaceholder(state);

  const refocus = () => requestAnimationFrame(() => input.current?.focus());
  useEffect(() => {
    if (compose.shouldFocus && compose.focusCount > 0) refocus();
  }, [compose.focusCount]);

  useLayoutEffect(() => {
    const area = input.current;
    if (area) {
      area.style.height = `${MIN_INPUT}px`;
      area.style.height = `${text === "" ? MIN_INPUT : Math.min(MAX_INPUT, Math.max(MIN_INPUT, area.scrollHeight))}px`;
    }
    if (box.current) compose.reportComposerHeight(box.current.getBoundingClientRect().height);
    onLayout();
  }, [text, prompt?.id, c.draft.stepIndex, state.projectPickerOpen]);

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new ResizeObserver(() => compose.reportComposerHeight(element.getBoundingClientRect().height));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const change = (value: string) => {
    if (!prompt) return compose.setDraft(value);
    if (question) return c.changeText(question.id, value);
    if (isNoteStep(prompt, c.draft)) return c.changeText(null, value);
    compose.setDraft(value);
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLTextAreaElement>) => {
    if (isComposing(event)) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      event.stopPropagation();
      if (!prompt) return compose.send();
      if (isFinalStep(prompt, c.draft)) c.submit();
      else c.next();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      if (state.projectPickerOpen) compose.closePicker();
      else compose.close(true);
    }
  };

  const face = prompt && isAgentPrompt(prompt)
    ? <AgentFace agentKey={agentKey(prompt)} avoidingZanvelColor={state.face.color} inputs={faceInputs} width={28} height={28} reduceMotion={reduceMotion} />
    : <Face inputs={faceInputs} width={28} height={28} avatar={state.face.avatar} color={state.face.color} mood={state.face.mood} reduceMotion={reduceMotion} />;
  const showTools = !prompt && !state.chatReplying && (state.projectPickerOpen || compose.draft === "");
  const ready = compose.draft.trim() !== "";

  return (
    <div className="drop-composer" ref={box}>
      <div className="drop-composer-row">
        <span className="drop-composer-face">{face}</span>
        <div className="drop-composer-input-wrap">
          {text === "" && <span className="drop-composer-placeholder" aria-hidden="true">{placeholder}</span>}
          <textarea ref={input} className="drop-composer-input" rows={1} aria-label={placeholder} value={text} style={{ caretColor: accent }}
            onChange={(e) => change(e.target.value)} onKeyDown={onKeyDown} />
        </div>
        {showTools && <ChatTools state={state} compose={compose} actions={actions} refocus={refocus} />}
        <div className="drop-composer-trailing-wrap">
          {prompt ? <PromptTrailing prompt={prompt} compose={compose} accent={accent} /> : (
            <button type="button" className={`drop-send-btn${ready ? " drop-send-btn--ready" : ""}`} disabled={!ready} aria-label="Send" title="Send" onClick={compose.send}>
              <Icon kind="sendArrow" size={14} />
            </button>
          )}
        </div>
      </div>
      {prompt && isAgentPrompt(prompt) && (
        <div className="drop-prompt-mode-strip">
          <div className="drop-mode-pill-group" role="group" aria-label="Reply destination">
            {(["direct", "askZanvel"] as const).map((mode) => (
              <button key={mode} type="button" className={`drop-mode-pill${c.draft.replyMode === mode ? " drop-mode-pill--selected" : ""}`} aria-pressed={c.draft.replyMode === mode}
                onClick={() => c.setReplyMode(mode)}>{mode === "direct" ? "Direct" : "Ask Zanvel"}</button>
            ))}
          </div>
          <span className="drop-prompt-mode-hint">{c.draft.replyMode === "direct" ? `Direct to ${prompt.agent}` : "Opens Zanvel chat"}</span>
        </div>
      )}
    </div>
  );
}
