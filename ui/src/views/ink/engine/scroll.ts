// Marks drawn on a page that scrolls under the overlay ride with it and fade where they leave
// the scrolling part of the screen; cards and what stays put do not move.
import { isCardMark, staysPut, unitPoints, type Mark } from "./marks";
import { markBox, type Box } from "./sections";
import type { CardTest } from "./card-groups";
import type { Transform } from "./surface";

export const SCROLL_FADE_GONE = 0.3;
export const SCROLL_FADE_WHOLE = 0.8;
const PILL_REACH_POINTS = 60;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export interface ScrollArea { id: string; x: number; y: number; region: Box | null; lost: boolean }

export interface ScrollRecord {
  area: string | null;
  bx: number;
  by: number;
  ax: number;
  ay: number;
  opacity: number;
  shown: number;
  box: Box | null;
  xf: Transform | null;
  at: [number, number] | null;
  atXf: Transform | null;
}

// What the follower needs of the card it works on.
export interface ScrollHost {
  visible(): number[];
  mark(i: number): Mark | undefined;
  drawn(i: number): boolean;
  measured(i: number): Box | null;
  place(i: number, xf: Transform): void;
  fade(i: number, opacity: number): void;
  erase(marks: number[]): void;
  cardTest(): CardTest | null;
  later(fn: () => void, ms: number): void;
}

export const isPill = (m: Mark | undefined) => m?.role === "label";

export function ridesTheScreen(m: Mark): boolean {
  if (m.do === "edit" || m.do === "window" || m.do.endsWith("3d") || m.stage !== undefined) return false;
  return !isCardMark(m) && !staysPut(m);
}

// How much of a share shows: none at 0.3 or less inside, whole at 0.8 or more, in 0.05 steps.
export function fadeFor(share: number): number {
  const o = Math.min(1, Math.max(0, (share - SCROLL_FADE_GONE) / (SCROLL_FADE_WHOLE - SCROLL_FADE_GONE)));
  return Math.round(o * 20) / 20;
}

function axisShare(lo: number, hi: number, r0: number, r1: number): number {
  if (hi - lo <= 0) return lo >= r0 && lo <= r1 ? 1 : 0;
  return Math.max(0, Math.min(hi, r1) - Math.max(lo, r0)) / (hi - lo);
}

// How strongly a box shows in an area: its share inside the area's region, faded.
export function showingIn(area: ScrollArea, b: Box | null): number {
  if (area.lost) return 0;
  if (!area.region || !b) return 1;
  const r = area.region;
  const across = b[2] - b[0] > 0 ? axisShare(b[0], b[2], r[0], r[2]) : (b[0] >= r[0] && b[0] <= r[2] ? 1 : 0);
  const down = b[3] - b[1] > 0 ? axisShare(b[1], b[3], r[1], r[3]) : (b[1] >= r[1] && b[1] <= r[3] ? 1 : 0);
  return fadeFor(across * down);
}

const regionArea = (r: Box | null) => (r ? (r[2] - r[0]) * (r[3] - r[1]) : Infinity);
const holds = (r: Box | null, [x, y]: [number, number]) => !r || (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]);
const validRegion = (r: unknown): Box | null =>
  Array.isArray(r) && r.length === 4 && r.every(finite) ? (r.slice() as Box) : null;
const centreOf = (b: Box): [number, number] => [(b[0] + b[2]) / 2, (b[1] + b[3]) / 2];
const shifted = (b: Box, dx: number, dy: number): Box => [b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy];
const sameXf = (a: Transform | null, b: Transform | null) => !!a && !!b && a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
const xfOf = (m: Mark): Transform => {
  const v = m.__xf as unknown[];
  return Array.isArray(v) && v.length === 3 && v.every(finite) ? [v[0] as number, v[1] as number, v[2] as number] : [1, 0, 0];
};

// The gap between two boxes.
function gap(a: Box, b: Box): number {
  const dx = Math.max(0, b[0] - a[2], a[0] - b[2]);
  const dy = Math.max(0, b[1] - a[3], a[1] - b[3]);
  return Math.hypot(dx, dy);
}

export class ScrollFollower {
  readonly areas = new Map<string, ScrollArea>();
  readonly records = new Map<number, ScrollRecord>();
  #turnBase = new Map<string, [number, number]>();
  #turnFirst = 0;
  #onCard = new Set<number>();
  #owner = new Map<number, number | null>();
  #lastNamed: number | null = null;
  #showing = false;
  #h: ScrollHost;

  constructor(host: ScrollHost) {
    this.#h = host;
  }

  #scrolled = (i: number) => {
    const r = this.records.get(i);
    return !!r && (r.ax !== 0 || r.ay !== 0);
  };

  scrolled(i: number) { return this.#scrolled(i); }
  knownOnCard(i: number) { return this.#onCard.has(i); }

  // The box where a mark was drawn: its box less what scrolling moved it.
  #drawnBox(i: number): Box | null {
    const m = this.#h.mark(i);
    const b = (this.#h.drawn(i) ? this.#h.measured(i) : null) ?? markBox(m);
    const r = this.records.get(i);
    return b && r ? shifted(b, -r.ax, -r.ay) : b;
  }

  #middle(i: number, r: ScrollRecord | undefined): [number, number] | null {
    const m = this.#h.mark(i)!;
    const xf = xfOf(m);
    if (r?.at && sameXf(r.atXf, xf)) return r.at;
    const b = (this.#h.drawn(i) ? this.#h.measured(i) : null) ?? markBox(m);
    if (!b) return null;
    const at = centreOf(b);
    if (r) {
      r.at = at;
      r.atXf = xf;
    }
    return at;
  }

  // A name pill's mark: the last named mark before it, when their drawn boxes are near.
  #settleOwner(i: number, candidate: number | null): number | null {
    if (this.#owner.has(i)) return this.#owner.get(i)!;
    let owner: number | null = null;
    if (candidate !== null) {
      const a = this.#drawnBox(i), b = this.#drawnBox(candidate);
      const points = unitPoints((globalThis as Record<string, unknown>).__canvasUnitPoints);
      if (a && b && gap(a, b) * points <= PILL_REACH_POINTS) owner = candidate;
    }
    this.#owner.set(i, owner);
    return owner;
  }

  ownerOf(i: number): number | null { return this.#owner.get(i) ?? null; }

  #areaAt(p: [number, number]): ScrollArea | null {
    let best: ScrollArea | null = null;
    for (const a of this.areas.values()) {
      if (!holds(a.region, p)) continue;
      if (!best || regionArea(a.region) < regionArea(best.region)) best = a;
    }
    return best;
  }

  #base(id: string): [number, number] { return this.#turnBase.get(id) ?? [0, 0]; }

  #shift(i: number, r: ScrollRecord, dx: number, dy: number) {
    const m = this.#h.mark(i)!;
    const xf = xfOf(m);
    const next: Transform = [xf[0], xf[1] + dx, xf[2] + dy];
    m.__xf = next;
    r.ax += dx;
    r.ay += dy;
    r.xf = next;
    if (this.#h.drawn(i)) this.#h.place(i, next);
  }

  scrollScreenMarks(id: unknown, x: unknown, y: unknown, region: unknown, opts: { lost?: unknown; sx?: unknown; sy?: unknown } = {}) {
    const key = String(id);
    const px = finite(x) ? x : 0, py = finite(y) ? y : 0;
    const given = validRegion(region);
    let area = this.areas.get(key);
    const fresh = !area;
    const start: [number, number] = finite(opts?.sx) && finite(opts?.sy) ? [opts.sx, opts.sy] : area ? [area.x, area.y] : [px, py];
    if (!area) {
      area = { id: key, x: px, y: py, region: null, lost: false };
      this.areas.set(key, area);
    }
    area.x = px;
    area.y = py;
    area.lost = opts?.lost === true;
    if (given || !area.region) area.region = given;
    const test = this.#h.cardTest();
    let moved = 0, riding = 0, hidden = 0;
    let lastNamed: number | null = null;
    const riders: number[] = [];
    for (const i of this.#h.visible()) {
      const m = this.#h.mark(i)!;
      const pill = isPill(m);
      const owner = pill ? this.#settleOwner(i, lastNamed) : null;
      if (!pill && m.do !== "edit") lastNamed = i;
      if (this.#onCard.has(i) || !ridesTheScreen(m) || m.__erased === true) continue;
      if (owner !== null) {
        const om = this.#h.mark(owner);
        if (this.#onCard.has(owner) || !om || !ridesTheScreen(om)) continue;
      }
      let r = this.records.get(i);
      if (!r) {
        const b = this.#drawnBox(i);
        if (owner === null && test && b && test(b, m)) {
          this.#onCard.add(i);
          continue;
        }
        r = { area: null, bx: 0, by: 0, ax: 0, ay: 0, opacity: 1, shown: 1, box: null, xf: null, at: null, atXf: null };
        this.records.set(i, r);
      }
      const ownerRec = owner !== null ? this.records.get(owner) : undefined;
      if (r.area !== null && r.area !== key) {
        if (ownerRec?.area === key) {
          [r.bx, r.by, r.ax, r.ay] = [ownerRec.bx, ownerRec.by, ownerRec.ax, ownerRec.ay];
        } else {
          const bound = this.areas.get(r.area);
          const mid = this.#middle(i, r);
          const inside = fresh && area.region && regionArea(area.region) < regionArea(bound?.region ?? null) && mid && this.#areaAt(mid) === area;
          if (!inside) continue;
          [r.bx, r.by] = i >= this.#turnFirst ? this.#base(key) : start;
          r.ax = 0;
          r.ay = 0;
        }
      } else if (r.area === null) {
        if (owner !== null) {
          if (ownerRec?.area !== key) continue;
          [r.bx, r.by] = [ownerRec.bx, ownerRec.by];
        } else {
          const mid = this.#middle(i, r);
          if (!mid || this.#areaAt(mid) !== area) continue;
          [r.bx, r.by] = i >= this.#turnFirst ? this.#base(key) : start;
        }
      }
      r.area = key;
      if (!r.box || !sameXf(r.xf, xfOf(m))) {
        const b = (this.#h.drawn(i) ? this.#h.measured(i) : null) ?? markBox(m);
        r.box = b ? shifted(b, -r.ax, -r.ay) : null;
        r.xf = xfOf(m);
      }
      if (!area.lost) {
        const dx = px - r.bx - r.ax, dy = py - r.by - r.ay;
        if (dx !== 0 || dy !== 0) {
          this.#shift(i, r, dx, dy);
          moved++;
        }
      }
      r.opacity = ownerRec && ownerRec.area === key ? ownerRec.opacity : showingIn(area, r.box ? shifted(r.box, r.ax, r.ay) : null);
      riding++;
      if (r.opacity === 0) hidden++;
      riders.push(i);
    }
    for (const i of riders) this.#show(i);
    return { moved, riding, hidden };
  }

  #show(i: number) {
    const r = this.records.get(i);
    if (!r || r.opacity === r.shown) return;
    r.shown = r.opacity;
    this.#h.fade(i, r.opacity);
  }

  #showSoon(ms: number) {
    if (this.#showing) return;
    this.#showing = true;
    this.#h.later(() => {
      this.#showing = false;
      for (const i of this.records.keys()) this.#show(i);
    }, ms);
  }

  // A mark about to be drawn lands where its spot on the page is now.
  scrollBeforeDraw(m: Mark, i: number) {
    if (isPill(m)) this.#settleOwner(i, this.#lastNamed);
    else if (m.do !== "edit") this.#lastNamed = i;
    if (!this.areas.size || !ridesTheScreen(m) || this.records.has(i)) return;
    const b = markBox(m);
    if (!b) return;
    const owner = isPill(m) ? this.#owner.get(i) ?? null : null;
    if (owner !== null) {
      const o = this.records.get(owner);
      if (!o || o.area === null || !this.areas.has(o.area)) return;
      const r: ScrollRecord = { ...o, shown: 1, box: null, xf: null, at: null, atXf: null, ax: 0, ay: 0 };
      this.records.set(i, r);
      this.#shift(i, r, o.ax, o.ay);
      this.#showSoon(30);
      return;
    }
    const test = this.#h.cardTest();
    if (test?.(b, m)) {
      this.#onCard.add(i);
      return;
    }
    const s = this.scrollShiftAt(...centreOf(b));
    if (s.area === null) return;
    const area = this.areas.get(s.area)!;
    const [bx, by] = this.#base(s.area);
    const r: ScrollRecord = { area: s.area, bx, by, ax: 0, ay: 0, opacity: 1, shown: 1, box: b, xf: null, at: null, atXf: null };
    this.records.set(i, r);
    this.#shift(i, r, s.dx, s.dy);
    r.opacity = showingIn(area, shifted(b, r.ax, r.ay));
    if (r.opacity !== 1) this.#showSoon(30);
  }

  scrollShiftAt(x: number, y: number) {
    const area = this.#areaAt([finite(x) ? x : 0, finite(y) ? y : 0]);
    if (!area) return { dx: 0, dy: 0, hidden: false, area: null as string | null, region: null as Box | null, lost: false };
    const [bx, by] = this.#base(area.id);
    const dx = area.x - bx, dy = area.y - by;
    const hidden = area.lost || !holds(area.region, [x + dx, y + dy]);
    return { dx, dy, hidden, area: area.id as string | null, region: area.region, lost: area.lost };
  }

  // A repainted mark shows whole; it is shown again as strongly as it should be.
  repainted(i: number) {
    const r = this.records.get(i);
    if (!r || r.shown === 1) return;
    r.shown = 1;
    this.#showSoon(0);
  }

  newScrollTurn(firstMark: unknown) {
    for (const a of this.areas.values()) this.#turnBase.set(a.id, [a.x, a.y]);
    this.#turnFirst = finite(firstMark) ? Math.max(0, firstMark) : 0;
  }

  setTurnScrollBase(id: unknown, x: unknown, y: unknown) {
    this.#turnBase.set(String(id), [finite(x) ? x : 0, finite(y) ? y : 0]);
  }

  forgetScrollArea(id: unknown) {
    const key = String(id);
    const gone: number[] = [];
    for (const [i, r] of this.records) {
      if (r.area !== key) continue;
      if (r.opacity === 0) {
        gone.push(i);
        this.records.delete(i);
      } else {
        Object.assign(r, { area: null, bx: 0, by: 0, ax: 0, ay: 0, box: null, xf: null, at: null, atXf: null });
      }
    }
    if (gone.length) this.#h.erase(gone);
    this.areas.delete(key);
    this.#turnBase.delete(key);
    return { dropped: gone.length };
  }

  resetScrollAreas() {
    let dropped = 0;
    for (const id of Array.from(this.areas.keys())) dropped += this.forgetScrollArea(id).dropped;
    this.#turnBase.clear();
    return { dropped };
  }
}
