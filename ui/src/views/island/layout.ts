// The island's layout record: its mode, the drop's size, the window's size and the drop's place
// in it, the chat column and the glow accent; and the drop's outline.
import { darkPalette } from "../../common/palette";
import type { SpringFeel } from "../overlays/hoopMotion";
import { allPrompts, hasZanvelQuestion, isAgentPrompt, isQuestionPrompt, type AppState, type IslandPromptItem } from "./islandState";
import { promptAccent } from "./prompts";
import { fitText, type TextWidth } from "./textFit";

export const ISLAND = {
  hoverButton: 24,
  hoverIconGlyph: 15,
  hoverIconStep: 26,
  composerMinHeight: 48,
  nudgeDot: 8,
  orbRadius: 22,
  orbWindow: 68,
  hoverOpenDelayMs: 350,
  hoverCloseDelayMs: 260,
  tooltipDelayMs: 450,
  hoverIconFadeInDelayMs: 90,
  hoverIconFadeInMs: 220,
  hoverIconFadeOutMs: 140,
  contentRevealDelayMs: 90,
  contentFadeInMs: 260,
  contentExitMs: 110,
  bubbleEnterStaggerMs: 28,
  bubbleExitStaggerMs: 32,
  bubbleExitDurationMs: 340,
  bubbleExitEasing: "cubic-bezier(0.32, 0, 0.67, 0)",
  errorPeekDurationMs: 3500,
  errorShakeDurationMs: 420,
  errorShakeAmplitudePx: 6,
  errorShakeCycles: 3,
} as const;

export const SPRINGS = {
  hoverSpring: { duration: 0.5, bounce: 0.15 },
  composeOpenSpring: { duration: 0.5, bounce: 0.18 },
  composeCloseSpring: { duration: 0.42, bounce: 0 },
  reducedMotion: { duration: 0.22, bounce: 0 },
} satisfies Record<string, SpringFeel>;

export type Edge = "top" | "left" | "right";
export type CanvasMode = "dragging" | "compose" | "hover" | "nudge" | "compact";

export type IslandLayout = {
  canvasMode: CanvasMode;
  edge: Edge;
  isOrb: boolean;
  isVerticalEdge: boolean;
  hoverGrowsUp: boolean;
  stackUp: boolean;
  dropWidth: number;
  dropHeight: number;
  earRadius: number;
  outerCornerRadius: number;
  panelWidth: number;
  panelHeight: number;
  dropOriginX: number;
  dropOriginY: number;
  bubbleColumnWidth: number;
  bubbleMaxHeight: number;
  showsExtraHoverInfo: boolean;
  showsBriefError: boolean;
  // The brief error and the hover extra line, broken into the lines the drop is sized for.
  briefErrorLines: string[];
  hoverExtraLines: string[];
  showsMeter: boolean;
  accentColor: string | null;
  activeNotificationPrompt: IslandPromptItem | null;
};

export type LayoutInputs = {
  isHovered: boolean;
  isComposing: boolean;
  isOrb: boolean;
  edge: Edge;
  fraction: number;
  activeComposePrompt: IslandPromptItem | null;
  measuredComposerHeight: number | null;
  briefErrorFlag: boolean;
  pickerOpen: boolean;
  work: { width: number; height: number };
  textWidth: TextWidth;
};

export const clampFraction = (fraction: number) => Math.min(0.92, Math.max(0.08, Number.isFinite(fraction) ? fraction : 0.5));
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function phaseAccent(state: Pick<AppState, "phase" | "micClosed">): string | null {
  const p = darkPalette;
  switch (state.phase) {
    case "connecting": return p.accentConnect;
    case "listening": return state.micClosed ? p.accentMuted : p.accentSystem;
    case "thinking": return p.accentThinking;
    case "speaking": return p.accentVoice;
    case "acting": return p.accentSystem;
    case "error": return p.accentError;
    default: return null;
  }
}

export function hasExtraHoverInfo(state: AppState): boolean {
  if (state.nudge.trim() !== "") return true;
  if (state.phase === "error") return state.errorText.trim() !== "";
  if (state.phase === "acting") return state.actionText.trim() !== "";
  return (state.phase === "listening" || state.phase === "speaking") && state.caption.trim() !== "";
}

export function notificationPrompt(state: AppState): IslandPromptItem | null {
  return allPrompts(state).find((p) => p.kind === "zanvelQuestion") ?? allPrompts({ prompts: state.prompts, localAgentPrompts: [] }).find(isAgentPrompt) ?? null;
}

// The hover extra line's text in the order the line picks it, and the width of what leads it
// (status dot, nudge dot or spinner, with the gap after it).
export function hoverExtraText(state: AppState): { text: string; lead: number } | null {
  const error = state.errorText.trim();
  if (state.phase === "error" && error !== "") return { text: error, lead: 12 };
  if (state.nudge.trim() !== "") return { text: state.nudge.trim(), lead: 16 };
  if (state.phase === "acting" && state.actionText.trim() !== "") return { text: state.actionText.trim(), lead: 17 };
  if ((state.phase === "listening" || state.phase === "speaking") && state.caption.trim() !== "") return { text: state.caption.trim(), lead: 0 };
  return null;
}

export const ISLAND_TEXT = { hoverFont: 11.5, hoverLine: 15, briefFont: 12, briefLine: 16, maxWidth: 420 } as const;

function nonEmptyLines(text: string): number {
  return text.split("\n").filter((line) => line.trim() !== "").length;
}

// Three widths by the text's length and number of lines.
function stepWidth(text: string, steps: [number, number, number]): number {
  const trimmed = text.trim();
  const lines = nonEmptyLines(trimmed);
  if (trimmed.length <= 72 && lines <= 1) return steps[0];
  if (trimmed.length <= 185 && lines <= 3) return steps[1];
  return steps[2];
}

function questionColumn(prompt: IslandPromptItem): number {
  const longest = (values: number[]) => values.reduce((a, b) => Math.max(a, b), 0);
  const options = prompt.questions.flatMap((q) => q.options);
  const q = longest(prompt.questions.map((x) => x.question.length));
  const d = longest(options.map((o) => o.description.length));
  const l = longest(options.map((o) => o.label.length));
  const n = longest(prompt.questions.map((x) => x.options.length));
  const count = prompt.questions.length;
  if (q > 110 || d > 52 || n >= 4 || count >= 3) return 456;
  if (q > 55 || d > 0 || l > 24 || count >= 2) return 416;
  return 376;
}

export function bubbleColumnWidth(chatTexts: string[], nudge: string, prompt: IslandPromptItem | null, windowWidth: number): number {
  let width: number;
  if (prompt && isQuestionPrompt(prompt) && prompt.questions.length > 0) width = questionColumn(prompt);
  else if (prompt) width = stepWidth(prompt.summary.trim() !== "" ? prompt.summary.trim() : prompt.preview, [316, 376, 436]);
  else {
    const texts = [...chatTexts, ...(nudge.trim() !== "" ? [nudge.trim()] : [])];
    const weight = (t: string) => t.length + 48 * (t.split("\n").length - 1);
    const heaviest = texts.reduce<string | null>((best, t) => (best === null || weight(t) > weight(best) ? t : best), null);
    width = heaviest === null ? 344 : stepWidth(heaviest, [344, 372, 432]);
  }
  return clamp(width, 296, Math.max(296, windowWidth - 48));
}

type Size = { dropWidth: number; dropHeight: number; earRadius: number; outerCornerRadius: number };
// The text a drop holds besides its face: its width and number of lines, and the fixed width
// around it (paddings, face, dots and gaps).
type HeldText = { width: number; lines: number; around: number };

// At least the fixed size, and wide enough for the held text; a second line adds its height.
function fitted(base: [number, number], text: HeldText | null, lineHeight: number): [number, number] {
  if (!text || text.lines === 0) return base;
  return [Math.max(base[0], text.around + text.width + 2), base[1] + (text.lines - 1) * lineHeight];
}

function dropSize(mode: CanvasMode, vertical: boolean, column: number, composer: number, extra: HeldText | null, briefError: HeldText | null): Size {
  if (mode === "compose") {
    return vertical
      ? { dropWidth: column, dropHeight: composer + 22, earRadius: 11, outerCornerRadius: 22 }
      : { dropWidth: column + 22, dropHeight: composer, earRadius: 11, outerCornerRadius: 22 };
  }
  if (mode === "hover") {
    const [w, h] = vertical ? [36, 126] : fitted([128, extra ? 56 : 36], extra, ISLAND_TEXT.hoverLine);
    return { dropWidth: w, dropHeight: h, earRadius: 10, outerCornerRadius: 18 };
  }
  const [w, h] = !briefError ? (vertical ? [36, 66] : [66, 36]) : fitted(vertical ? [220, 60] : [244, 36], briefError, ISLAND_TEXT.briefLine);
  return { dropWidth: w, dropHeight: h, earRadius: 10, outerCornerRadius: 18 };
}

type Panel = { panelWidth: number; panelHeight: number; dropOriginX: number; dropOriginY: number };

function panel(mode: CanvasMode, edge: Edge, size: Size, column: number, bubbleMax: number, stack: boolean, upFlags: { hoverGrowsUp: boolean; stackUp: boolean }, workHeight: number): Panel {
  const { dropWidth: dw, dropHeight: dh } = size;
  const vertical = edge !== "top";
  const sideX = (width: number) => (edge === "right" ? width - dw : edge === "left" ? 0 : (width - dw) / 2);
  let w: number;
  let h: number;
  let y = 0;
  if (mode === "compose") {
    const extent = stack ? Math.min(bubbleMax, 440) + 34 : 20;
    if (vertical) {
      w = column + 38;
      h = Math.min(workHeight - 8, dh + extent + 28);
    } else {
      w = Math.max(column + 44, dw + 24);
      h = Math.min(workHeight - 8, dh + extent + 18);
    }
    w = Math.ceil(w);
    h = Math.ceil(h);
    if (vertical) y = upFlags.stackUp ? h - dh - 6 : 6;
  } else if (mode === "nudge") {
    w = Math.ceil(Math.max(column + 44, dw + 24));
    h = Math.ceil(dh + 136);
  } else if (mode === "hover") {
    [w, h] = vertical ? [154, 150] : [Math.ceil(Math.max(180, dw + 24)), Math.ceil(Math.max(120, dh + 64))];
    if (vertical) y = upFlags.hoverGrowsUp ? 150 - dh - 12 : 12;
  } else {
    w = Math.ceil(vertical ? Math.max(dw + 18, 54) : Math.max(dw + 24, 180));
    h = Math.ceil(vertical ? Math.max(dh + 12, 78) : Math.max(dh + 24, 120));
    if (vertical) y = (h - dh) / 2;
  }
  return { panelWidth: w, panelHeight: h, dropOriginX: sideX(w), dropOriginY: y };
}

export function computeLayout(state: AppState, inputs: LayoutInputs): IslandLayout {
  const fraction = clampFraction(inputs.fraction);
  const isOrb = inputs.isOrb;
  const edge = inputs.edge;
  const isVerticalEdge = edge !== "top" && !isOrb;
  const flags = { hoverGrowsUp: isVerticalEdge && fraction >= 0.22, stackUp: isVerticalEdge && fraction >= 0.25 };
  const workWidth = inputs.work.width > 0 ? inputs.work.width : 720;
  const workHeight = inputs.work.height > 0 ? inputs.work.height : 680;
  const windowWidth = Math.min(workWidth, 720);
  const nudge = state.nudge.trim();
  const showsExtraHoverInfo = hasExtraHoverInfo(state);
  const activeNotificationPrompt = notificationPrompt(state);
  const canvasMode: CanvasMode = isOrb ? "dragging" : inputs.isComposing ? "compose" : inputs.isHovered ? "hover"
    : nudge !== "" && !hasZanvelQuestion(state) ? "nudge" : "compact";
  const composePrompt = inputs.isComposing ? inputs.activeComposePrompt : null;
  const column = bubbleColumnWidth(inputs.isComposing ? state.chat.map((l) => l.text) : [], state.nudge, composePrompt, windowWidth);
  const phaseColour = phaseAccent(state);
  const idleAccent = state.phase !== "idle" ? null
    : composePrompt ? promptAccent(composePrompt, darkPalette)
    : activeNotificationPrompt ? promptAccent(activeNotificationPrompt, darkPalette)
    : nudge !== "" ? darkPalette.accentNudge : null;
  const common = {
    canvasMode, edge, isOrb, isVerticalEdge, ...flags, bubbleColumnWidth: column,
    showsMeter: state.phase !== "idle" && state.phase !== "error",
    accentColor: phaseColour ?? idleAccent,
    activeNotificationPrompt,
  };
  if (isOrb) {
    return {
      ...common, dropWidth: 44, dropHeight: 44, earRadius: 0, outerCornerRadius: 22, panelWidth: 68, panelHeight: 68,
      dropOriginX: 12, dropOriginY: 12, bubbleMaxHeight: 0, showsExtraHoverInfo: false, showsBriefError: false,
      briefErrorLines: [], hoverExtraLines: [],
    };
  }
  const measured = inputs.measuredComposerHeight;
  const composer = measured === null ? ISLAND.composerMinHeight : clamp(Math.round(measured * 2) / 2, 48, 168);
  const showsBriefError = !inputs.isComposing && !inputs.isHovered && state.phase === "error" && inputs.briefErrorFlag && state.errorText.trim() !== "";
  const earRadius = 10;
  const briefAround = (isVerticalEdge ? 2 * 6 : 2 * (earRadius + 6)) + 32 + 8;
  const brief = showsBriefError ? fitText(state.errorText, ISLAND_TEXT.briefFont, Math.min(ISLAND_TEXT.maxWidth, windowWidth - briefAround - 48), inputs.textWidth) : null;
  const extraText = showsExtraHoverInfo && !isVerticalEdge ? hoverExtraText(state) : null;
  const extraAround = 2 * (earRadius + 10) + (extraText?.lead ?? 0);
  const extra = extraText ? fitText(extraText.text, ISLAND_TEXT.hoverFont, Math.min(ISLAND_TEXT.maxWidth, windowWidth - extraAround - 48), inputs.textWidth) : null;
  const size = dropSize(canvasMode, isVerticalEdge, column, composer,
    showsExtraHoverInfo ? { width: extra?.width ?? 0, lines: extra?.lines.length ?? 0, around: extraAround } : null,
    brief && { width: brief.width, lines: brief.lines.length, around: briefAround });
  const composeStack = inputs.pickerOpen || composePrompt !== null || state.chat.length > 0 || state.chatReplying || nudge !== "";
  const stack = canvasMode === "compose" ? composeStack : canvasMode === "nudge";
  const bubbleMaxHeight = canvasMode === "compose"
    ? clamp(Math.floor(Math.min(680, workHeight) - size.dropHeight - 36), 120, 580)
    : canvasMode === "nudge" ? 120 : 0;
  return {
    ...common, ...size, ...panel(canvasMode, edge, size, column, bubbleMaxHeight, stack, flags, workHeight),
    bubbleMaxHeight, showsExtraHoverInfo, showsBriefError,
    briefErrorLines: brief?.lines ?? [], hoverExtraLines: extra?.lines ?? [],
  };
}

const K = 0.55228475;
const num = (value: number) => value.toFixed(3);

// The drop's open outline (no stroke along the screen edge) and its closed fill path.
export function dropContour(width: number, height: number, earRadius: number, outerCornerRadius: number, edge: Edge): { contour: string; fill: string } {
  const extent = edge === "top" ? width : height;
  const depth = edge === "top" ? height : width;
  const r = Math.max(0, Math.min(earRadius, depth / 2, 0.28 * extent));
  const c = Math.max(0, Math.min(outerCornerRadius, depth - r, (extent - 2 * r) / 2));
  const map = (u: number, v: number) => {
    const [x, y] = edge === "top" ? [u, v] : edge === "left" ? [v, u] : [width - v, u];
    return `${num(x)} ${num(y)}`;
  };
  const W = extent;
  const D = depth;
  const parts = [`M ${map(0, 0)}`];
  const cubic = (c1: [number, number], c2: [number, number], to: [number, number]) =>
    parts.push(`C ${map(...c1)} ${map(...c2)} ${map(...to)}`);
  const line = (u: number, v: number) => parts.push(`L ${map(u, v)}`);
  if (r > 0) cubic([K * r, 0], [r, (1 - K) * r], [r, r]);
  line(r, D - c);
  if (c > 0) cubic([r, D - (1 - K) * c], [r + (1 - K) * c, D], [r + c, D]);
  line(W - r - c, D);
  if (c > 0) cubic([W - r - (1 - K) * c, D], [W - r, D - (1 - K) * c], [W - r, D - c]);
  line(W - r, r);
  if (r > 0) cubic([W - r, (1 - K) * r], [W - K * r, 0], [W, 0]);
  const contour = parts.join(" ");
  return { contour, fill: `${contour} Z` };
}
