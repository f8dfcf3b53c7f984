// The graph and timeline calls of the drawing scope.
import type { Mark, Point } from "./marks";
import type { ScopeContext } from "./runner";

type Opts = Record<string, unknown>;
const opts = (o: unknown): Opts => (o && typeof o === "object" ? (o as Opts) : {});
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const numOr = (v: unknown, d: number) => (finite(v) ? v : d);

export function shortNumber(v: number): string {
  const a = Math.abs(v);
  const unit = (q: number) => (Math.abs(q) < 10 && !Number.isInteger(q) ? q.toFixed(1) : String(Math.round(q)));
  if (a >= 1e6) return unit(v / 1e6) + "M";
  if (a >= 1e4) return unit(v / 1e3) + "k";
  if (Number.isInteger(v) || a >= 100) return String(Math.round(v));
  return String(Math.round(v * 100) / 100);
}

export function niceTicks(lo: number, hi: number, n = 5): number[] {
  const span = hi - lo || 1;
  const mag = Math.pow(10, Math.floor(Math.log10(span / n)));
  const step = [1, 2, 2.5, 5, 10].map((k) => k * mag).find((s) => span / s <= n) ?? 10 * mag;
  const first = Math.ceil(lo / step - 1e-9);
  const out: number[] = [];
  for (let i = first; i * step <= hi + 1e-9; i++) out.push(Number((i * step).toFixed(10)));
  return out;
}

export function textWidth(text: string, size = 20, style?: unknown): number {
  return text.length * size * (style === "title" ? 0.56 : 0.47);
}

const lengthOf = (pts: Point[]) => {
  let s = 0;
  for (let i = 1; i < pts.length; i++) s += Math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
  return s;
};

function pointAlong(pts: Point[], part: number): Point {
  const target = lengthOf(pts) * part;
  let run = 0;
  for (let i = 1; i < pts.length; i++) {
    const d = Math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
    if (run + d >= target && d > 0) {
      const t = (target - run) / d;
      return [pts[i - 1][0] + (pts[i][0] - pts[i - 1][0]) * t, pts[i - 1][1] + (pts[i][1] - pts[i - 1][1]) * t];
    }
    run += d;
  }
  return pts[pts.length - 1];
}

type Tick = [number, string];

function tickList(given: unknown, wantNice: boolean, lo: number, hi: number): Tick[] {
  if (Array.isArray(given)) {
    return given.flatMap((t): Tick[] => {
      if (finite(t)) return [[t, shortNumber(t)]];
      if (Array.isArray(t) && finite(t[0])) return [[t[0], String(t[1])]];
      return [];
    });
  }
  if (given === true || (given === undefined && wantNice)) return niceTicks(lo, hi).map((v) => [v, shortNumber(v)]);
  return [];
}

export interface Series {
  data: Point[];
  tone: unknown;
  size: unknown;
  straight: boolean;
  label: unknown;
  start: Point | null;
  end: Point | null;
  mid: Point | null;
  midData: Point | null;
  pts: Point[];
  y(u: number): number | null;
  at(u: number): Point | null;
}

function makeGraph(ctx: ScopeContext, x: number, y: number, w: number, h: number, o: Opts) {
  const piece = { piece: "graph" };
  const mk = (m: Mark, extra?: Opts) => ctx.mark(m, { ...piece, ...extra });
  const [x0, x1] = Array.isArray(o.x) ? (o.x as number[]).map(Number) : [0, 10];
  const [y0, y1] = Array.isArray(o.y) ? (o.y as number[]).map(Number) : [0, 10];
  const X = (v: number) => x + ((v - x0) / (x1 - x0 || 1)) * w;
  const Y = (v: number) => y + h - ((v - y0) / (y1 - y0 || 1)) * h;
  const unX = (cx: number) => x0 + ((cx - x) / w) * (x1 - x0 || 1);
  const unY = (cy: number) => y0 + ((y + h - cy) / h) * (y1 - y0 || 1);
  const yCrosses = y0 < 0 && y1 > 0;
  const xCrosses = x0 < 0 && x1 > 0;
  const axisY = yCrosses ? Y(0) : y + h;
  const axisX = xCrosses ? X(0) : x;
  const yAxisAt = xCrosses ? 0 : x0;
  const xAxisAt = yCrosses ? 0 : y0;
  const xt = tickList(o.xTicks, !!o.ticks, x0, x1).filter(([v]) => !(v === 0 && yAxisAt === 0));
  const yt = tickList(o.yTicks, !!o.ticks, y0, y1).filter(([v]) => !(v === 0 && xAxisAt === 0));
  const tone = o.tone ?? "ink";
  const txt = (tx: number, ty: number, text: string, extra: Opts) => mk({ do: "text", at: [tx, ty], text }, extra);

  if (o.grid) {
    for (const [v] of xt) mk({ do: "line", pts: [[X(v), y], [X(v), y + h]] }, { tone: "grey", size: 1.4, alpha: 0.4, wobble: 0 });
    for (const [v] of yt) mk({ do: "line", pts: [[x, Y(v)], [x + w, Y(v)]] }, { tone: "grey", size: 1.4, alpha: 0.4, wobble: 0 });
  }
  mk({ do: "arrow", pts: [[Math.min(x, axisX) - 6, axisY], [x + w + 12, axisY]] }, { tone, size: 1.8, head: 8 });
  mk({ do: "arrow", pts: [[axisX, Math.max(y + h, axisY) + 6], [axisX, y - 12]] }, { tone, size: 1.8, head: 8 });
  for (const [v, label] of xt) {
    mk({ do: "line", pts: [[X(v), axisY - 4], [X(v), axisY + 4]] }, { size: 1.6, wobble: 0, tone });
    txt(X(v), axisY + 22, label, { anchor: "middle", size: 14, tone: "grey" });
  }
  for (const [v, label] of yt) {
    mk({ do: "line", pts: [[axisX - 4, Y(v)], [axisX + 4, Y(v)]] }, { size: 1.6, wobble: 0, tone });
    txt(axisX - 9, Y(v) + 5, label, { anchor: "end", size: 14, tone: "grey" });
  }
  const labelSize = numOr(o.labelSize, 18);
  if (o.xLabel != null) txt(x + w + 12, axisY + (xt.length ? 48 : 30), String(o.xLabel), { anchor: "end", size: labelSize });
  if (o.yLabel != null) txt(axisX - 4, y - 24, String(o.yLabel), { anchor: "start", size: labelSize });

  const tol = 1e-9;
  const inside = (p: Point) =>
    p[0] >= x0 - tol && p[0] <= x1 + tol && p[1] >= Math.min(y0, y1) - tol && p[1] <= Math.max(y0, y1) + tol;
  const crossing = (a: Point, b: Point): Point => {
    let lo = a, hi = b;
    const aIn = inside(a);
    for (let i = 0; i < 24; i++) {
      const m: Point = [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2];
      if (inside(m) === aIn) lo = m;
      else hi = m;
    }
    return aIn ? lo : hi;
  };
  const toCanvas = (p: Point): Point => [X(p[0]), Y(p[1])];

  const placeLabel = (label: unknown, pts: Point[], po: Opts, lineTone: unknown) => {
    const size = numOr(po.labelSize, 18);
    const text = String(label);
    const atStart = po.labelAt === "start";
    const p = atStart ? pts[0] : pts[pts.length - 1];
    let lx = atStart ? p[0] - 8 : p[0] + 8;
    let ly = p[1] + 6;
    let anchor = atStart ? "end" : "start";
    const est = textWidth(text, size);
    if (anchor === "start" && lx + est > ctx.w - 8) [lx, ly, anchor] = [p[0] - 4, p[1] - 14, "end"];
    else if (anchor === "end" && lx - est < 8) [lx, ly, anchor] = [p[0] + 4, p[1] - 14, "start"];
    if (ly <= axisY && ly > axisY - 12) ly = p[1] - 12;
    ly = Math.min(ctx.h - 8, Math.max(22, ly));
    txt(lx, ly, text, { anchor, size, tone: po.labelTone ?? lineTone });
  };

  const drawSeries = (data: Point[], straight: boolean, po: Opts): Series => {
    const pts = data.filter((p) => Array.isArray(p) && finite(p[0]) && finite(p[1])).map((p) => [p[0], p[1]] as Point);
    const runs: Point[][] = [];
    let run: Point[] = [];
    pts.forEach((p, i) => {
      const pIn = inside(p);
      if (i > 0) {
        const prev = pts[i - 1];
        const prevIn = inside(prev);
        if (prevIn && !pIn) { run.push(crossing(prev, p)); runs.push(run); run = []; }
        else if (!prevIn && pIn) run = [crossing(p, prev)];
      }
      if (pIn) run.push(p);
    });
    runs.push(run);
    const lineTone = po.tone ?? "blue";
    const size = po.size ?? 4;
    const drawn: Point[] = [];
    for (const r of runs.filter((r2) => r2.length >= 2)) {
      const canvas = r.map(toCanvas);
      drawn.push(...canvas);
      mk({ do: "line", pts: canvas }, { tone: lineTone, size, smooth: !straight, ...(po.dash ? { dash: po.dash } : {}) });
    }
    if (!drawn.length) ctx.warn("graph: a line lies completely outside the graph ranges");
    else if (po.label != null) placeLabel(po.label, drawn, po, lineTone);
    const mid = drawn.length ? pointAlong(drawn, 0.5) : null;
    const yAt = (u: number): number | null => {
      for (let i = 1; i < pts.length; i++) {
        const [a, b] = [pts[i - 1], pts[i]];
        if ((u >= a[0] && u <= b[0]) || (u <= a[0] && u >= b[0])) {
          return a[0] === b[0] ? a[1] : a[1] + ((b[1] - a[1]) * (u - a[0])) / (b[0] - a[0]);
        }
      }
      return null;
    };
    return {
      data: pts, tone: lineTone, size, straight, label: po.label,
      start: drawn.length ? drawn[0] : null, end: drawn.length ? drawn[drawn.length - 1] : null,
      mid, midData: mid ? [unX(mid[0]), unY(mid[1])] : null, pts: drawn,
      y: yAt,
      at: (u: number) => { const v = yAt(u); return v === null ? null : [X(u), Y(v)]; },
    };
  };

  const isSeries = (s: unknown): s is Series => !!s && typeof s === "object" && Array.isArray((s as Series).data);

  const graph = {
    box: { x, y, w, h },
    origin: [axisX, axisY] as Point,
    x: X,
    y: Y,
    at: (a: unknown, b?: unknown): Point => (Array.isArray(a) ? [X(Number(a[0])), Y(Number(a[1]))] : [X(Number(a)), Y(Number(b))]),
    plot: (f: unknown, poIn?: unknown): Series | null => {
      const po = opts(poIn);
      const smoothForced = po.smooth === true;
      if (typeof f === "function") {
        const n = numOr(po.samples, 64);
        const from = numOr(po.from, x0);
        const to = numOr(po.to, x1);
        const data: Point[] = [];
        for (let i = 0; i <= n; i++) {
          const u = from + ((to - from) * i) / n;
          try {
            const v = (f as (u: number) => unknown)(u);
            if (finite(v)) data.push([u, v]);
          } catch {
            continue;
          }
        }
        return drawSeries(data, smoothForced ? false : po.straight !== undefined ? !!po.straight : false, po);
      }
      if (Array.isArray(f)) {
        const straight = smoothForced ? false : po.straight !== undefined ? !!po.straight : f.length <= 8;
        return drawSeries(f as Point[], straight, po);
      }
      ctx.warn("graph: plot() needs a function or a list of [x, y] points");
      return null;
    },
    line: (p1: Point, p2: Point, po?: unknown) => drawSeries([p1, p2], true, opts(po)),
    shift: (s: unknown, dx: number, dy: number, poIn?: unknown): Series | null => {
      if (!isSeries(s)) {
        ctx.warn("graph: shift() needs a line made by plot() or line()");
        return null;
      }
      const po = opts(poIn);
      const moved = drawSeries(
        s.data.map((p) => [p[0] + Number(dx), p[1] + Number(dy)] as Point),
        s.straight,
        { tone: s.tone, size: s.size, ...po },
      );
      if (po.arrow !== false && s.mid && moved.mid) {
        const [a, b] = [s.mid, moved.mid];
        if (Math.hypot(b[0] - a[0], b[1] - a[1]) > 14) {
          const along = (t: number): Point => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
          mk({ do: "arrow", pts: [along(0.18), along(0.82)] }, { tone: po.arrowTone ?? "ink", size: 3, head: 9 });
        }
      }
      return moved;
    },
    cross: (s1: unknown, s2: unknown): Point | null => {
      if (!isSeries(s1) || !isSeries(s2)) {
        ctx.warn("graph: cross() needs two lines");
        return null;
      }
      for (let i = 1; i < s1.data.length; i++) {
        const [p, p2] = [s1.data[i - 1], s1.data[i]];
        for (let j = 1; j < s2.data.length; j++) {
          const [q, q2] = [s2.data[j - 1], s2.data[j]];
          const r = [p2[0] - p[0], p2[1] - p[1]];
          const s = [q2[0] - q[0], q2[1] - q[1]];
          const den = r[0] * s[1] - r[1] * s[0];
          if (Math.abs(den) < 1e-12) continue;
          const t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / den;
          const u = ((q[0] - p[0]) * r[1] - (q[1] - p[1]) * r[0]) / den;
          if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return [p[0] + r[0] * t, p[1] + r[1] * t];
        }
      }
      ctx.warn("graph: these two lines do not cross inside the graph");
      return null;
    },
    point: (a: unknown, b?: unknown, c?: unknown) => {
      const [px, py, poIn] = Array.isArray(a) ? [a[0], a[1], b] : [a, b, c];
      if (!finite(px) || !finite(py)) {
        ctx.warn("graph: point() got no point (did cross() find one?)");
        return null;
      }
      const po = opts(poIn);
      const ptTone = po.tone ?? "ink";
      const [cx, cy] = [X(px), Y(py)];
      if (po.guides) {
        const guide = { tone: po.guideTone ?? "grey", size: 2.4, dash: true };
        mk({ do: "line", pts: [[cx, cy], [cx, axisY]] }, guide);
        mk({ do: "line", pts: [[cx, cy], [axisX, cy]] }, guide);
      }
      mk({ do: "dot", at: [cx, cy], r: numOr(po.r, 6.5) }, { tone: ptTone });
      const tickTone = po.tickTone ?? ptTone;
      if (po.xTick != null) txt(cx, axisY + 24, String(po.xTick), { anchor: "middle", size: 16, tone: tickTone });
      if (po.yTick != null) txt(axisX - 10, cy + 5, String(po.yTick), { anchor: "end", size: 16, tone: tickTone });
      if (po.label != null) txt(cx + 12, cy - 12, String(po.label), { size: numOr(po.labelSize, 17), tone: po.labelTone ?? ptTone });
      const out = [cx, cy] as Point & { data?: Point };
      out.data = [px, py];
      return out;
    },
  };
  return graph;
}

interface TimelineEvent {
  date: unknown;
  label: unknown;
  x: number;
  y: number;
  at: Point;
  slot: { x: number; y: number; w: number; h: number; cx: number; cy: number };
}

function normalizeEvents(events: unknown): { date: unknown; label: unknown; show: unknown }[] {
  if (!Array.isArray(events)) return [];
  return events.map((e, i) => {
    if (Array.isArray(e)) return { date: e[0], label: e[1], show: e[2] };
    if (e && typeof e === "object") {
      const r = e as Opts;
      return { date: r.date ?? r.at ?? i, label: r.label ?? r.text, show: r.show };
    }
    return { date: e, label: undefined, show: undefined };
  });
}

function makeTimeline(ctx: ScopeContext, x: number, y: number, w: number, eventsIn: unknown, o: Opts) {
  const mk = (m: Mark, extra?: Opts) => ctx.mark(m, { piece: "timeline", ...extra });
  const tone = o.tone ?? "ink";
  mk({ do: "arrow", pts: [[x, y], [x + w, y]] }, { tone, size: 2, head: 9 });
  const evs = normalizeEvents(eventsIn);
  const empty = { marks: [] as TimelineEvent[], events: [] as TimelineEvent[], at: () => [x, y] as Point, slot: () => undefined, start: [x, y] as Point, end: [x + w, y] as Point };
  if (!evs.length) {
    ctx.warn("timeline: no events");
    return empty;
  }
  const n = evs.length;
  const alternate = o.slots === "alternate";
  const numeric = evs.every((e) => finite(e.date));
  const inset = numOr(o.inset, Math.min(60, w / (2 * n)));
  const span = w - 2 * inset - 12;
  const start = x + inset;
  const dates = evs.map((e) => e.date as number);
  const from = numeric ? numOr(o.from, Math.min(...dates)) : 0;
  const to = numeric ? numOr(o.to, Math.max(...dates)) : 0;
  const order = evs.map((_, i) => i);
  if (numeric) order.sort((a, b) => dates[a] - dates[b] || a - b);
  const share = (i: number, rank: number) => {
    if (n === 1 && !(numeric && finite(o.from) && finite(o.to))) return 0.5;
    if (numeric && !o.even) return (dates[i] - from) / (to - from || 1);
    return n === 1 ? 0.5 : rank / (n - 1);
  };
  const truePos = order.map((i, rank) => start + share(i, rank) * span);
  let gap = numOr(o.minGap, alternate ? 70 : 96);
  if (n > 1) gap = Math.min(gap, span / (n - 1));
  const pos = truePos.slice();
  for (let k = 1; k < n; k++) pos[k] = Math.max(pos[k], pos[k - 1] + gap);
  pos[n - 1] = Math.min(pos[n - 1], start + span);
  for (let k = n - 2; k >= 0; k--) pos[k] = Math.min(pos[k], pos[k + 1] - gap);
  if (numeric && pos.some((p, k) => Math.abs(p - truePos[k]) > 12)) {
    ctx.warn("timeline: some dates were too close, so their marks were spread apart");
  }
  const labelSize = numOr(o.labelSize, 17);
  const dateSize = numOr(o.dateSize, 18);
  const placed: TimelineEvent[] = new Array(n);
  order.forEach((i, k) => {
    const px = pos[k];
    const room = n === 1 ? w / 2 : Math.min(k > 0 ? px - pos[k - 1] : Infinity, k < n - 1 ? pos[k + 1] - px : Infinity);
    const below = alternate ? k % 2 === 0 : o.slots !== "below";
    const e = evs[i];
    const labelW = Math.min(190, room * (alternate ? 1.85 : 0.96));
    const label = e.label == null ? "" : String(e.label);
    const twoLines = textWidth(label, labelSize) > labelW - 6;
    const dateY = below ? y + 30 : y - 18;
    const labelY = below ? y + (twoLines ? 64 : 56) : y - (twoLines ? 54 : 44);
    mk({ do: "line", pts: [[px, y - 9], [px, y + 9]] }, { size: 3, wobble: 0, tone });
    mk({ do: "dot", at: [px, y], r: 5.5 }, { tone: o.dotTone ?? "coral" });
    const dateText = e.show != null ? String(e.show) : finite(e.date) ? shortNumber(e.date) : String(e.date);
    mk({ do: "text", at: [px, dateY], text: dateText }, { anchor: "middle", size: dateSize, tone: o.dateTone ?? tone });
    if (label) mk({ do: "text", at: [px, labelY], text: label }, { anchor: "middle", size: labelSize, fit: [labelW - 6, 44] });
    const slotBelow = alternate ? below : !below;
    const sw = numOr(o.slotW, Math.min(150, room * (alternate ? 1.8 : 0.9)));
    const offset = alternate ? (slotBelow ? 90 : 92) : 16;
    const cap = alternate ? 110 : 150;
    const room2 = slotBelow ? ctx.h - 10 - (y + offset) : y - offset - 60;
    const sh = numOr(o.slotH, Math.min(cap, Math.max(40, room2)));
    const top = slotBelow ? y + offset : y - offset - sh;
    placed[i] = {
      date: e.date, label: e.label, x: px, y, at: [px, y],
      slot: { x: px - sw / 2, y: top, w: sw, h: sh, cx: px, cy: top + sh / 2 },
    };
  });
  const byDate = order.map((i) => placed[i]);
  const scale = span / (to - from || 1);
  const at = (d: unknown): Point => {
    if (numeric && finite(d)) {
      if (n === 1) return [byDate[0].x + (d - (byDate[0].date as number)) * scale, y];
      const first = byDate[0], last = byDate[n - 1];
      if (d <= (first.date as number)) return [first.x + (d - (first.date as number)) * scale, y];
      if (d >= (last.date as number)) return [last.x + (d - (last.date as number)) * scale, y];
      for (let k = 1; k < n; k++) {
        const [a, b] = [byDate[k - 1], byDate[k]];
        if (d <= (b.date as number)) {
          const t = (d - (a.date as number)) / ((b.date as number) - (a.date as number) || 1);
          return [a.x + (b.x - a.x) * t, y];
        }
      }
    }
    const hit = placed.find((p) => p.date === d);
    return hit ? hit.at : [x, y];
  };
  return { marks: placed, events: placed, at, slot: (i: number) => placed[i]?.slot, start: [x, y] as Point, end: [x + w, y] as Point };
}

export function makeCharts(ctx: ScopeContext) {
  return {
    graph: (x: number, y: number, w: number, h: number, o?: unknown) => makeGraph(ctx, x, y, w, h, opts(o)),
    timeline: (x: number, y: number, w: number, events: unknown, o?: unknown) => makeTimeline(ctx, x, y, w, events, opts(o)),
  };
}
