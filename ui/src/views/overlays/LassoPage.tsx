// The lasso overlay: a full-window, click-through canvas that draws the lasso stroke the core
// sends, whole each time, and erases it on "lasso-clear".
import { useEffect, useRef } from "react";
import { emitOutbound, isInShell } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { isRecord } from "../../common/appearance";

type Point = { x: number; y: number };
const DEFAULT_INK = "#38b6ff";

function readPoints(raw: unknown): Point[] {
  if (!Array.isArray(raw)) return [];
  return raw.filter((p): p is Point => isRecord(p) && Number.isFinite(p.x) && Number.isFinite(p.y));
}

// The points mapped from the area they were measured in to a window of w × h.
export function mapLassoPoints(payload: unknown, w: number, h: number): { points: Point[]; ink: string } {
  if (!isRecord(payload)) return { points: [], ink: DEFAULT_INK };
  const bounds = isRecord(payload.bounds) ? payload.bounds : {};
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const bw = num(bounds.width) > 0 ? num(bounds.width) : w;
  const bh = num(bounds.height) > 0 ? num(bounds.height) : h;
  const points = readPoints(payload.points).map((p) => ({ x: ((p.x - num(bounds.x)) / bw) * w, y: ((p.y - num(bounds.y)) / bh) * h }));
  return { points, ink: typeof payload.inkHex === "string" && payload.inkHex !== "" ? payload.inkHex : DEFAULT_INK };
}

function strokePath(ctx: CanvasRenderingContext2D, points: Point[]): void {
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (let i = 1; i < points.length - 1; i++) {
    const mid = { x: (points[i].x + points[i + 1].x) / 2, y: (points[i].y + points[i + 1].y) / 2 };
    ctx.quadraticCurveTo(points[i].x, points[i].y, mid.x, mid.y);
  }
  const last = points[points.length - 1];
  ctx.lineTo(last.x, last.y);
}

function prepare(canvas: HTMLCanvasElement): { ctx: CanvasRenderingContext2D; w: number; h: number } | null {
  const w = Math.max(1, window.innerWidth);
  const h = Math.max(1, window.innerHeight);
  const r = window.devicePixelRatio || 1;
  const pw = Math.round(w * r);
  const ph = Math.round(h * r);
  if (canvas.width !== pw || canvas.height !== ph) {
    canvas.width = pw;
    canvas.height = ph;
  }
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.setTransform(r, 0, 0, r, 0, 0);
  ctx.clearRect(0, 0, w, h);
  canvas.style.opacity = "1";
  return { ctx, w, h };
}

function draw(canvas: HTMLCanvasElement, payload: unknown): void {
  const prepared = prepare(canvas);
  if (!prepared) return;
  const { ctx, w, h } = prepared;
  const { points, ink } = mapLassoPoints(payload, w, h);
  if (points.length < 2) return;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  strokePath(ctx, points);
  ctx.shadowBlur = 0;
  ctx.strokeStyle = "rgba(8, 13, 31, 0.4)";
  ctx.lineWidth = 8;
  ctx.stroke();
  strokePath(ctx, points);
  ctx.strokeStyle = ink;
  ctx.lineWidth = 4.5;
  ctx.shadowColor = ink;
  ctx.shadowBlur = 12;
  ctx.stroke();
}

export function LassoPage() {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    void (async () => {
      await subscriptions.add("lasso-points", (payload) => canvas.current && draw(canvas.current, payload));
      await subscriptions.add("lasso-clear", () => canvas.current && prepare(canvas.current));
      if (subscriptions.isActive()) emitOutbound({ event: "lasso-ready", payload: {} });
    })().catch(() => undefined);
    return () => subscriptions.dispose();
  }, []);
  return (
    <div data-view="lasso">
      <canvas ref={canvas} style={{ position: "fixed", inset: 0, width: "100%", height: "100%", pointerEvents: "none", background: "transparent" }} />
    </div>
  );
}
