// What the drop holds when it is not composing: the compact face with its meter, dot and brief
// error; the hover layout with the face button, the two actions and the extra line; the tooltip.
import type { CSSProperties, ReactNode } from "react";
import { Face } from "../../common/face/Face";
import type { FaceInputs } from "../../common/face/faceModel";
import { Icon } from "../../common/Icon";
import { basePalette, darkPalette } from "../../common/palette";
import { AgentFace } from "./AgentFace";
import { agentKey } from "./agentLook";
import { NudgeDot, LevelMeter, Spinner } from "./indicators";
import { isAgentPrompt, type AppState } from "./islandState";
import { ISLAND, type IslandLayout } from "./layout";
import { promptAccent } from "./prompts";
import type { TuckRendering } from "./tuck";
import type { Hover, HoverAction } from "./useHover";

export const HOVER_ACTIONS: readonly { action: HoverAction; label: string; icon: string }[] = [
  { action: "chat", label: "Chat", icon: "chat" },
  { action: "dashboard", label: "Dashboard", icon: "dashboard" },
];

type Common = { state: AppState; layout: IslandLayout; faceInputs: FaceInputs; reduceMotion: boolean; onPressFace(): void };

function AssistantFace({ state, faceInputs, reduceMotion, width, height }: Pick<Common, "state" | "faceInputs" | "reduceMotion"> & { width: number; height: number }) {
  const { avatar, color, mood } = state.face;
  return <Face inputs={faceInputs} width={width} height={height} avatar={avatar} color={color} mood={mood} reduceMotion={reduceMotion} />;
}

export function CompactContent({ state, layout, faceInputs, reduceMotion, onPressFace, pointerOver, tuck }: Common & { pointerOver: boolean; tuck: TuckRendering | null }) {
  const agentPrompt = state.prompts.find(isAgentPrompt);
  const idle = state.phase === "idle";
  const padding: CSSProperties = layout.isVerticalEdge
    ? { paddingInline: idle ? 0 : 6, paddingBlock: layout.earRadius }
    : { paddingInline: idle ? layout.earRadius : layout.earRadius + 6, paddingBlock: 0 };
  const muted = state.phase === "listening" && state.micClosed;
  const notification = layout.activeNotificationPrompt;
  const slotStyle: CSSProperties = tuck ? { transform: `${tuck.contentTransform} scale(${tuck.eyeScale.x}, ${tuck.eyeScale.y})`, opacity: tuck.contentOpacity } : {};
  return (
    <button type="button" className="island-compact-btn" aria-label="Zanvel" style={padding} onClick={onPressFace}>
      <span className={`island-face-slot${pointerOver ? " island-face-slot--over" : ""}`} style={slotStyle}>
        {agentPrompt
          ? <AgentFace agentKey={agentKey(agentPrompt)} avoidingZanvelColor={state.face.color} inputs={faceInputs} width={32} height={28} reduceMotion={reduceMotion} />
          : <AssistantFace state={state} faceInputs={faceInputs} reduceMotion={reduceMotion} width={32} height={28} />}
        {layout.showsMeter && (
          <span className="island-meter-overlay">
            <LevelMeter size={4.5} level={state.phase === "speaking" ? state.outLevel : state.micLevel} color={layout.accentColor ?? basePalette.accentSystem} muted={muted} reduceMotion={reduceMotion} />
          </span>
        )}
        {idle && notification && (
          <span className="island-prompt-dot-overlay"><NudgeDot size={6.5} color={promptAccent(notification, darkPalette)} reduceMotion={reduceMotion} /></span>
        )}
      </span>
      {layout.showsBriefError && <TextLines className="island-brief-error" lines={layout.briefErrorLines} />}
    </button>
  );
}

// Each line whole on its own row: the drop was sized for exactly these lines.
function TextLines({ className, lines, color }: { className: string; lines: string[]; color?: string }) {
  return <span className={className} style={color ? { color } : undefined}>{lines.map((line, i) => <span key={i} className="island-text-line">{line}</span>)}</span>;
}

function ExtraLine({ state, lines, reduceMotion, onPressFace }: Pick<Common, "state" | "reduceMotion" | "onPressFace"> & { lines: string[] }): ReactNode {
  if (state.phase === "error" && state.errorText.trim() !== "") {
    return (
      <button type="button" className="island-hover-extra island-hover-extra--btn" onClick={onPressFace}>
        <span className="island-status-dot" style={{ background: darkPalette.accentError }} /><TextLines className="island-text-lines" lines={lines} color={darkPalette.accentErrorLight} />
      </button>
    );
  }
  if (state.nudge.trim() !== "") {
    return (
      <button type="button" className="island-hover-extra island-hover-extra--btn" onClick={onPressFace}>
        <NudgeDot size={6} reduceMotion={reduceMotion} /><TextLines className="island-text-lines" lines={lines} color={darkPalette.textPrimary} />
      </button>
    );
  }
  if (state.phase === "acting" && state.actionText.trim() !== "") {
    return <span className="island-hover-extra"><Spinner size={11} reduceMotion={reduceMotion} /><TextLines className="island-text-lines" lines={lines} color={basePalette.hoverExtraText} /></span>;
  }
  if ((state.phase === "listening" || state.phase === "speaking") && state.caption.trim() !== "") {
    return <span className="island-hover-extra"><TextLines className="island-text-lines" lines={lines} color={basePalette.hoverExtraText} /></span>;
  }
  return null;
}

function Actions({ state, hover, reduceMotion, onAction }: { state: AppState; hover: Hover; reduceMotion: boolean; onAction(a: HoverAction): void }) {
  const shown = hover.iconsShown;
  const duration = reduceMotion ? 140 : shown ? ISLAND.hoverIconFadeInMs : ISLAND.hoverIconFadeOutMs;
  const delay = reduceMotion || !shown ? 0 : ISLAND.hoverIconFadeInDelayMs;
  return (
    <>
      {HOVER_ACTIONS.map(({ action, label, icon }) => (
        // No title: the page draws the one tooltip, and the view's own would be a second.
        <button key={action} type="button" data-no-drag="true" aria-label={label}
          className={`island-hover-action${hover.hoveredAction === action ? " island-hover-action--focused" : ""}`}
          style={{ opacity: shown ? 1 : 0, transition: `opacity ${duration}ms ease ${delay}ms` }}
          onMouseEnter={() => hover.hoverAction(action)} onMouseLeave={() => hover.leaveAction(action)}
          onClick={(e) => { e.stopPropagation(); onAction(action); }}>
          <Icon kind={icon} size={ISLAND.hoverIconGlyph} />
          {action === "chat" && state.nudge.trim() !== "" && <span className="island-action-badge" />}
        </button>
      ))}
    </>
  );
}

export function HoverContent({ state, layout, faceInputs, reduceMotion, onPressFace, hover, onAction }: Common & { hover: Hover; onAction(a: HoverAction): void }) {
  const extra = layout.showsExtraHoverInfo ? <ExtraLine state={state} lines={layout.hoverExtraLines} reduceMotion={reduceMotion} onPressFace={onPressFace} /> : null;
  if (layout.isVerticalEdge) {
    const face = (
      <button type="button" className="island-face-btn island-face-btn--vertical" aria-label="Zanvel" onClick={onPressFace}>
        <AssistantFace state={state} faceInputs={faceInputs} reduceMotion={reduceMotion} width={30} height={30} />
      </button>
    );
    return (
      <div className={`island-hover-col${layout.hoverGrowsUp ? " island-hover-col--up" : ""}`} style={{ paddingBlock: layout.earRadius + 6 }}>
        {!layout.hoverGrowsUp && face}
        <div className="island-hover-col-actions"><Actions state={state} hover={hover} reduceMotion={reduceMotion} onAction={onAction} /></div>
        {layout.hoverGrowsUp && face}
      </div>
    );
  }
  return (
    <div className="island-hover-layout">
      <div className="island-hover-row" style={{ paddingInline: layout.earRadius + 8 }}>
        <button type="button" className="island-face-btn island-face-btn--hover" aria-label="Zanvel" onClick={onPressFace}>
          <AssistantFace state={state} faceInputs={faceInputs} reduceMotion={reduceMotion} width={32} height={28} />
        </button>
        <Actions state={state} hover={hover} reduceMotion={reduceMotion} onAction={onAction} />
      </div>
      {extra && <div className="island-hover-extra-wrap" style={{ paddingInline: layout.earRadius + 10 }}>{extra}</div>}
    </div>
  );
}

export function tooltipPosition(layout: IslandLayout, index: number, dropWidth: number, dropHeight: number): { left: number; top: number; align: "left" | "right" | "center" } {
  if (layout.isVerticalEdge) {
    const top = layout.earRadius + 6 + (layout.hoverGrowsUp ? 0 : 34) + index * 26 + 12;
    return layout.edge === "right" ? { left: -6, top, align: "right" } : { left: dropWidth + 6, top, align: "left" };
  }
  return { left: (dropWidth - (38 + 2 * 24 + 2)) / 2 + 38 + index * 26 + 12, top: dropHeight + 16, align: "center" };
}

export function Tooltip({ layout, action, width, height }: { layout: IslandLayout; action: HoverAction; width: number; height: number }) {
  const index = HOVER_ACTIONS.findIndex((a) => a.action === action);
  const { left, top, align } = tooltipPosition(layout, index, width, height);
  return (
    <div className={`island-tooltip-anchor island-tooltip-anchor--${align}`} style={{ left, top }}>
      <div className="island-tooltip" role="tooltip">{HOVER_ACTIONS[index].label}</div>
    </div>
  );
}

