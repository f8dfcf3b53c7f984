// How long the pen takes for each mark and how soon the next may start.
import type { Mark } from "./marks";

export interface PenSettings {
  per: number;
  base: number;
  min: number;
  max: number;
  ease: string | null;
  halo: Record<string, unknown> | null;
  wash: boolean;
  washMaxArea: number;
}

export const DEFAULT_EASE = "cubic-bezier(.4,.1,.3,1)";
export const ERASE_DUR = 0.4;
export const REPAINT_PACE = 0.55;
export const GLIDE_DUR = 0.5;
export const BRISK = { stagger: 0.03, spread: 0.3 };

export const PEN: PenSettings = { per: 600, base: 0, min: 0.14, max: 0.7, ease: null, halo: null, wash: true, washMaxArea: Infinity };

export interface Timing { dur: number; adv: number }

export function penDur(len: number): number {
  return Math.max(PEN.min, Math.min(PEN.max, PEN.base + len / PEN.per));
}

const positive = (v: unknown): v is number => typeof v === "number" && v > 0;

export function setPen(o?: Record<string, unknown>): PenSettings {
  if (o && typeof o === "object") {
    for (const key of ["per", "min", "max", "washMaxArea"] as const) if (positive(o[key])) PEN[key] = o[key] as number;
    if (typeof o.base === "number") PEN.base = o.base;
    if ("ease" in o) PEN.ease = typeof o.ease === "string" ? o.ease : null;
    if ("halo" in o) PEN.halo = o.halo && typeof o.halo === "object" ? (o.halo as Record<string, unknown>) : null;
    if ("wash" in o) PEN.wash = o.wash !== false;
  }
  return { ...PEN };
}

export function stepKey(m: Mark | null | undefined): string | number | undefined {
  if (!m) return undefined;
  return m.turn !== undefined && m.turn !== null ? `${m.turn}/${m.step}` : (m.step as number);
}

export function plen(pts: unknown): number {
  if (!Array.isArray(pts)) return 0;
  let sum = 0;
  let prev: number[] | null = null;
  for (const p of pts) {
    if (!Array.isArray(p) || typeof p[0] !== "number" || typeof p[1] !== "number") continue;
    if (prev) sum += Math.hypot(p[0] - prev[0], p[1] - prev[1]);
    prev = p;
  }
  return sum;
}

export function pathPoints(d: unknown): number[][] {
  const nums = String(d ?? "").match(/-?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/gi) ?? [];
  const pts: number[][] = [];
  for (let i = 0; i + 1 < nums.length; i += 2) pts.push([Number(nums[i]), Number(nums[i + 1])]);
  return pts;
}

export function isRelativePath(d: unknown): boolean {
  return /[a-z]/.test(String(d ?? "").replace(/e-/g, ""));
}

const pair = (dur: number, adv = 0.7 * dur): Timing => ({ dur, adv });

export function naturalAlone(m: Mark): Timing {
  const noOutline = m.outline === false;
  switch (m.do) {
    case "edit": {
      const own = typeof m._est === "number" ? m._est : editEstimate(m.op as Record<string, unknown>, null);
      return { dur: own, adv: own };
    }
    case "line": {
      if (m.dash && Array.isArray(m.marquee)) return { dur: 0.55, adv: 0.44 };
      if (m.dash) return pair(Math.min(0.9, 0.2 + plen(m.pts) / 900));
      return pair(penDur(plen(m.pts)));
    }
    case "arrow": {
      const p = penDur(plen(m.pts));
      return { dur: p + 0.16, adv: p + 0.1 };
    }
    case "circle":
    case "ellipse": {
      if (noOutline) return pair(0.3);
      const rx = Number(m.r || m.rx) || 10;
      const ry = Number(m.r || m.ry) || 10;
      return pair(penDur(Math.PI * (rx + ry) * 1.06));
    }
    case "rect":
      return pair(noOutline ? 0.3 : penDur(2 * (Math.abs(Number(m.w) || 0) + Math.abs(Number(m.h) || 0))));
    case "poly": {
      if (noOutline && Array.isArray(m.marquee)) return { dur: 0.55, adv: 0 };
      if (noOutline) return pair(0.3);
      const pts = Array.isArray(m.pts) ? m.pts : [];
      return pair(penDur(plen(pts.length ? [...pts, pts[0]] : pts)));
    }
    case "path":
      return pair(isRelativePath(m.d) ? 0.4 : penDur(plen(pathPoints(m.d))));
    case "dot":
      return { dur: 0.25, adv: 0.06 };
    case "highlight":
      return pair(0.35);
    case "text":
    case "label3d": {
      const n = String(m.text ?? "").length;
      return { dur: 0.4 + 0.015 * n, adv: (0.35 + 0.012 * n) * 0.7 };
    }
    case "molecule":
      return pair(0.6);
    case "stage3d":
      return { dur: 0.35, adv: 0.12 };
    case "image":
      return { dur: 0.5, adv: 0.3 };
    case "window":
      return { dur: 0.45, adv: 0.3 };
    case "part3d":
      return { dur: 0.65, adv: 0.12 };
    case "motion3d":
    case "camera3d":
    case "tick3d":
      return { dur: 0, adv: 0 };
    default:
      return { dur: 0.3, adv: 0.21 };
  }
}

export function natural(m: Mark): Timing {
  const t = naturalAlone(m);
  return m.together === true ? { dur: t.dur, adv: 0 } : t;
}

export function eraseStagger(n: number, brisk = false): number {
  if (n <= 1) return 0;
  return brisk ? Math.min(BRISK.stagger, BRISK.spread / (n - 1)) : Math.min(0.05, 0.5 / (n - 1));
}

export function editEstimate(op: Record<string, unknown> | null | undefined, touched: Mark[] | null): number {
  const name = op && typeof op === "object" ? op.op : undefined;
  if (name === "turn") return 0;
  const n = touched ? touched.length : null;
  if (n === 0) return name === "startOver" ? 0.02 : 0.05;
  switch (name) {
    case "erase":
      return n === null ? 0.6 : ERASE_DUR + eraseStagger(n, false) * (n - 1);
    case "startOver":
      return n === null ? 0.7 : ERASE_DUR + eraseStagger(n, true) * (n - 1);
    case "move":
    case "moveTo":
    case "scale":
      return GLIDE_DUR;
    case "highlight":
      return 0.6;
    case "recolor":
    case "restyle": {
      if (!touched) return 0.6;
      let t = 0;
      let end = 0;
      for (const m of touched) {
        const nat = natural(m);
        end = Math.max(end, t + nat.dur * REPAINT_PACE);
        t += nat.adv * REPAINT_PACE;
      }
      return Math.max(0.3, end);
    }
    default:
      return 0.3;
  }
}
