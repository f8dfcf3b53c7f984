// Where the island sits: displays, the stored placement, the docked and orb window frames and
// the nearest edge for a point. Screen pixels throughout.
import { isRecord } from "../../common/appearance";
import { clampFraction, ISLAND, type Edge, type IslandLayout } from "./layout";

export type Rect = { x: number; y: number; width: number; height: number };
export type Point = { x: number; y: number };
export type DisplayArea = { id: string; frame: Rect; work: Rect; scale: number; primary: boolean };
export type DropPlacement = { edge: Edge; fraction: number; screenID: string };
export type FrameMode = "docked" | "tuck" | "drag" | "flight";
export type IslandWindowFrame = { screenID: string; edge: Edge | null; x: number; y: number; width: number; height: number; mode: FrameMode };
export type OverlayMode = "monitor" | "window";

export const DEFAULT_PLACEMENT: DropPlacement = { edge: "top", fraction: 0.5, screenID: "primary" };

export function defaultDisplay(innerWidth: number, innerHeight: number): DisplayArea {
  const width = innerWidth > 0 ? innerWidth : 1440;
  const height = innerHeight > 0 ? innerHeight : 900;
  return {
    id: "primary",
    frame: { x: 0, y: 0, width, height },
    work: { x: 0, y: 0, width, height: Math.max(200, height - 48) },
    scale: 1,
    primary: true,
  };
}

export function normalisePlacement(raw: unknown): DropPlacement {
  if (!isRecord(raw)) return DEFAULT_PLACEMENT;
  const screenID = typeof raw.screenID === "string" ? raw.screenID : DEFAULT_PLACEMENT.screenID;
  const fraction = typeof raw.fraction === "number" && Number.isFinite(raw.fraction) ? clampFraction(raw.fraction) : 0.5;
  if (raw.edge === "left" || raw.edge === "right" || raw.edge === "top") return { edge: raw.edge, fraction, screenID };
  if (raw.edge === "bottom") return { edge: fraction < 0.5 ? "left" : "right", fraction: 0.92, screenID };
  return { edge: "top", fraction: 0.5, screenID };
}

function readRect(raw: unknown): Rect | null {
  if (!isRecord(raw)) return null;
  const values = [raw.x, raw.y, raw.width, raw.height];
  if (!values.every((v) => typeof v === "number" && Number.isFinite(v))) return null;
  const [x, y, width, height] = values as number[];
  return { x, y, width, height };
}

export function readDisplays(raw: unknown): DisplayArea[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((item): DisplayArea[] => {
    if (!isRecord(item) || typeof item.id !== "string") return [];
    const frame = readRect(item.frame);
    const work = readRect(item.work);
    if (!frame || !work) return [];
    const scale = typeof item.scale === "number" && item.scale > 0 ? item.scale : 1;
    return [{ id: item.id, frame, work, scale, primary: item.primary === true }];
  });
}

export function activeDisplay(displays: DisplayArea[], screenID: string): DisplayArea {
  return displays.find((d) => d.id === screenID) ?? displays.find((d) => d.primary) ?? displays[0] ?? defaultDisplay(0, 0);
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function dockedFrame(layout: IslandLayout, placement: DropPlacement, display: DisplayArea, mode: FrameMode): IslandWindowFrame {
  const fraction = clampFraction(placement.fraction);
  const { frame, work } = display;
  let x: number;
  let y: number;
  if (placement.edge === "top") {
    x = clamp(work.x + fraction * work.width - layout.panelWidth / 2, work.x + 4, Math.max(work.x + 4, work.x + work.width - layout.panelWidth - 4));
    y = frame.y;
  } else {
    x = placement.edge === "left" ? frame.x : frame.x + frame.width - layout.panelWidth;
    const low = work.y + 4;
    y = clamp(work.y + fraction * work.height - (layout.dropOriginY + layout.dropHeight / 2), low, Math.max(low, work.y + work.height - layout.panelHeight - 4));
  }
  return { screenID: display.id, edge: placement.edge, x: Math.round(x), y: Math.round(y), width: layout.panelWidth, height: layout.panelHeight, mode };
}

export function frameKey(frame: IslandWindowFrame): string {
  return [frame.screenID, frame.edge ?? "none", Math.round(frame.x), Math.round(frame.y), Math.round(frame.width), Math.round(frame.height), frame.mode].join("|");
}

function distanceToRect(p: Point, r: Rect): number {
  const dx = Math.max(r.x - p.x, 0, p.x - (r.x + r.width));
  const dy = Math.max(r.y - p.y, 0, p.y - (r.y + r.height));
  return Math.hypot(dx, dy);
}

export function nearestDisplay(displays: DisplayArea[], p: Point): DisplayArea {
  let best = displays[0] ?? defaultDisplay(0, 0);
  let bestDistance = Infinity;
  for (const display of displays) {
    const d = distanceToRect(p, display.frame);
    if (d < bestDistance) {
      best = display;
      bestDistance = d;
    }
  }
  return best;
}

export function orbFrame(displays: DisplayArea[], p: Point, overlay: OverlayMode, mode: "drag" | "flight"): IslandWindowFrame {
  const display = nearestDisplay(displays, p);
  if (overlay === "monitor") return { screenID: display.id, edge: null, ...display.frame, mode };
  const half = ISLAND.orbWindow / 2;
  return { screenID: display.id, edge: null, x: Math.round(p.x - half), y: Math.round(p.y - half), width: ISLAND.orbWindow, height: ISLAND.orbWindow, mode };
}

export function nearestEdgePlacement(display: DisplayArea, p: Point): DropPlacement {
  const { frame, work } = display;
  const left = Math.abs(p.x - frame.x);
  const right = Math.abs(frame.x + frame.width - p.x);
  const top = Math.abs(p.y - frame.y);
  const bottom = Math.abs(work.y + work.height - p.y);
  let edge: Edge;
  if (top < left && top < right && top <= bottom) edge = "top";
  else edge = p.x <= frame.x + frame.width / 2 ? "left" : "right";
  return { edge, fraction: edgeFraction(display, edge, p), screenID: display.id };
}

export function edgeFraction(display: DisplayArea, edge: Edge, p: Point): number {
  const { work } = display;
  const along = edge === "top" ? (work.width === 0 ? 0.5 : (p.x - work.x) / work.width) : work.height === 0 ? 0.5 : (p.y - work.y) / work.height;
  return clampFraction(along);
}

export type HoopSide = "left" | "right";
export type HoopGeometry = { displayID: string; edge: HoopSide; board: Rect; panel: Rect; face: number; back: number; front: number; rim: number };

export function hoopGeometry(display: DisplayArea, side: HoopSide): HoopGeometry {
  const { frame, work } = display;
  const c = Math.max(work.y + 120, Math.min(work.y + work.height - 130, work.y + 0.42 * work.height));
  const right = side === "right";
  const board = { x: right ? frame.x + frame.width - 10 : frame.x, y: Math.round(c - 56), width: 10, height: 112 };
  const face = right ? board.x : board.x + board.width;
  const back = right ? face - 4 : face + 4;
  const front = right ? back - 82 : back + 82;
  const rim = board.y + board.height - 28;
  const panel = {
    x: right ? Math.round(frame.x + frame.width - 124) : frame.x,
    y: Math.round(Math.max(frame.y, Math.min(rim - 160, work.y + work.height - 236))),
    width: 124,
    height: 236,
  };
  return { displayID: display.id, edge: side, board, panel, face, back, front, rim };
}
