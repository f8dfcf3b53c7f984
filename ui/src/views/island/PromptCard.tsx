// The prompt card in the compose area: header with pager and actions, the question tabs, and
// the current question, the review step or the finished summary.
import { useEffect, useRef, type CSSProperties } from "react";
import { glassSurface, toRgba } from "../../common/appearance";
import { Icon } from "../../common/Icon";
import { renderBubbleInline } from "../../common/markdown/inline";
import { themePalette, type ThemePalette } from "../../common/palette";
import { bubbleMotion, type Motion } from "./Bubbles";
import { isQuestionPrompt, type AppState, type IslandPromptItem, type PromptQuestion } from "./islandState";
import { answerOf, finishedLines, isAnswered, isNoteStep, promptAccent, reviewSummary, sourceLabel, stepBadge, type PromptDraft } from "./prompts";
import type { PromptController } from "./usePromptController";

type CardContext = { prompt: IslandPromptItem; controller: PromptController; palette: ThemePalette; accent: string; dark: boolean; ink: string; reducedMotion: boolean; focus(): void };

const ring = (width: number, colour: string) => `inset 0 0 0 ${width}px ${colour}`;

function MiniButton({ label, icon, onClick, disabled, style }: { label: string; icon: string; onClick(): void; disabled?: boolean; style?: CSSProperties }) {
  return (
    <button type="button" className="drop-prompt-mini-btn" aria-label={label} title={label} disabled={disabled} style={style}
      onClick={(e) => { e.stopPropagation(); onClick(); }}>
      <Icon kind={icon} size={11} />
    </button>
  );
}

function Header({ prompt, controller, palette, accent, canLeaveUnread }: CardContext & { canLeaveUnread: boolean }) {
  const count = controller.prompts.length;
  const cancelStyle = { "--cancel-bg": palette.surfaceRow, "--cancel-hover-bg": palette.surfaceButton, "--cancel-ink": palette.textSecondary, "--cancel-hover-ink": palette.textPrimary } as CSSProperties;
  return (
    <div className="drop-prompt-header" onClick={(e) => e.stopPropagation()}>
      <span className="drop-prompt-dot" style={{ background: accent }} />
      <span className="drop-prompt-source" style={{ color: palette.textSecondary }}>{sourceLabel(prompt)}</span>
      <span className="drop-prompt-header-actions">
        {count > 1 && (
          <>
            <span className="drop-prompt-pager" style={{ background: palette.surfaceRow }}>
              <MiniButton label="Previous notification" icon="chevronLeft" disabled={controller.index === 0} onClick={() => controller.selectIndex(controller.index - 1)} />
              <span className="drop-prompt-pager-count">{`${controller.index + 1}/${count}`}</span>
              <MiniButton label="Next notification" icon="chevronRight" disabled={controller.index >= count - 1} onClick={() => controller.selectIndex(controller.index + 1)} />
            </span>
            <button type="button" className="drop-prompt-cancel-all" aria-label="Cancel all" title="Cancel all" style={cancelStyle} onClick={controller.dismissAll}>Cancel all</button>
          </>
        )}
        {prompt.kind === "agentFinished" && canLeaveUnread && <MiniButton label="Leave as unread" icon="envelopeBadge" onClick={() => controller.leaveUnread(prompt.id)} />}
        <span className="drop-prompt-dismiss"><MiniButton label="Dismiss" icon="close" style={{ color: palette.textMuted }} onClick={() => controller.dismiss(prompt.id)} /></span>
      </span>
    </div>
  );
}

function Tabs({ prompt, controller, palette, accent, dark, ink, focus }: CardContext) {
  const draft = controller.draft;
  const tabStyle = (selected: boolean): CSSProperties => selected
    ? { background: toRgba(accent, dark ? 0.22 : 0.16), boxShadow: ring(1, toRgba(accent, 0.65)), color: ink }
    : { background: palette.surfaceRow, boxShadow: ring(0.75, palette.rimSubtle), color: palette.textSecondary };
  const noted = draft.noteDraft.trim() !== "";
  const onNote = isNoteStep(prompt, draft);
  const select = (step: number) => { focus(); controller.selectStep(step); };
  return (
    <div className="drop-prompt-tabs-bar">
      <div className="drop-prompt-tabs-scroll">
        {prompt.questions.map((q, i) => {
          const selected = draft.stepIndex === i;
          const answered = isAnswered(answerOf(draft, q.id));
          return (
            <button key={q.id} type="button" className="drop-prompt-tab" style={tabStyle(selected)} onClick={(e) => { e.stopPropagation(); select(i); }}>
              {answered ? <span style={{ color: accent }}><Icon kind="checkmark" size={10} /></span>
                : <span className="drop-prompt-tab-num" style={{ color: selected ? accent : palette.textMuted }}>{i + 1}</span>}
              <span>{q.header.trim() !== "" ? q.header.trim() : `Q${i + 1}`}</span>
            </button>
          );
        })}
        <button type="button" className="drop-prompt-tab" style={tabStyle(onNote)} onClick={(e) => { e.stopPropagation(); select(prompt.questions.length); }}>
          <span style={{ color: onNote || noted ? accent : palette.textMuted }}><Icon kind={noted ? "checkmark" : "note"} size={10} /></span>
          <span>Note</span>
        </button>
      </div>
      <span className="drop-prompt-step-badge" style={{ color: accent, background: toRgba(accent, dark ? 0.16 : 0.12) }}>{stepBadge(prompt, draft)}</span>
    </div>
  );
}

function OptionRow({ question, index, context }: { question: PromptQuestion; index: number; context: CardContext }) {
  const { controller, palette, accent, dark, focus } = context;
  const draft = controller.draft;
  const option = question.options[index];
  const selected = answerOf(draft, question.id).selected.includes(option.label);
  const highlighted = draft.highlightedOption === index && draft.keyboardNavigating;
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (highlighted) ref.current?.scrollIntoView?.({ block: "nearest", behavior: context.reducedMotion ? "auto" : "smooth" });
  }, [highlighted]);
  const background = selected ? toRgba(accent, dark ? 0.18 : 0.13) : highlighted ? palette.surfaceRowHover : palette.surfaceRow;
  const rimColour = highlighted ? toRgba(accent, 0.85) : selected ? toRgba(accent, 0.55) : palette.rimSubtle;
  const border = selected ? accent : palette.rimNeutral;
  return (
    <button ref={ref} type="button" id={`opt-${question.id}-${index}`} className="drop-option-row" aria-pressed={selected}
      style={{ background, boxShadow: ring(highlighted || selected ? 1.15 : 0.75, rimColour) }}
      onMouseEnter={() => controller.hoverOption(index)}
      onClick={(e) => { e.stopPropagation(); focus(); controller.toggleOption(question, option.label, index); }}>
      {question.multiSelect ? (
        <span className="drop-option-checkbox" style={{ borderColor: border, background: selected ? accent : "transparent", color: dark ? "#000000" : "#ffffff" }}>
          {selected && <Icon kind="checkmark" size={9} />}
        </span>
      ) : (
        <span className="drop-option-radio" style={{ borderColor: border, background: selected ? toRgba(accent, 0.2) : "transparent" }}>
          {selected && <span className="drop-option-radio-dot" style={{ background: accent }} />}
        </span>
      )}
      <span className="drop-option-label">{option.label}</span>
      {option.description.trim() !== "" && <span className="drop-option-desc" style={{ color: palette.textMuted }}>{option.description}</span>}
    </button>
  );
}

function QuestionBody({ question, context }: { question: PromptQuestion; context: CardContext }) {
  const { prompt, palette } = context;
  const summary = prompt.summary.trim();
  return (
    <div className="drop-question-body">
      <h3 className="drop-prompt-title">{question.question}</h3>
      {question.multiSelect ? <div className="drop-question-hint" style={{ color: palette.textMuted }}>Select one or more</div>
        : summary !== "" && summary !== question.question && <div className="drop-question-summary" style={{ color: palette.textSecondary }}>{summary}</div>}
      {question.options.length > 0 && (
        <div className="drop-option-list">{question.options.map((_, i) => <OptionRow key={i} question={question} index={i} context={context} />)}</div>
      )}
    </div>
  );
}

function ReviewBody({ prompt, controller, palette, accent, ink, focus }: CardContext) {
  return (
    <div className="drop-review-body">
      <h3 className="drop-prompt-title">Review &amp; optional note</h3>
      <div className="drop-review-list">
        {prompt.questions.map((q, i) => {
          const answer = answerOf(controller.draft, q.id);
          const answered = isAnswered(answer);
          return (
            <button key={q.id} type="button" className="drop-review-row" style={{ background: palette.surfaceRow, boxShadow: ring(0.75, palette.rimSubtle) }}
              onClick={(e) => { e.stopPropagation(); focus(); controller.selectStep(i); }}>
              <span className="drop-review-icon" style={{ color: answered ? accent : palette.textMuted }}><Icon kind={answered ? "checkCircle" : "circleDashed"} size={13} /></span>
              <span className="drop-review-header" style={{ color: palette.textSecondary }}>{q.header.trim() !== "" ? q.header : q.question}</span>
              <span className="drop-review-summary" style={{ color: answered ? ink : palette.textMuted }}>{reviewSummary(answer)}</span>
              <span className="drop-review-edit">Edit</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function FinishedBody({ prompt, accent }: CardContext) {
  return (
    <div className="drop-finished-body">
      {finishedLines(prompt).map((line, i) => (
        <div key={i} className="drop-finished-line">
          {line.bullet && <span className="drop-finished-bullet" style={{ background: toRgba(accent, 0.85) }} />}
          <span className="drop-finished-text">{renderBubbleInline(line.text)}</span>
        </div>
      ))}
    </div>
  );
}

function body(context: CardContext, draft: PromptDraft) {
  const { prompt } = context;
  if (!isQuestionPrompt(prompt) || prompt.questions.length === 0) return <FinishedBody {...context} />;
  if (isNoteStep(prompt, draft)) return <ReviewBody {...context} />;
  return <QuestionBody question={prompt.questions[draft.stepIndex]} context={context} />;
}

type Props = { prompt: IslandPromptItem; controller: PromptController; state: AppState; width: number; motion: Motion; focus(): void; onLayout(): void };

export function PromptCard({ prompt, controller, state, width, motion, focus, onLayout }: Props) {
  const dark = state.appearance !== "light";
  const palette = themePalette(!dark);
  const accent = promptAccent(prompt, palette);
  const glass = glassSurface(state.glass, state.appearance, accent);
  const context: CardContext = { prompt, controller, palette, accent, dark, ink: glass.textColor, reducedMotion: motion.reducedMotion, focus };
  return (
    <div className={`drop-prompt-card${glass.useBlur ? ` drop-bubble--glass drop-bubble--${state.appearance}` : ` drop-bubble--${state.appearance}`}`}
      data-hit-rect="true"
      style={{ width, background: glass.backgroundColor, boxShadow: glass.boxShadow, color: glass.textColor, ...bubbleMotion(0, motion, false) }}
      onClick={focus}
      onTransitionEnd={onLayout}>
      <Header {...context} canLeaveUnread={state.canLeavePromptUnread} />
      {isQuestionPrompt(prompt) && prompt.questions.length > 0 && <Tabs {...context} />}
      {body(context, controller.draft)}
    </div>
  );
}
