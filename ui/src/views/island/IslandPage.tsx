// The island: the black drop at a screen edge with the face, hover actions, the compose area
// with bubbles and prompt cards, the orb while dragged or thrown, and the full-screen tuck. Only
// what it draws takes the pointer; everything else of its window lets clicks through.
import { useCallback, useEffect, useMemo, useRef, type CSSProperties } from "react";
import { isInShell } from "../../common/bridge";
import { Face } from "../../common/face/Face";
import { createSubscriptionSet } from "../../common/subscriptions";
import { usePrefersReducedMotion } from "../../common/useReducedMotion";
import { BubbleStack } from "./BubbleStack";
import { Composer } from "./Composer";
import { bubbleItems } from "./compose";
import { CompactContent, HoverContent, Tooltip } from "./DropContent";
import { HoopStage } from "../overlays/HoopStage";
import { DropShape } from "./DropShape";
import { islandFaceInputs } from "./faceInputs";
import { orbScale } from "./flight";
import { watchHitAreas } from "../../common/hitAreas";
import { computeLayout, ISLAND, SPRINGS, type IslandLayout } from "./layout";
import { pageTextWidth } from "./textFit";
import { tuckGaze, tuckRendering } from "./tuck";
import { useCompose } from "./useCompose";
import { useComposeKeys } from "./useComposeKeys";
import { useDropSize } from "./useDropSize";
import { useErrorPeek } from "./useErrorPeek";
import { useHover, type HoverAction } from "./useHover";
import { useIslandMotion } from "./useIslandMotion";
import { useIslandState } from "./useIslandState";
import { useTuck } from "./useTuck";
import type { AppState } from "./islandState";

const ORB_FACE = 34;

function statusText(state: AppState): string {
  if (state.phase === "error") return state.errorText;
  if (state.phase === "acting") return state.actionText;
  if (state.chatReplying) return state.chatAction.trim() !== "" ? state.chatAction : "Zanvel is replying";
  return state.caption.trim() !== "" ? state.caption : state.nudge;
}

function anchorClass(layout: IslandLayout, composing: boolean, hovered: boolean): string {
  if (layout.edge === "top" || !layout.isVerticalEdge) return "island-stage--anchor-top";
  if (composing) return layout.stackUp ? "island-stage--anchor-bottom" : "island-stage--anchor-top";
  if (hovered) return layout.hoverGrowsUp ? "island-stage--anchor-bottom" : "island-stage--anchor-top";
  return "island-stage--anchor-center";
}

// The core's watch reports the pointer over the drop while the window lets clicks through.
function usePointerReports(onPointer: (over: boolean) => void) {
  const handler = useRef(onPointer);
  handler.current = onPointer;
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    void subscriptions.add("island-pointer", (over) => {
      if (typeof over === "boolean") handler.current(over);
    });
    return () => subscriptions.dispose();
  }, []);
}

const rectStyle = (r: { x: number; y: number; width: number; height: number }) => ({ left: r.x, top: r.y, width: r.width, height: r.height });

// How far the drop sits from the window's top or bottom on a side edge.
function stageOffsets(layout: IslandLayout): CSSProperties {
  const bottom = layout.panelHeight - layout.dropOriginY - layout.dropHeight;
  return { "--island-drop-top": `${layout.dropOriginY}px`, "--island-drop-bottom": `${Math.max(0, bottom)}px` } as CSSProperties;
}

export function IslandPage() {
  const inShell = isInShell();
  const { state, preview, command, clearCommand, actions } = useIslandState();
  const prefersReduced = usePrefersReducedMotion();
  const root = useRef<HTMLElement>(null);
  const hits = useRef<{ refresh(): void } | null>(null);
  const refresh = useCallback(() => hits.current?.refresh(), []);
  const closers = useRef({ hover: () => undefined as void, compose: () => undefined as void });
  const blocks = useRef(false);

  const motion = useIslandMotion({
    preview,
    reduceMotionPreference: prefersReduced,
    blocksGlide: () => blocks.current,
    closeInteractions: () => {
      closers.current.hover();
      closers.current.compose();
    },
  });
  const reduceMotion = motion.reduceMotion;
  const compose = useCompose({ state, actions, preview, reducedMotion: reduceMotion, command, clearCommand, onOpen: () => closers.current.hover() });
  const hover = useHover(preview?.hoverForced ?? false, preview?.hoverAction ?? "chat", compose.isComposing);
  closers.current = { hover: hover.closeForCompose, compose: () => compose.close(false) };
  useComposeKeys(state, compose);
  usePointerReports(hover.pointer);
  const peek = useErrorPeek(state, preview?.errorPeekForced ?? false, reduceMotion);

  const isOrb = motion.orb !== null;
  const isHovered = hover.hovered && !isOrb && !motion.gliding;
  const isComposing = compose.isComposing && !isOrb && !motion.gliding;
  blocks.current = hover.hovered || compose.isComposing;
  const layout = useMemo(() => computeLayout(state, {
    isHovered, isComposing, isOrb, edge: motion.placement.edge, fraction: motion.placement.fraction,
    activeComposePrompt: compose.prompts.active, measuredComposerHeight: compose.composerHeight, briefErrorFlag: peek.briefError,
    pickerOpen: state.projectPickerOpen, work: motion.display.work, textWidth: pageTextWidth,
  }), [state, isHovered, isComposing, isOrb, motion.placement, compose.prompts.active, compose.composerHeight, peek.briefError, motion.display]);

  const tuckWanted = (state.fullScreenVideo || motion.fullScreen) && state.phase === "idle" && state.nudge.trim() === ""
    && !hover.pointerOver && !isHovered && !isComposing && !isOrb && !motion.gliding;
  const tuck = useTuck(tuckWanted, reduceMotion);
  const tuckAnimating = !tuck.settled;
  const tucked = tuck.settled && tuck.hiding && tuck.value === 1;

  const feel = reduceMotion ? SPRINGS.reducedMotion : isComposing ? SPRINGS.composeOpenSpring
    : (hover.lastChangeWasClose || compose.bubblesExiting) && !isHovered ? SPRINGS.composeCloseSpring : SPRINGS.hoverSpring;
  // Until the environment arrives the placement is a guess: its drop is not animated from.
  const settling = inShell && !motion.env.known;
  const size = useDropSize({ width: layout.dropWidth, height: layout.dropHeight }, feel, settling || reduceMotion || isOrb || motion.gliding || tuckAnimating, refresh);
  const tuckDraw = isOrb ? null : tuckRendering(tuck.value, layout.edge, size.width, size.height);

  useEffect(() => {
    motion.sendDocked(layout, tuckAnimating ? "tuck" : "docked");
  }, [layout, motion.placement, isOrb, motion.gliding, tuckAnimating, motion.env]);

  const flags = useRef({ none: false, suspended: false });
  flags.current = { none: tucked, suspended: isOrb && motion.orb?.dragging === true && motion.env.overlayMode === "monitor" };
  useEffect(() => {
    if (!root.current) return;
    const watcher = watchHitAreas(root.current, () => flags.current);
    hits.current = watcher;
    return () => watcher.stop();
  }, []);
  useEffect(refresh, [layout.canvasMode, layout.edge, size.width, size.height, tucked, compose.bubblesVisible, compose.bubblesExiting, peek.shake, isOrb, motion.orb?.centre]);

  const faceInputs = islandFaceInputs(state, {
    pointerOver: hover.pointerOver, hovered: isHovered, composing: isComposing, orb: isOrb, gliding: motion.gliding,
    dragging: motion.orb?.dragging ?? false,
    travel: tuckGaze(tuck, layout.edge) ?? motion.travel ?? undefined,
    cheer: motion.cheer,
  });

  const pressFace = () => {
    if (motion.swallowClick()) return;
    const notification = layout.activeNotificationPrompt;
    if (notification && !compose.isComposing) compose.open({ focus: true, forPrompt: true, promptId: notification.id });
    actions.pressed();
  };
  const pressAction = (action: HoverAction) => {
    if (action === "chat") {
      if (state.nudge.trim() !== "") actions.dismissNudge();
      hover.closeForCompose();
      compose.open({ focus: true });
    }
    actions.action(action);
  };
  const openChat = () => {
    if (!compose.isComposing) compose.open({ focus: true });
  };

  const composingStack = (compose.isComposing || compose.bubblesExiting) && !isOrb && !motion.gliding
    && (state.projectPickerOpen || compose.prompts.active !== null || bubbleItems(state).length > 0 || state.chatReplying);
  const nudgeStack = !compose.isComposing && !compose.bubblesExiting && layout.canvasMode === "nudge";
  const stack = composingStack || nudgeStack
    ? <BubbleStack state={state} layout={layout} compose={compose} nudgeOnly={nudgeStack} reducedMotion={reduceMotion} onLayout={refresh} onOpenChat={openChat} onDismissNudge={actions.dismissNudge} />
    : null;

  const dropWidth = tuckDraw?.width ?? size.width;
  const dropHeight = tuckDraw?.height ?? size.height;
  const scale = isOrb ? orbScale(motion.squash.amount, motion.squash.normal, motion.orb?.flying ?? false, motion.squash.velocity, reduceMotion) : null;
  const dropStyle: CSSProperties = {
    width: dropWidth,
    height: dropHeight,
    transform: tuckDraw ? tuckDraw.transform : scale ? `scale(${scale.x}, ${scale.y})` : undefined,
    transformOrigin: tuckDraw?.transformOrigin ?? "center center",
    // A CSS drop-shadow filter paints an opaque box in a transparent web view window.
    boxShadow: isOrb ? "0 3px 7px rgba(0, 0, 0, 0.45)" : undefined,
    borderRadius: isOrb ? "50%" : undefined,
  };
  const common = { state, layout, faceInputs, reduceMotion, onPressFace: pressFace };
  const revealPadding: CSSProperties = layout.isVerticalEdge ? { paddingBlock: layout.earRadius } : { paddingInline: layout.earRadius };
  const reveal: CSSProperties = {
    ...revealPadding,
    opacity: compose.contentShown ? 1 : 0,
    filter: compose.contentShown ? "none" : "blur(6px)",
    transition: `opacity ${reduceMotion ? 140 : compose.contentShown ? ISLAND.contentFadeInMs : ISLAND.contentExitMs}ms ease, filter ${reduceMotion ? 140 : compose.contentShown ? ISLAND.contentFadeInMs : ISLAND.contentExitMs}ms ease`,
  };
  const content = isOrb ? (
    <div className="island-orb-face"><Face inputs={faceInputs} width={ORB_FACE} height={ORB_FACE} avatar={state.face.avatar} color={state.face.color} mood={state.face.mood} reduceMotion={reduceMotion} /></div>
  ) : isComposing ? (
    <div className="drop-compose-reveal" style={reveal}><Composer state={state} compose={compose} actions={actions} faceInputs={faceInputs} reduceMotion={reduceMotion} onLayout={refresh} /></div>
  ) : isHovered ? <HoverContent {...common} hover={hover} onAction={pressAction} />
    : <CompactContent {...common} pointerOver={hover.pointerOver} tuck={tuckDraw} />;

  const drop = (
    <div className={`island-drop${isOrb ? " island-drop--orb" : ""}`} data-hit-rect="true" style={dropStyle}
      onPointerDown={(e) => motion.pointerDown(e, compose.isComposing)}
      onPointerEnter={isOrb ? undefined : () => hover.pointer(true)}
      onPointerLeave={isOrb ? undefined : () => hover.pointer(false)}>
      <DropShape width={dropWidth} height={dropHeight} earRadius={layout.earRadius} outerCornerRadius={layout.outerCornerRadius} edge={layout.edge}
        orb={isOrb} cheer={motion.cheer} composing={isComposing} accent={layout.accentColor} errorGlow={state.phase === "error"} />
      <div className="island-drop-content" style={{ clipPath: isOrb ? "circle(50% at 50% 50%)" : undefined }}>{content}</div>
      {isHovered && !isComposing && hover.tooltipAction && <Tooltip layout={layout} action={hover.tooltipAction} width={dropWidth} height={dropHeight} />}
    </div>
  );

  const frame = (
    <div className={`island-motion-frame island-motion-frame--${layout.edge}`} style={{ transform: `translateX(${peek.shake}px)` }}>
      {isComposing && layout.stackUp && stack}
      {drop}
      {!(isComposing && layout.stackUp) && stack}
    </div>
  );
  const orbPanel = isOrb && (!inShell || motion.env.overlayMode === "monitor");
  const origin = motion.windowOrigin();
  const orbCentre = motion.orb?.centre ?? { x: 0, y: 0 };
  const previewFrame = preview ? motion.previewFrame(layout) : null;
  const stageClass = ["island-stage", `island-stage--${layout.edge}`, anchorClass(layout, isComposing, isHovered), tucked ? "island-stage--tucked" : "", isOrb ? "island-stage--orb" : ""].filter(Boolean).join(" ");

  return (
    <main className={stageClass} aria-label="Zanvel" ref={root} data-view="island" style={stageOffsets(layout)}>
      {isComposing && !compose.forced && <div className="drop-compose-backdrop" onClick={() => compose.close(true)} />}
      {preview && motion.hoop.inline && (
        <div className="island-inline-hoop" style={{ position: "absolute", ...rectStyle(motion.hoop.inline.panel) }}><HoopStage state={motion.hoop.inline} /></div>
      )}
      {orbPanel ? (
        <div className="island-orb-panel" style={{ transform: `translate(${Math.round(orbCentre.x - origin.x - 34)}px, ${Math.round(orbCentre.y - origin.y - 34)}px)` }}>{drop}</div>
      ) : previewFrame ? (
        <div className="island-demo-docked" style={{ left: previewFrame.x, top: previewFrame.y, width: previewFrame.width, height: previewFrame.height }}>{frame}</div>
      ) : frame}
      <div className="sr-only" role="status" aria-live="polite">{statusText(state)}</div>
    </main>
  );
}
