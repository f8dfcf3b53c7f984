// The card surface: marks painted as a hand-drawn SVG picture on a drawing clock, each element
// animated from its start, with what later edits need kept per mark.
import {
  brushOf, charCount, defaultInk, ellipseRotation, shade, specSize, tone, VERSION, type DrawSpec, type Mark, type Point,
} from "./marks";
import {
  catmull, centreLine, closedLine, dashes, ellipsePts, fixed2, handSegments, LINE_TOLERANCE, outline, plen, rng, writtenBox, type Random,
} from "./geometry";
import { DEFAULT_EASE, PEN, penDur, stepKey } from "./timing";
import { markBox, ptsBox, type Box } from "./sections";
import { MarkGround, readableColour, type Ground, type Tint } from "./contrast";
import { Words, type Rect } from "./words";
import { Windows } from "./windows";
import { WaitingMotions, type Watch } from "./waiting-motions";
import { PenMasks } from "./pen-masks";

export const SVG_NS = "http://www.w3.org/2000/svg";
const MAX_REPORT_WARNINGS = 14;
const NO_CURSOR_ROLES = new Set(["type", "copy", "open", "handoff"]);
// What the 3D stage reads its timing from: these carry their animation from the moment they are drawn.
const STAGE_TAGS = new Set(["scene3d", "part3d", "label3d", "tick3d", "motion3d", "camera3d"]);

export interface Report {
  marks: number;
  errors: string[];
  warnings: string[];
  engine: string;
  overlaps?: number;
  duration?: number;
  [k: string]: unknown;
}

export interface DrawOptions { paced?: boolean; pace?: number; i?: number }

export interface Hooks { edit?: (m: Mark, i: number, startsAt: number, pace: number) => number }

export interface SurfaceOptions { width?: number; now?: () => number }

export interface ElementMeta { index: number; role: string | undefined; seq: number; depth?: number; nudge?: [number, number]; gone?: boolean }

export interface Surface {
  draw(marks: Mark[], live?: boolean, d?: DrawOptions): void;
  finish(): Report;
  report: Report;
  svg: SVGSVGElement;
  placed: ([number, number] | undefined)[];
  hooks: Hooks;
  startsIn(i: number): [number, number] | null;
  readonly W: number;
  readonly H: number;
  readonly NODES: Element[][];
  readonly MASKS: Element[][];
  readonly MK: Mark[];
  meta(el: Element): ElementMeta | undefined;
  animationOf(el: Element): string;
  edit: EditPrimitives;
}

export type Transform = [number, number, number];

export interface Painted { nodes: Element[]; masks: Element[]; dur: number; adv: number }

// What the editor changes a drawn card with.
export interface EditPrimitives {
  paintAt(m: Mark, i: number, key: number, at: number, p: number, repaint?: boolean): Painted;
  unpaint(nodes: Element[], masks: Element[], at: number, dur: number): void;
  moveNodes(nodes: Element[], to: Transform, at: number, dur: number): void;
  placeNodes(nodes: Element[], to: Transform): void;
  fadeNodes(nodes: Element[], opacity: number): void;
  settle(): void;
  tween(delay: number, dur: number, f: ((p: number) => void) | null, done: (() => void) | null): void;
  domBox(i: number): [number, number, number, number] | null;
  transformOf(node: Element): Transform | null;
  now(): number;
  readonly busy: boolean;
}

let surfaces = 0;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const f2 = fixed2;
const isPoint = (p: unknown): p is [number, number] => Array.isArray(p) && finite(p[0]) && finite(p[1]);
// The points in v, what is not a point left out: v itself when every item is one, so what this
// gives is only read, never written.
function toPts(v: unknown): Point[] {
  if (!Array.isArray(v)) return [];
  let k = 0;
  while (k < v.length && isPoint(v[k])) k++;
  if (k === v.length) return v as Point[];
  const out: Point[] = v.slice(0, k);
  for (; k < v.length; k++) if (isPoint(v[k])) out.push(v[k]);
  return out;
}

// The rough area of a fill, for the wash filter's cap.
function roughArea(m: Mark): number {
  const box = ptsBox(m.pts, 0);
  if (box) return (box[2] - box[0]) * (box[3] - box[1]);
  if (finite(m.w) && finite(m.h)) return Math.abs(m.w * m.h);
  if (finite(m.r)) return 4 * m.r * m.r;
  if (finite(m.rx) && finite(m.ry)) return 4 * m.rx * m.ry;
  return 0;
}

// Time a step of unpaced marks is expected to take.
function expected(m: Mark): number {
  switch (m.do) {
    case "dot": return 0.05;
    case "text": case "label3d": return 0.3 + 0.01 * charCount(String(m.text ?? ""));
    case "molecule": return 0.6;
    case "part3d": case "stage3d": return 0.12;
    case "motion3d": case "camera3d": case "tick3d": return 0;
    case "edit": return finite(m._est) ? m._est : 0.3;
    default: return 0.3;
  }
}

export function surfaceFor(spec: DrawSpec & { surface?: string }, host: Element, opts: SurfaceOptions = {}): Surface {
  const doc = host.ownerDocument;
  const { w: W, h: H } = specSize(spec);
  const surfaceKind = spec.surface === "sky" || spec.surface === "none" ? spec.surface : "card";
  const prefix = `cd${++surfaces}_`;
  const made = (opts.now ?? (() => performance.now() / 1000))();
  const now = () => (opts.now ?? (() => performance.now() / 1000))() - made;
  const metas = new WeakMap<Element, ElementMeta>();
  // The boxes of paths written from their points here.
  const pathBoxes = new WeakMap<Element, Rect>();
  const keepBox = (e: Element, box: Box | null) => {
    if (box) pathBoxes.set(e, { x: box[0], y: box[1], width: box[2] - box[0], height: box[3] - box[1] });
  };

  let clock = 0.15;
  let delayBase = 0;
  let pace = 1;
  let lastStep: unknown = Symbol("none");
  let total = 0;
  let masks = 0;
  let painting: number | null = null;
  let role: string | undefined;
  let landed = 0;
  let lastCursor: Point | null = null;
  const placed: ([number, number] | undefined)[] = [];
  const NODES: Element[][] = [];
  const MASKS: Element[][] = [];
  const MK: Mark[] = [];
  const report: Report = { marks: 0, errors: [], warnings: [], engine: VERSION };
  const hooks: Hooks = {};
  const grounds: Ground[] = [];
  const tints: Tint[] = [];
  let order = 0;
  // Elements made so far, numbering each in the order it was made.
  let elementsMade = 0;

  const svg = doc.createElementNS(SVG_NS, "svg") as SVGSVGElement;
  const width = finite(opts.width) ? opts.width : 2 * W;
  svg.setAttribute("viewBox", `0 0 ${W} ${H}`);
  svg.setAttribute("width", String(width));
  svg.setAttribute("height", String((width * H) / W));

  // What marks paint into the card's layers and defs waits off the page, one fragment a parent,
  // until something reads the page or the painting pass ends: the page takes it in one insert.
  const held = new Map<Element, DocumentFragment>();
  const flush = () => {
    if (!held.size) return;
    for (const [parent, fragment] of held) parent.appendChild(fragment);
    held.clear();
  };
  // The elements within a layer that match a selector, in the order the page will have them
  // once what is held has gone in.
  const within = (parent: Element, selector: string): Element[] => {
    const placed = Array.from(parent.querySelectorAll(selector));
    const fragment = held.get(parent);
    if (fragment) for (const e of Array.from(fragment.querySelectorAll(selector))) placed.push(e);
    return placed;
  };
  const appendTo = (parent: Element, e: Element) => {
    if (painting === null || !(parent === defs || layers.includes(parent))) {
      parent.appendChild(e);
      return;
    }
    let fragment = held.get(parent);
    if (!fragment) held.set(parent, (fragment = doc.createDocumentFragment()));
    fragment.appendChild(e);
  };

  // Writes the given attributes, those null or undefined left out.
  const withAttrs = (e: Element, attrs: Record<string, unknown>): Element => {
    for (const k in attrs) {
      const v = attrs[k];
      if (v !== null && v !== undefined) e.setAttribute(k, String(v));
    }
    return e;
  };
  // Gives a new element its attributes and the mark it belongs to.
  const own = (e: Element, attrs: Record<string, unknown>): Element => {
    withAttrs(e, attrs);
    metas.set(e, { index: painting ?? -1, role, seq: ++elementsMade });
    return e;
  };
  const adopt = (e: Element, attrs: Record<string, unknown>, parent: Element): Element => {
    own(e, attrs);
    appendTo(parent, e);
    if (painting !== null && layers.includes(parent)) (NODES[painting] ??= []).push(e);
    return e;
  };
  const el = (tag: string, attrs: Record<string, unknown>, parent: Element): Element => adopt(doc.createElementNS(SVG_NS, tag), attrs, parent);

  const defs = doc.createElementNS(SVG_NS, "defs");
  svg.appendChild(defs);
  const wash = el("filter", { id: "wash", x: "-10%", y: "-10%", width: "120%", height: "120%" }, defs);
  el("feTurbulence", { type: "fractalNoise", baseFrequency: 0.035, numOctaves: 2, seed: 3 }, wash);
  el("feDisplacementMap", { in: "SourceGraphic", scale: 3.5 }, wash);
  const grain = el("filter", { id: "grain" }, defs);
  el("feTurbulence", { type: "fractalNoise", baseFrequency: 0.9, numOctaves: 1, seed: 7, result: "n" }, grain);
  el("feColorMatrix", { in: "n", type: "matrix", values: "0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 -1.2 1.1", result: "a" }, grain);
  el("feComposite", { in: "SourceGraphic", in2: "a", operator: "in" }, grain);
  // What every pen stroke's mask and reveal path share.
  const maskModel = doc.createElementNS(SVG_NS, "mask");
  for (const [k, v] of [["id", ""], ["maskUnits", "userSpaceOnUse"], ["x", "0"], ["y", "0"], ["width", "0"], ["height", "0"]]) maskModel.setAttribute(k, v);
  const revealModel = doc.createElementNS(SVG_NS, "path");
  for (const [k, v] of [["d", ""], ["fill", "none"], ["stroke", "#fff"], ["stroke-width", "0"], ["stroke-linecap", "round"], ["stroke-linejoin", "round"], ["pathLength", 1], ["stroke-dasharray", "1 1"]]) revealModel.setAttribute(String(k), String(v));
  const layers: Element[] = [];
  const group = (id: string, style?: string) => {
    const g = doc.createElementNS(SVG_NS, "g");
    g.setAttribute("data-layer", id);
    if (style) g.setAttribute("style", style);
    svg.appendChild(g);
    return g;
  };
  const probe = group("__probe", "visibility:hidden") as SVGGElement;
  const under = group("under"), main = group("main"), hl = group("hl"), wordsLayer = group("words");
  layers.push(under, main, hl, wordsLayer);
  host.appendChild(svg);

  const motions = new WaitingMotions(now);
  // Element e shows over `dur` seconds (at the mark's pace) from `at` on the drawing clock.
  const setAnim = (e: Element, name: string, dur: number, at: number, style = "", watch?: Watch) => {
    const timing = name === "pen" ? PEN.ease ?? DEFAULT_EASE : "ease-out";
    const run = dur * Math.max(pace, 0.35), delay = at - delayBase;
    if (STAGE_TAGS.has(e.tagName)) motions.startNow(e, name, run, timing, delay, style);
    else motions.plan(e, name, run, timing, delay, style, watch);
  };
  const pens = new PenMasks((mask) => appendTo(defs, mask));
  const reducedMotion = doc.defaultView?.matchMedia?.("(prefers-reduced-motion: reduce)");

  const ctx = {
    doc, W, H, probe, wordsLayer, under, main, surfaceKind, el, setAnim, metas, flush, within,
    get clock() { return clock; },
    warn: (text: string) => { report.warnings.push(text); },
    get warnings() { return report.warnings.length; },
    warnAt: (k: number, text: string) => { report.warnings.splice(k, 0, text); },
    grounds, tints,
    nodesOf: (i: number) => NODES[i] ?? [],
    marks: MK,
    measure: (e: Element) => words.measure(e),
    pathBox: (e: Element) => pathBoxes.get(e),
    forget: (e: Element) => words.forget(e),
  };
  const words: Words = new Words(ctx);
  const windows = new Windows(ctx);

  // Where a stroke's mask reveals: the box of its outline (at most half the size either side of
  // the centre line) and of its halos' edges, with 4 units to spare. A mask no larger than its
  // stroke keeps the page from rasterising a card-sized mask for each stroke.
  function maskRegion(pts: Point[], size: number, halo: number) {
    const [x0, y0, x1, y1] = ptsBox(pts, size / 2 + halo / 2 + 4) ?? [0, 0, 0, 0];
    const x = Math.floor(x0), y = Math.floor(y0);
    return { x, y, width: Math.ceil(x1) - x, height: Math.ceil(y1) - y };
  }

  // A pen stroke along a centre line: a tapered outline revealed by its mask path; returns its pen time.
  function stroke(pts: Point[], m: Mark, colour: string, size: number, parent: Element, taper?: number): number {
    const shape = outline(pts, size, taper ?? (finite(m.taper) ? m.taper : 1));
    if (!shape || pts.length < 2) return 0;
    const box = writtenBox(shape);
    const t = penDur(plen(pts));
    const haloEntry = PEN.halo ? (PEN.halo as Record<string, unknown>)[colour.toUpperCase()] : undefined;
    const halos: unknown[][] = Array.isArray(haloEntry) ? (Array.isArray(haloEntry[0]) ? haloEntry as unknown[][] : [haloEntry as unknown[]]) : [];
    const widestHalo = halos.reduce((w, h) => Math.max(w, Number(h[2]) || 0), 0);
    // The mask is made when the stroke first reveals, and kept out of the page until then.
    const maskId = `${prefix}m${++masks}`;
    // A copy of the model's attributes, each in its place, then its own.
    const reveal = own(revealModel.cloneNode(false) as Element, { d: centreLine(pts, LINE_TOLERANCE), "stroke-width": 2 * size + 4 });
    const makeMask = () => {
      const mask = withAttrs(maskModel.cloneNode(false) as Element, { id: maskId, ...maskRegion(pts, size, widestHalo) });
      mask.appendChild(reveal);
      return mask;
    };
    if (painting !== null) (MASKS[painting] ??= []).push(reveal);
    const inked = halos.map(([c, op, w]) => el("path", {
      d: shape, fill: c, stroke: c, "fill-opacity": op, "stroke-opacity": op, "stroke-width": w, "stroke-linejoin": "round", "data-halo": "1",
    }, parent));
    const alpha = finite(m.alpha) ? m.alpha : brushOf(m.brush).alpha;
    const glow = Array.isArray(m.glow) && finite(m.glow[0]) && finite(m.glow[1]) && !halos.length
      ? `${(m.glow[0] as number).toFixed(3)} ${(m.glow[1] as number).toFixed(2)}` : null;
    inked.push(el("path", {
      d: shape, fill: colour, "fill-opacity": alpha, filter: m.brush === "pencil" ? "url(#grain)" : null, "data-glow": glow,
    }, parent));
    for (const e of inked) keepBox(e, box);
    // A halo reaching within a unit of the reveal's edge is cut by the mask, which stays as its look.
    const cutsHalo = widestHalo > size + 2;
    const moving = reducedMotion?.matches !== true;
    pens.add(reveal, makeMask, inked, { waiting: moving, kept: cutsHalo });
    if (moving) setAnim(reveal, "pen", t, clock, "", { started: () => pens.mask(reveal), ended: () => pens.unmask(reveal) });
    else if (cutsHalo) pens.mask(reveal);
    return t;
  }

  // An outline, cut into dashes when an edit dashed it.
  function edge(pts: Point[], m: Mark, colour: string, size: number, parent: Element): number {
    if (!m.__dash) return stroke(pts, m, colour, size, parent);
    return dashed(pts, m, colour, size, parent, finite(m.__dash) ? m.__dash : Math.max(8, 3 * size), null);
  }

  function dashed(pts: Point[], m: Mark, colour: string, size: number, parent: Element, on: number, gap: number | null): number {
    const pieces = dashes(pts, on, gap ?? 0.75 * on);
    const span = Math.min(0.9, 0.2 + plen(pts) / 900);
    const start = clock;
    const taper = finite(m.taper) && m.taper === 0 ? 0 : 0.3;
    pieces.forEach((piece, k) => {
      clock = start + (span * k) / Math.max(1, pieces.length);
      stroke(piece, m, colour, size, parent, taper);
    });
    clock = start;
    return span;
  }

  function washOf(m: Mark, d: string, layer: Element, outlined: boolean) {
    if (m.fill == null || m.fill === "") return;
    const box = writtenBox(d);
    const marquee = Array.isArray(m.marquee) && m.outline === false;
    const filtered = !marquee && PEN.wash && m.wash !== false && roughArea(m) <= PEN.washMaxArea;
    const e = el("path", {
      d, fill: tone(m.fill), "fill-opacity": finite(m.fillAlpha) ? m.fillAlpha : 1, filter: filtered ? "url(#wash)" : null,
      "data-marquee": marquee ? (m.marquee as number[]).map((v) => Number(v).toFixed(2)).join(" ") : null,
    }, layer);
    keepBox(e, box);
    if (marquee) setAnim(e, "marquee", 0.55, clock);
    else setAnim(e, "fadein", 0.35, clock + (outlined ? 0.18 : 0));
  }

  function lineCentre(m: Mark, pts: Point[], r: Random): Point[] {
    if (m.smooth === false) return handSegments(pts, false, r, finite(m.wobble) ? m.wobble : 0.6, m.bow as string, finite(m.jitter) ? m.jitter : 0);
    if (m.bow === "pen") return catmull(handSegments(pts, false, r, finite(m.wobble) ? m.wobble : 1, "pen", finite(m.jitter) ? m.jitter : 0), false, 2);
    return catmull(pts);
  }

  function marqueeFrame(m: Mark, pts: Point[], colour: string, size: number, layer: Element): number {
    const on = finite(m.dash) ? m.dash : Math.max(8, 3 * size);
    const off = finite(m.dashGap) ? m.dashGap : 0.75 * on;
    const e = el("path", {
      d: centreLine(pts), fill: "none", stroke: colour, "stroke-width": size, "stroke-linecap": "round", "stroke-linejoin": "round",
      "stroke-dasharray": `${f2(on)} ${f2(off)}`, "data-marquee": (m.marquee as number[]).map((v) => Number(v).toFixed(2)).join(" "),
      "data-marquee-handle": "1",
    }, layer);
    setAnim(e, "marquee", 0.55, clock);
    return 0.55;
  }

  function bendCentre(m: Mark, pts: Point[], id: string): Point[] {
    const a = pts[0], b = pts[pts.length - 1];
    const chord = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
    let k = m.bend === true ? 0.15 : Number(m.bend);
    if (Math.abs(k) > 1) k /= chord;
    if (Math.abs(k) > 0.6) {
      const limit = Math.sign(k) * 0.6;
      report.warnings.push(`${id}: bend ${m.bend} is too strong, used ${limit}`);
      k = limit;
    }
    const dx = b[0] - a[0], dy = b[1] - a[1];
    const middle: Point = [(a[0] + b[0]) / 2 - dy * k, (a[1] + b[1]) / 2 + dx * k];
    return catmull([a, middle, b]);
  }

  function lineMark(m: Mark, colour: string, size: number, layer: Element, r: Random, id: string): number {
    const pts = toPts(m.pts);
    if (m.dash && Array.isArray(m.marquee)) return marqueeFrame(m, pts, colour, size, layer);
    let centre = m.do === "arrow" && m.bend !== undefined && m.bend !== false && pts.length >= 2 ? bendCentre(m, pts, id) : lineCentre(m, pts, r);
    if (centre.length < 2 && pts.length >= 2) centre = pts;
    const shaft = m.dash
      ? dashed(centre, m, colour, size, layer, finite(m.dash) ? m.dash : Math.max(8, 3 * size), finite(m.dashGap) ? m.dashGap : null)
      : edge(centre, m, colour, size, layer);
    if (m.do !== "arrow" || centre.length < 2) return shaft;
    const tip = centre[centre.length - 1];
    const back = centre[Math.max(0, centre.length - 6)];
    const angle = Math.atan2(tip[1] - back[1], tip[0] - back[0]);
    const head = finite(m.head) ? m.head : Math.max(9, 3 * size);
    const spread = finite(m.headAngle) ? m.headAngle : 0.5;
    const barb = (s: number): Point => [tip[0] - head * Math.cos(angle + s * spread), tip[1] - head * Math.sin(angle + s * spread)];
    const start = clock;
    clock = start + shaft;
    const headTime = stroke([barb(1), tip, barb(-1)], m, colour, size, layer, finite(m.taper) && m.taper === 0 ? 0 : 0.4);
    if (m.label != null && m.label !== "") {
      const mid = centre[Math.floor(centre.length / 2)];
      const t = el("text", {
        x: mid[0] + (finite(m.labelDx) ? m.labelDx : 0), y: mid[1] - 8 + (finite(m.labelDy) ? m.labelDy : 0), "text-anchor": "middle",
        fill: colour, "font-family": "'Zanvel Hand', ui-monospace, monospace", "font-size": finite(m.labelSize) ? m.labelSize : 15,
      }, wordsLayer);
      t.textContent = String(m.label);
      setAnim(t, "fadein", 0.3, clock + headTime);
    }
    return headTime;
  }

  function pathMark(m: Mark, colour: string, size: number, layer: Element): number {
    const d = String(m.d ?? "");
    const shift = Array.isArray(m.shift) && finite(m.shift[0]) && finite(m.shift[1]) ? [m.shift[0], m.shift[1]] as Point : null;
    const outlined = m.outline !== false;
    if (m.fill != null && m.fill !== "") {
      washOf(m, d, layer, outlined);
      const w = (NODES[painting!] ?? [])[(NODES[painting!] ?? []).length - 1];
      if (shift && w) w.setAttribute("transform", `translate(${shift[0] + 0.8} ${shift[1] + 1})`);
    }
    if (!outlined) return 0.3;
    const pieces = d.split(/(?=M)/).filter((p) => p.trim() !== "");
    let used = 0;
    const start = clock;
    for (const piece of pieces) {
      const probePath = doc.createElementNS(SVG_NS, "path") as SVGPathElement;
      probePath.setAttribute("d", piece);
      probe.appendChild(probePath);
      let runs: Point[][];
      try {
        const length = probePath.getTotalLength();
        if (!(length >= 0.5)) {
          const nums = (piece.match(/-?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/gi) ?? []).map(Number);
          runs = [[[nums[0] ?? 0, nums[1] ?? 0]]];
        } else {
          const n = Math.max(40, Math.min(400, Math.round(piece.length / 2)));
          const samples: Point[] = [];
          for (let k = 0; k <= n; k++) {
            const p = probePath.getPointAtLength((length * k) / n);
            samples.push([p.x, p.y]);
          }
          const jump = 1.5 * (length / n) + 0.5;
          runs = [[samples[0]]];
          for (let k = 1; k < samples.length; k++) {
            const a = samples[k - 1], b = samples[k];
            if (Math.hypot(b[0] - a[0], b[1] - a[1]) > jump) runs.push([b]);
            else runs[runs.length - 1].push(b);
          }
        }
      } finally {
        probe.removeChild(probePath);
      }
      for (const run of runs) {
        const pts = shift ? run.map((p) => [p[0] + shift[0], p[1] + shift[1]] as Point) : run;
        clock = start + used;
        if (pts.length < 2 || plen(pts) < 0.5) {
          const dot = el("circle", { cx: pts[0][0], cy: pts[0][1], r: Math.max(1.5, 0.6 * size), fill: colour, "transform-origin": `${pts[0][0]} ${pts[0][1]}` }, layer);
          setAnim(dot, "pop", 0.2, clock);
          used += 0.04;
        } else {
          used += edge(pts, m, colour, size, layer);
        }
      }
    }
    clock = start;
    return used;
  }

  function ellipseMark(m: Mark, colour: string, size: number, layer: Element, r: Random, i: number): number {
    const at = toPts([m.at])[0] ?? [0, 0];
    const rx = finite(m.r) ? m.r : Number(m.rx) || 0;
    const ry = finite(m.r) ? m.r : Number(m.ry) || 0;
    const rot = ellipseRotation(m.rot);
    const outlined = m.outline !== false;
    if (m.fill != null && m.fill !== "") washOf(m, closedLine(ellipsePts(at[0], at[1], rx, ry, rot, rng("f" + i), 0.5, false)), layer, outlined);
    if (!outlined) return 0.3;
    return edge(ellipsePts(at[0], at[1], rx, ry, rot, r, finite(m.wobble) ? m.wobble : 1, true), m, colour, size, layer);
  }

  function rectMark(m: Mark, colour: string, size: number, layer: Element, r: Random): number {
    const at = toPts([m.at])[0] ?? [0, 0];
    const w = Number(m.w) || 0, h = Number(m.h) || 0;
    const x0 = Math.min(at[0], at[0] + w), y0 = Math.min(at[1], at[1] + h), x1 = Math.max(at[0], at[0] + w), y1 = Math.max(at[1], at[1] + h);
    const cr = Math.max(0, Math.min(finite(m.r) ? m.r : 0, Math.abs(w) / 2, Math.abs(h) / 2));
    let ring: Point[];
    if (cr > 0) {
      ring = [];
      const corners: [number, number, number][] = [[x1 - cr, y0 + cr, -90], [x1 - cr, y1 - cr, 0], [x0 + cr, y1 - cr, 90], [x0 + cr, y0 + cr, 180]];
      for (const [cx, cy, from] of corners) {
        for (let k = 0; k < 7; k++) {
          const a = ((from + 15 * k) * Math.PI) / 180;
          ring.push([cx + cr * Math.cos(a), cy + cr * Math.sin(a)]);
        }
      }
    } else {
      ring = [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];
    }
    const outlined = m.outline !== false;
    if (m.fill != null && m.fill !== "") washOf(m, closedLine(ring), layer, outlined);
    if (!outlined) return 0.3;
    const line = cr > 0
      ? handSegments(ring, true, r, 1)
      : handSegments([...ring, [x0, y0], [x0 + Math.min(6, 0.06 * Math.abs(w)), y0 + 1]], false, r, 1);
    return edge(line, m, colour, size, layer);
  }

  function polyMark(m: Mark, colour: string, size: number, layer: Element, r: Random): number {
    const pts = toPts(m.pts);
    const closed = m.close !== false;
    const outlined = m.outline !== false;
    if (m.smooth === true) {
      if (m.fill != null && m.fill !== "") washOf(m, closedLine(catmull(pts, true)), layer, outlined);
      return outlined ? edge(catmull(pts, closed), m, colour, size, layer) : 0.3;
    }
    if (m.fill != null && m.fill !== "") washOf(m, closedLine(pts), layer, outlined);
    if (!outlined) return 0.3;
    return edge(handSegments(pts, closed, r, finite(m.wobble) ? m.wobble : 0.7, m.bow as string, finite(m.jitter) ? m.jitter : 0), m, colour, size, layer);
  }

  function inert(tag: string, attrs: Record<string, unknown>, layer: Element, name: string, dur: number, at = clock) {
    const e = el(tag, attrs, layer);
    setAnim(e, name, dur, at);
    return e;
  }

  function areaAttrs(m: Mark) {
    const at = toPts([m.at])[0] ?? [0, 0];
    return { x: at[0], y: at[1], width: m.w, height: m.h };
  }

  function molecule(m: Mark, layer: Element): number {
    const at = toPts([m.at])[0] ?? [0, 0];
    const g = el("g", { transform: `translate(${at[0]} ${at[1]})` }, layer);
    el("svg", { width: m.w, height: m.h, viewBox: `0 0 ${m.w} ${m.h}`, overflow: "visible", "data-smiles": m.smiles }, g);
    setAnim(g, "fadein", 0.6, clock);
    report.errors.push("molecule piece needs SmilesDrawer");
    return 0.6;
  }

  function paint(m: Mark, i: number): number {
    role = typeof m.role === "string" ? m.role : undefined;
    const id = m.id != null ? String(m.id) : String(i);
    const r = rng(String(m.id ?? "") + i);
    const filledShape = (m.do === "rect" || m.do === "ellipse" || m.do === "circle" || m.do === "poly") && m.fill != null && m.fill !== "" && (m.tone == null || m.tone === "");
    let colour = filledShape ? String(shade(tone(m.fill), 0.32)) : tone(m.tone, defaultInk(surfaceKind));
    const place = new MarkGround(m, grounds);
    if (!filledShape && surfaceKind === "none") colour = readableColour(place, colour, lumProbe());
    const size = finite(m.size) ? m.size : filledShape ? 1.6 : brushOf(m.brush).width;
    windows.noteGround(m, ++order);
    const layer = m.under ? under : main;
    switch (m.do) {
      case "line": case "arrow": return lineMark(m, colour, size, layer, r, id);
      case "path": return pathMark(m, colour, size, layer);
      case "circle": case "ellipse": return ellipseMark(m, colour, size, layer, r, i);
      case "rect": return rectMark(m, colour, size, layer, r);
      case "poly": return polyMark(m, colour, size, layer, r);
      case "dot": {
        const at = toPts([m.at])[0] ?? [0, 0];
        inert("circle", { cx: at[0], cy: at[1], r: finite(m.r) ? m.r : 3, fill: colour, "transform-origin": `${at[0]} ${at[1]}` }, layer, "pop", 0.25);
        return 0.12;
      }
      case "highlight": {
        const at = toPts([m.at])[0] ?? [0, 0];
        const [x, y] = at;
        const w = Number(m.w) || 0, h = Number(m.h) || 0;
        const band = el("path", {
          d: `M${x} ${y + 2} Q${x + w / 2} ${y - 1} ${x + w} ${y + 1} L${x + w - 1} ${y + h} Q${x + w / 2} ${y + h + 2} ${x + 1} ${y + h - 1} Z`,
          fill: tone(m.tone, "butter"), "fill-opacity": 0.72, "transform-origin": `${x} ${y}`,
        }, m.under ? under : hl);
        setAnim(band, "swipe", 0.35, clock, surfaceKind === "sky" ? "" : "mix-blend-mode:multiply;");
        return 0.35;
      }
      case "text": return words.paint(m, i, colour, place);
      case "edit": {
        words.placeWaiting();
        const t = hooks.edit ? hooks.edit(m, i, clock, pace) : 0;
        return t / Math.max(pace, 0.35);
      }
      case "molecule": return molecule(m, layer);
      case "image":
        inert("photo", { ...areaAttrs(m), "data-query": m.query, "data-radius": m.r ?? 0, "data-rotate": m.rot ?? 0 }, layer, "fadein", 0.5);
        return 0.5;
      case "window": {
        const e = inert("window", {
          ...areaAttrs(m), "data-header": m.header, "data-title": m.title, "data-board": m.board ?? "plain", "data-bg": m.bg,
          "data-tint": m.tint, "data-tint-alpha": m.tintAlpha,
        }, layer, "fadein", 0.45);
        windows.register(m, e);
        return 0.45;
      }
      case "stage3d": {
        windows.plainBoardFor(m);
        inert("scene3d", {
          id: m.id, ...areaAttrs(m), "data-ink": m.ink, "data-camera": JSON.stringify(m.camera ?? {}),
          "data-card": Array.isArray(m.card) ? m.card.join(" ") : null, "data-canvas": `${W} ${H}`, "data-look": m.look,
        }, layer, "fadein", 0.35);
        return 0.12;
      }
      case "part3d": {
        const data = { id: m.id, kind: m.kind, params: m.params, at: m.pos, rotate: m.rotate3, scale: m.scale3, material: m.material, parent: m.parent, three: m.three, recipe: m.recipe, name: m.name };
        inert("part3d", { "data-stage": m.stage, "data-part": JSON.stringify(data) }, layer, "grow", 0.65);
        return 0.12;
      }
      case "label3d": {
        const chars = charCount(String(m.text ?? ""));
        inert("label3d", {
          "data-stage": m.stage, "data-label": JSON.stringify({ id: m.id, point: m.at, follow: m.follow, text: m.text, side: m.side }),
          fill: tone(m.tone, colour), "font-family": "'Zanvel Hand', ui-monospace, monospace", "font-size": finite(m.size) ? m.size : 19,
        }, wordsLayer, "write", 0.4 + 0.015 * chars);
        return 0.35 + 0.012 * chars;
      }
      case "tick3d":
        inert("tick3d", { "data-stage": m.stage, "data-tick": m.id }, layer, "set", 0.01);
        return 0;
      case "motion3d": case "camera3d":
        inert(m.do, { "data-stage": m.stage, "data-op": JSON.stringify(m.op ?? {}) }, layer, "set", 0.01);
        return 0;
      default:
        report.errors.push(`unknown mark "${m.do}" (${id})`);
        return 0;
    }
  }

  function lumProbe() {
    const f = (globalThis as Record<string, unknown>).__lumFor;
    return typeof f === "function" ? (f as (x: number, y: number, w: number, h: number) => number) : null;
  }

  function farOutside(m: Mark): boolean {
    const x0 = -0.1 * W, x1 = 1.1 * W, y0 = -0.1 * H, y1 = 1.1 * H;
    // Whether it is a point is asked only of what lies outside.
    const far = (p: unknown) => Array.isArray(p) && (p[0] < x0 || p[0] > x1 || p[1] < y0 || p[1] > y1) && isPoint(p);
    if (Array.isArray(m.pts)) for (const p of m.pts) if (far(p)) return true;
    return far(m.at);
  }

  function cursorFlight(m: Mark): number {
    if (typeof m.role === "string" && NO_CURSOR_ROLES.has(m.role)) return 0;
    if (m.do === "dot" && (m.role === "button" || (finite(m.r) && m.r < 1))) return 0;
    const box = markBox(m);
    if (!box) return 0;
    const c: Point = [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2];
    const prev = lastCursor;
    lastCursor = c;
    if (!prev) return 0.45;
    const d = Math.hypot(c[0] - prev[0], c[1] - prev[1]);
    return d < 110 ? 0 : Math.min(0.55, 0.2 + d / 2400);
  }

  function stepPaces(marks: Mark[]): Map<unknown, number> {
    const sums = new Map<unknown, number>();
    for (const m of marks) sums.set(stepKey(m) ?? "", (sums.get(stepKey(m) ?? "") ?? 0) + expected(m));
    const budget = finite(spec.stepBudget) && spec.stepBudget > 0 ? spec.stepBudget : 2.6;
    const out = new Map<unknown, number>();
    for (const [k, v] of sums) out.set(k, v > 0 ? Math.min(1, budget / v) : 1);
    return out;
  }

  function draw(marks: Mark[], live = false, d: DrawOptions = {}) {
    if (live) {
      const t = now();
      clock = d.paced ? t + 0.02 : Math.max(clock, t + 0.05);
      delayBase = t;
    }
    const paces = d.paced ? null : stepPaces(marks);
    let highest = -1;
    inPass(() => marks.forEach((m, k) => {
      const i = d.i !== undefined && marks.length === 1 ? d.i : total + k;
      highest = Math.max(highest, i);
      MK[i] = m;
      if (m.__skip) {
        m.__passed = true;
        return;
      }
      if (finite(m._t)) {
        clock = m._t;
        pace = finite(m._pace) ? m._pace : 1;
      } else if (d.paced) {
        pace = finite(d.pace) ? d.pace : 1;
      } else {
        const key = stepKey(m) ?? "";
        pace = paces!.get(key) ?? 1;
        if (key !== lastStep && typeof lastStep !== "symbol") clock += 0.3;
      }
      lastStep = stepKey(m) ?? "";
      windows.snapTieOnce(m);
      if (live && d.paced) {
        clock = Math.max(clock, landed);
        const flight = cursorFlight(m);
        clock += flight;
        landed = Math.max(landed, clock);
      }
      const start = clock;
      const name = m.id != null ? String(m.id) : String(i);
      if (farOutside(m)) report.warnings.push(`${name}: a point of this ${m.do} is far outside the card`);
      painting = i;
      NODES[i] = [];
      MASKS[i] = [];
      try {
        windows.alignCredits(m);
        const time = paint(m, i);
        if (Array.isArray(m.__xf)) {
          words.placeWaiting();
          for (const e of NODES[i]) setWrap(wrapperFor(e), m.__xf as Transform);
        }
        placed[i] = [Math.round(start * 1000) / 1000, Math.round((start + time * Math.max(pace, 0.35)) * 1000) / 1000];
        clock = start + time * pace * 0.7 * (m.do === "dot" ? 0.5 : 1);
        try {
          windows.fitWindowsTo(m, i);
        } catch {
          // Growing windows never stops a drawing.
        }
      } catch (e) {
        report.errors.push(`${name}: ${e instanceof Error ? e.message : String(e)}`);
      } finally {
        painting = null;
        role = undefined;
      }
    }));
    const single = d.i !== undefined && marks.length === 1;
    total = Math.max(total + (single ? 0 : marks.length), highest + 1);
    report.marks = total;
  }

  // A painting pass; what it drew is timed from when the outermost pass has put it in the page.
  let passes = 0;
  function inPass<T>(f: () => T): T {
    passes++;
    try {
      return words.pass(f);
    } finally {
      if (--passes === 0) motions.stamp();
    }
  }

  function finish(): Report {
    return words.pass(checkOverlaps);
  }

  // Warns of what runs off the canvas and of words over words, and writes the report.
  function checkOverlaps(): Report {
    flush();
    const boxes: { el: Element; box: Rect }[] = [];
    for (const e of [...Array.from(main.querySelectorAll("text, path")), ...Array.from(wordsLayer.querySelectorAll("text"))]) {
      if (e.getAttribute("data-halo") === "1") continue;
      const b = words.measure(e);
      if (!b || !(b.width > 0)) continue;
      if (b.x < -2 || b.y < -2 || b.x + b.width > W + 2 || b.y + b.height > H + 2) {
        report.warnings.push(`${e.tagName.toLowerCase()} at ${Math.round(b.x)},${Math.round(b.y)} runs off the canvas`);
      }
      if (e.tagName.toLowerCase() === "text" && !metas.get(e)?.gone) boxes.push({ el: e, box: b });
    }
    let overlaps = 0;
    for (let a = 0; a < boxes.length; a++) {
      for (let b = a + 1; b < boxes.length; b++) {
        const p = boxes[a].box, q = boxes[b].box;
        const across = Math.min(p.x + p.width, q.x + q.width) - Math.max(p.x, q.x);
        const down = Math.min(p.y + p.height, q.y + q.height) - Math.max(p.y, q.y);
        if (across > 3 && down > 4) {
          overlaps++;
          const cut = (e: Element) => Array.from(e.textContent ?? "").slice(0, 24).join("");
          report.warnings.push(`text "${cut(boxes[a].el)}" overlaps text "${cut(boxes[b].el)}"`);
        }
      }
    }
    report.warnings = Array.from(new Set(report.warnings)).slice(0, MAX_REPORT_WARNINGS);
    report.overlaps = overlaps;
    report.duration = Number(clock.toFixed(2));
    host.setAttribute("data-report", JSON.stringify(report));
    return report;
  }

  function startsIn(i: number): [number, number] | null {
    const p = placed[i];
    if (!p) return null;
    return [p[0] - now(), p[1] - p[0]];
  }

  // Tweens: frames only while one changes something every frame, else one wake-up at the next
  // start or end.
  interface Tween { start: number; dur: number; f: ((p: number) => void) | null; done: (() => void) | null }
  const tweens: Tween[] = [];
  const fresh = new Set<Element>();
  let wake: { at: number; cancel: () => void } | null = null;
  const clockMs = () => now() * 1000;
  const ease = (p: number) => (p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) ** 2 / 2);

  function arm(ms: number) {
    const at = clockMs() + ms;
    if (wake && wake.at <= at + 1) return;
    wake?.cancel();
    const view = doc.defaultView;
    if (ms <= 0 && view && typeof view.requestAnimationFrame === "function") {
      const h = view.requestAnimationFrame(run);
      wake = { at, cancel: () => view.cancelAnimationFrame(h) };
    } else {
      const h = setTimeout(run, Math.max(ms, ms <= 0 ? 16 : 0));
      wake = { at, cancel: () => clearTimeout(h) };
    }
  }

  function run() {
    wake = null;
    const t = clockMs();
    let next = Infinity;
    for (const tw of tweens.slice()) {
      if (t < tw.start) {
        next = Math.min(next, tw.f ? tw.start : tw.start + tw.dur);
        continue;
      }
      const p = Math.min(1, (t - tw.start) / tw.dur);
      tw.f?.(ease(p));
      if (p >= 1) {
        tweens.splice(tweens.indexOf(tw), 1);
        tw.done?.();
      } else {
        next = Math.min(next, tw.f ? t : tw.start + tw.dur);
      }
    }
    if (next < Infinity) arm(next - clockMs());
  }

  function tween(delay: number, dur: number, f: ((p: number) => void) | null, done: (() => void) | null) {
    tweens.push({ start: clockMs() + delay * 1000, dur: Math.max(1, dur * 1000), f, done });
    arm(Math.max(0, delay * 1000));
  }

  // Every running edit jumps to its end and what edits painted shows whole, before the tweens'
  // completions stop counting it fresh.
  function settle() {
    for (const e of fresh) {
      motions.stop(e);
      pens.unmask(e);
    }
    fresh.clear();
    for (const tw of tweens.splice(0)) {
      tw.f?.(1);
      tw.done?.();
    }
  }

  const trim = (v: number, digits: number) => String(Number(v.toFixed(digits)));
  function transformOf(node: Element): Transform | null {
    const g = node.parentElement;
    const t = g?.getAttribute("data-wrap");
    if (!t) return null;
    const v = t.split(" ").map(Number);
    return [v[0], v[1], v[2]];
  }
  function wrapperFor(node: Element): Element {
    flush();
    const parent = node.parentElement!;
    if (parent.getAttribute("data-wrap")) return parent;
    const g = doc.createElementNS(SVG_NS, "g");
    const meta = metas.get(node);
    if (meta) metas.set(g, meta);
    parent.insertBefore(g, node);
    g.appendChild(node);
    setWrap(g, [1, 0, 0]);
    return g;
  }
  function setWrap(g: Element, [k, tx, ty]: Transform) {
    g.setAttribute("data-wrap", `${k} ${tx} ${ty}`);
    g.setAttribute("transform", `matrix(${trim(k, 4)} 0 0 ${trim(k, 4)} ${trim(tx, 2)} ${trim(ty, 2)})`);
  }
  const outer = (node: Element) => (node.parentElement?.getAttribute("data-wrap") ? node.parentElement! : node);

  function placeByDepth(node: Element, key: number) {
    flush();
    const e = outer(node);
    const parent = e.parentElement;
    if (!parent) return;
    const meta = metas.get(node);
    if (meta) meta.depth = key;
    for (const sib of Array.from(parent.children)) {
      if (sib === e) continue;
      const m = metas.get(sib);
      const d = m ? m.depth ?? m.index : -Infinity;
      if (d > key) {
        parent.insertBefore(e, sib);
        return;
      }
    }
    parent.appendChild(e);
  }

  function paintAt(m: Mark, i: number, key: number, at: number, p: number, repaint = false): Painted {
    return inPass(() => paintOneAt(m, i, key, at, p, repaint));
  }

  function paintOneAt(m: Mark, i: number, key: number, at: number, p: number, repaint: boolean): Painted {
    const saved = { clock, pace, delayBase };
    const t = now();
    clock = t + at;
    pace = p;
    delayBase = t;
    painting = i;
    NODES[i] = [];
    MASKS[i] = [];
    MK[i] = m;
    if (repaint) m.__repaint = true;
    let time = 0;
    try {
      time = paint(m, i);
      words.placeWaiting();
    } catch (e) {
      report.errors.push(`edit ${i}: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      delete m.__repaint;
      painting = null;
      role = undefined;
      clock = saved.clock;
      pace = saved.pace;
      delayBase = saved.delayBase;
    }
    const nodes = NODES[i], masks = MASKS[i];
    for (const n of nodes) {
      metas.get(n)!.depth = key;
      placeByDepth(n, key);
      fresh.add(n);
    }
    for (const n of masks) fresh.add(n);
    if (Array.isArray(m.__xf)) for (const n of nodes) setWrap(wrapperFor(n), m.__xf as Transform);
    try {
      windows.fitWindowsTo(m, i);
    } catch {
      // Growing windows never stops an edit.
    }
    const dur = time * Math.max(p, 0.35);
    tween(at + dur + 0.1, 0.001, null, () => { for (const n of [...nodes, ...masks]) fresh.delete(n); });
    return { nodes, masks, dur, adv: time * 0.7 * (m.do === "dot" ? 0.5 : 1) * p };
  }

  const motion = () => {
    const f = (globalThis as Record<string, unknown>).__zanvelMotion;
    return typeof f === "function" ? (f as (changes: unknown[], at: number, dur: number, easing: string) => void) : null;
  };
  const EASING = "cubic-bezier(.455,.03,.515,.955)";

  function unpaint(nodes: Element[], masks: Element[], at: number, dur: number) {
    for (const n of nodes) {
      const meta = metas.get(n);
      if (meta) meta.gone = true;
    }
    const faded = nodes.filter((n) => !pens.inks(n));
    for (const mpath of masks) {
      motions.stop(mpath);
      pens.erase(mpath);
    }
    const host = motion();
    const remove = () => {
      for (const n of nodes) outer(n).remove();
      for (const mpath of masks) mpath.parentElement?.remove();
    };
    if (host) {
      host([...masks.map((node) => ({ node, prop: "dash", from: 0, to: 1 })), ...faded.map((node) => ({ node, prop: "opacity", from: 1, to: 0 }))], at, dur, EASING);
      tween(at, dur, null, remove);
      return;
    }
    tween(at, dur, (p) => {
      for (const mpath of masks) mpath.setAttribute("stroke-dashoffset", String(p));
      for (const n of faded) n.setAttribute("opacity", String(1 - p));
    }, remove);
  }

  function moveNodes(nodes: Element[], to: Transform, at: number, dur: number) {
    const live = nodes.filter((n) => n.isConnected && !metas.get(n)?.gone);
    const wrappers = Array.from(new Set(live.map(wrapperFor)));
    const from = wrappers.map((g) => transformOf(g.firstElementChild!) ?? [1, 0, 0]);
    const host = motion();
    if (host) {
      wrappers.forEach((g) => setWrap(g, to));
      host(wrappers.map((node, k) => ({ node, prop: "xf", from: from[k], to })), at, dur, EASING);
      return;
    }
    tween(at, dur, (p) => wrappers.forEach((g, k) => setWrap(g, [0, 1, 2].map((c) => from[k][c] + (to[c] - from[k][c]) * p) as Transform)), null);
  }

  function placeNodes(nodes: Element[], to: Transform) {
    for (const g of new Set(nodes.filter((n) => n.isConnected).map(wrapperFor))) setWrap(g, to);
  }

  function fadeNodes(nodes: Element[], opacity: number) {
    for (const n of nodes) outer(n).setAttribute("opacity", String(opacity));
  }

  function domBox(i: number): [number, number, number, number] | null {
    let box: [number, number, number, number] | null = null;
    for (const n of NODES[i] ?? []) {
      if (!n.isConnected || metas.get(n)?.gone || n.getAttribute("data-halo") === "1") continue;
      const b = words.measure(n);
      if (!b || !(b.width > 0 || b.height > 0)) continue;
      const r: [number, number, number, number] = [b.x, b.y, b.x + b.width, b.y + b.height];
      box = box ? [Math.min(box[0], r[0]), Math.min(box[1], r[1]), Math.max(box[2], r[2]), Math.max(box[3], r[3])] : r;
    }
    return box;
  }

  const edit: EditPrimitives = {
    paintAt, unpaint, moveNodes, placeNodes, fadeNodes, settle, tween, domBox, transformOf, now,
    get busy() { return tweens.length > 0; },
  };

  return {
    draw, finish, report, svg, placed, hooks, startsIn, W, H, NODES, MASKS, MK, edit,
    meta: (e: Element) => metas.get(e),
    animationOf: (e: Element) => motions.animationOf(e),
  };
}

export type SurfaceContext = {
  doc: Document; W: number; H: number; probe: SVGGElement; wordsLayer: Element; under: Element; main: Element;
  surfaceKind: string; el(tag: string, attrs: Record<string, unknown>, parent: Element): Element; flush(): void;
  within(parent: Element, selector: string): Element[];
  setAnim(e: Element, name: string, dur: number, at: number): void;
  metas: WeakMap<Element, ElementMeta>; readonly clock: number; warn(text: string): void; grounds: Ground[]; tints: Tint[];
  readonly warnings: number; warnAt(k: number, text: string): void;
  nodesOf(i: number): Element[]; marks: Mark[]; measure(e: Element): Rect | null; forget(e: Element): void;
  pathBox(e: Element): Rect | undefined;
};
