// Holds strokes back until their spoken line is heard, then spreads them across the line.
import type { Mark } from "./marks";
import type { Timing } from "./timing";

export interface PacerOptions {
  wps?: number;
  gap?: number;
  speech?: "estimate" | "external";
  lead?: number;
  tail?: number;
  minPace?: number;
  maxSlow?: number;
  rushPace?: number;
  maxSpread?: number;
}

export interface PacerLine {
  k: number;
  text: string;
  words: number;
  arrive: number;
  start: number | null;
  end: number | null;
  cum: number;
}

export interface PacerItem {
  m: Mark;
  i: number;
  arrive: number;
  line: number | undefined;
  dur: number;
  adv: number;
  t: number | null;
  p: number;
  gap: number;
  rt: number | null;
}

const RELEASE_SLACK = 0.004;
const RUSH_PACE = 0.35;
const RUSH_GAP = 0.12;

export function countWords(text: string): number {
  const t = text.trim();
  return t ? t.split(/\s+/).length : 0;
}

export class Pacer {
  readonly lines: PacerLine[] = [];
  items: PacerItem[] = [];
  #o: Required<Omit<PacerOptions, "maxSpread">> & { maxSpread: number };
  #closed = -1;
  #all = false;
  #rel = 0;
  #rush = false;
  #memo: Map<number, [number, number] | null> | null = null;

  constructor(options: PacerOptions = {}) {
    const fast = options.minPace ?? 0.35;
    this.#o = {
      wps: options.wps ?? 2.6,
      gap: options.gap ?? 0.25,
      speech: options.speech ?? "estimate",
      lead: options.lead ?? 0.08,
      tail: options.tail ?? 0.12,
      minPace: fast,
      maxSlow: options.maxSlow ?? 2,
      rushPace: Math.min(options.rushPace ?? fast, fast),
      maxSpread: options.maxSpread ?? Infinity,
    };
  }

  get rushed() { return this.#rush; }

  addLine(text: string, t: number): number {
    const k = this.lines.length;
    const prev = this.lines[k - 1];
    const words = countWords(String(text));
    this.lines.push({ k, text: String(text), words, arrive: t, start: null, end: null, cum: prev ? prev.cum + prev.words : 0 });
    return k;
  }

  add(m: Mark, i: number, t: number, nat: Timing): PacerItem {
    const item: PacerItem = { m, i, arrive: t, line: undefined, dur: nat.dur, adv: nat.adv, t: null, p: 1, gap: nat.adv, rt: null };
    this.items.push(item);
    return item;
  }

  assign(item: PacerItem, k: number) { item.line = k; }
  close(k: number) { this.#closed = Math.max(this.#closed, k); }
  closeAll() { this.#all = true; }

  start(k: number, t: number) {
    const line = this.lines[k];
    if (line && line.start === null) line.start = t;
  }

  end(k: number, t: number) {
    const line = this.lines[k];
    if (!line) return;
    if (line.start === null) line.start = t;
    line.end = t;
  }

  rush() { this.#rush = true; }

  reopen() {
    this.#all = false;
    this.#rush = false;
  }

  empty(): boolean { return this.#rel >= this.items.length; }

  drop(gone: (i: number) => boolean): PacerItem[] {
    const kept = this.items.slice(0, this.#rel);
    const dropped: PacerItem[] = [];
    for (const item of this.items.slice(this.#rel)) (gone(item.i) ? dropped : kept).push(item);
    this.items = kept;
    return dropped;
  }

  times(k: number): [number, number] | null {
    if (this.#memo && this.#memo.has(k)) return this.#memo.get(k)!;
    const result = this.#lineTimes(k);
    if (this.#memo) this.#memo.set(k, result);
    return result;
  }

  #lineTimes(k: number): [number, number] | null {
    const line = this.lines[k];
    if (!line) return null;
    let start = line.start;
    if (start === null && this.#o.speech !== "external") {
      if (k === 0) start = line.arrive;
      else {
        const prev = this.times(k - 1);
        if (prev) start = Math.max(line.arrive, prev[1] + this.#o.gap);
      }
    }
    if (start === null) return null;
    const end = line.end ?? start + line.words / this.#o.wps;
    return [start, Math.max(end, start + 0.2)];
  }

  #plan(now: number) {
    this.#memo = new Map();
    try {
      this.#planItems(now);
    } finally {
      this.#memo = null;
    }
  }

  #planItems(now: number) {
    const o = this.#o;
    const rest = this.items.slice(this.#rel);
    for (const item of rest) item.t = null;
    if (this.#rush) {
      let t = now;
      for (const item of rest) {
        item.t = t;
        item.p = RUSH_PACE;
        item.gap = RUSH_GAP * item.adv;
        t += item.gap;
      }
      return;
    }
    const last = this.#rel > 0 ? this.items[this.#rel - 1] : null;
    let cursor = last && last.rt !== null ? Math.max(now, last.rt + last.gap) : now;
    let g = 0;
    while (g < rest.length) {
      const line = rest[g].line;
      if (line === undefined) return;
      let end = g;
      while (end < rest.length && rest[end].line === line) end++;
      const group = rest.slice(g, end);
      if (line === -1) {
        for (const item of group) {
          item.t = cursor;
          item.p = 1;
          item.gap = item.adv;
          cursor += item.gap;
        }
        g = end;
        continue;
      }
      const times = this.times(line);
      if (!times) return;
      const ws = Math.max(cursor, times[0] + o.lead);
      const avail = times[1] - o.tail - ws;
      const closed = this.#all || line <= this.#closed;
      const A = group.slice(0, -1).reduce((s, it) => s + it.adv, 0);
      const dl = group[group.length - 1].dur;
      let f = avail <= 0.05 ? 0 : avail / (A + dl || 0.1);
      if (!closed) f = Math.min(f, 1.3);
      let pace: number;
      let spread: number;
      if (f < o.minPace) {
        pace = spread = Math.max(o.rushPace, f);
      } else {
        pace = Math.min(f, o.maxSlow);
        spread = f;
        if (closed && f > o.maxSlow && A > 0) spread = Math.max(o.maxSlow, (avail - o.maxSlow * dl) / A);
        spread = Math.min(spread, o.maxSpread);
      }
      let t = ws;
      for (const item of group) {
        item.t = t;
        item.p = pace;
        item.gap = item.adv * spread;
        t += item.gap;
      }
      cursor = t;
      g = end;
    }
  }

  due(now: number): PacerItem[] {
    const out: PacerItem[] = [];
    for (;;) {
      this.#plan(now);
      const next = this.items[this.#rel];
      if (!next || next.t === null || next.t > now + RELEASE_SLACK) break;
      next.rt = now;
      this.#rel++;
      out.push(next);
    }
    return out;
  }

  nextAt(now: number): number | null {
    this.#plan(now);
    const next = this.items[this.#rel];
    return next && next.t !== null ? next.t : null;
  }
}
