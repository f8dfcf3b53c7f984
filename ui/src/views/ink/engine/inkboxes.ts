// Rough boxes of the ink drawn so far, for pieces that place words clear of it.
import type { Mark } from "./marks";

export type Box = [number, number, number, number];

const SKIPPED_ROLES = new Set(["paper", "button", "handoff", "open"]);
const SKIPPED_KINDS = new Set(["window", "edit", "part3d", "label3d", "motion3d", "camera3d", "tick3d"]);

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function pointsBox(pts: unknown, pad: number): Box | null {
  if (!Array.isArray(pts)) return null;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const p of pts) {
    if (!Array.isArray(p) || !finite(p[0]) || !finite(p[1])) continue;
    x0 = Math.min(x0, p[0]); y0 = Math.min(y0, p[1]);
    x1 = Math.max(x1, p[0]); y1 = Math.max(y1, p[1]);
  }
  if (x0 === Infinity) return null;
  return [x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad];
}

function textBox(m: Mark, at: number[]): Box {
  const size = finite(m.size) ? m.size : 20;
  const lines = String(m.text ?? "").split("\n");
  const longest = Math.max(...lines.map((l) => l.length));
  let width = longest * size * 0.5;
  const fit = m.fit;
  if (Array.isArray(fit) && finite(fit[0]) && fit[0] < width) width = fit[0];
  const shift = m.anchor === "end" ? width : m.anchor === "middle" ? width / 2 : 0;
  return [at[0] - shift, at[1] - size * 0.8, width, size * 1.05 * lines.length];
}

function boxOf(m: Mark): Box | null {
  const pad = (finite(m.size) ? m.size : 3) / 2;
  if (Array.isArray(m.pts)) return pointsBox(m.pts, pad);
  const at = Array.isArray(m.at) ? (m.at as number[]) : null;
  if ((m.do === "circle" || m.do === "dot") && at) {
    const r = (finite(m.r) ? m.r : 3) + pad;
    return [at[0] - r, at[1] - r, 2 * r, 2 * r];
  }
  if (m.do === "ellipse" && at) {
    const rx = Number(m.rx) + pad, ry = Number(m.ry) + pad;
    return [at[0] - rx, at[1] - ry, 2 * rx, 2 * ry];
  }
  if (m.do === "text" && at) return textBox(m, at);
  if (at && finite(m.w) && finite(m.h)) {
    const x = m.w < 0 ? at[0] + m.w : at[0];
    const y = m.h < 0 ? at[1] + m.h : at[1];
    return [x, y, Math.abs(m.w), Math.abs(m.h)];
  }
  return null;
}

export function inkBoxes(marks: Mark[]): Box[] {
  const out: Box[] = [];
  for (const m of marks) {
    if (SKIPPED_KINDS.has(m.do) || (typeof m.role === "string" && SKIPPED_ROLES.has(m.role))) continue;
    if (m.do === "dot" && m.fillAlpha === 0 && finite(m.r) && m.r <= 0.5) continue;
    const box = boxOf(m);
    if (box && box.every(finite) && box[2] > 0 && box[3] > 0) out.push(box);
  }
  return out;
}
