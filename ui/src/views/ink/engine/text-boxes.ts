// Boxes of written words worked out from their font instead of laid out: a text waiting to be
// written is not displayed, so the page lays out no words until their writing starts. Each font
// (family, size, weight and baseline) is laid out once, in a hidden sample that gives where its
// lines' boxes start above the baseline and how tall they are; every line's width then comes from
// a canvas, in the font at the size the page lays the card's words out in on the screen. A text in
// any other form than the words' own (attributes or children of other kinds, white space the page
// would collapse), or in a font whose sample the canvas does not measure as the page does, is not
// worked out here.
import type { Rect } from "./words";
import { attributeNumber } from "./shape-boxes";

const SVG_NS = "http://www.w3.org/2000/svg";
// What the sample writes: capitals, descenders and a space, with letters whose ink often passes
// their advance at its ends.
const SAMPLE = "Vjxg SaveW";
// Attributes that leave a text's box as its font and lines make it.
const PLAIN_ATTRIBUTES = new Set([
  "x", "y", "fill", "fill-opacity", "opacity", "font-family", "font-size", "font-weight", "text-anchor", "dominant-baseline",
  "transform", "stroke", "stroke-width", "stroke-linejoin", "stroke-opacity", "paint-order", "class", "style", "mask", "filter",
]);
const ANCHOR_SHARE: Record<string, number> = { start: 0, middle: 0.5, end: 1 };
// Spaces the page would collapse or trim.
const COLLAPSED = /^[ \t\n\r]|[ \t\n\r]$|[ \t\n\r]{2}|[\t\n\r]/;
// Computed values that keep the canvas's widths the page's.
const PLAIN_STYLE: [keyof CSSStyleDeclaration, RegExp][] = [
  ["letterSpacing", /^(normal|0(px)?)$/], ["wordSpacing", /^(normal|0(px)?)$/], ["textTransform", /^none$/],
  ["fontVariationSettings", /^normal$/], ["fontFeatureSettings", /^normal$/], ["fontStretch", /^(normal|100%)$/],
  ["fontVariantCaps", /^normal$/], ["writingMode", /^(horizontal-tb|lr|lr-tb)$/],
];

// A font as the page lays it out: the canvas font that measures its widths, the line box's top
// from the baseline and height, and the card's units in a canvas pixel.
interface Metrics { font: string; top: number; height: number; unit: number; extents: Map<string, Extent> }

// A line's advance, and how far its glyphs' ink reaches left of its start and right of it.
interface Extent { advance: number; inkLeft: number; inkRight: number }

// What the canvas measures of a line in a canvas font, in canvas pixels.
interface Measured { width: number; left: number; right: number }

// One canvas a document, and what it measured, shared by the document's cards: a line measures
// in a canvas font what that font and the fonts the document has make it, so a line is measured
// once while the document's fonts stay as they were when it was. The fonts are read as their
// faces and load states and a count of the loads the document has begun or ended, and compared
// whenever a card samples a font; measurements made in other fonts are dropped then.
interface Canvas { ctx: CanvasRenderingContext2D | null; font: string; fonts: string; lines: Map<string, Map<string, Measured>> }
const canvases = new WeakMap<Document, Canvas>();
// What a long-lived page keeps at most: lines a canvas font, and canvas fonts.
const KEPT_LINES = 4096, KEPT_FONTS = 64;
const fontLoads = new WeakMap<Document, { count: number }>();

function canvasOf(doc: Document): Canvas {
  let c = canvases.get(doc);
  if (!c) canvases.set(doc, (c = { ctx: doc.createElement("canvas").getContext("2d"), font: "", fonts: fontsNow(doc), lines: new Map() }));
  return c;
}

// The document's fonts as they stand: every face with its load state, and how many loads began
// or ended, which a face that came and went again leaves changed.
function fontsNow(doc: Document): string {
  const set = doc.fonts as (FontFaceSet & Iterable<FontFace>) | undefined;
  if (!set) return "";
  let loads = fontLoads.get(doc);
  if (!loads) {
    const seen = { count: 0 };
    fontLoads.set(doc, (loads = seen));
    for (const type of ["loading", "loadingdone", "loadingerror"]) set.addEventListener?.(type, () => { seen.count++; });
  }
  let text = `${set.status} ${loads.count}`;
  for (const face of set) text += `\n${face.family} ${face.style} ${face.weight} ${face.stretch} ${face.unicodeRange} ${face.status}`;
  return text;
}

// A line of a text: where it starts, how far below the line before, and what it says.
interface Line { x: number; dy: number; text: string }

const number = (v: string | null) => attributeNumber(v, null);

// The lines of a text in the words' own form: its text alone, or one line a tspan giving only
// its x and dy; null otherwise.
function linesOf(e: Element, x: number): Line[] | null {
  const kids = e.childNodes;
  if (kids.length === 1 && kids[0].nodeType === 3) return [{ x, dy: 0, text: kids[0].nodeValue ?? "" }];
  if (kids.length === 0) return null;
  const lines: Line[] = [];
  for (const kid of Array.from(kids)) {
    if (kid.nodeType !== 1 || (kid as Element).localName !== "tspan") return null;
    const t = kid as Element;
    if (t.attributes.length !== 2 || t.childNodes.length !== 1 || t.firstChild!.nodeType !== 3) return null;
    const tx = number(t.getAttribute("x")), dy = number(t.getAttribute("dy"));
    if (tx === null || dy === null) return null;
    lines.push({ x: tx, dy, text: t.firstChild!.nodeValue ?? "" });
  }
  return lines;
}

// A text's font attributes, with the baseline its lines sit on.
export interface FontKey { family: string; size: number; weight: string | null; baseline: string }

export class TextBoxes {
  readonly #metrics = new Map<string, Metrics | null>();
  #canvas: Canvas | undefined;
  // Whether the page's text boxes take in their glyphs' ink where it passes their advance (so far
  // as a sample has shown).
  #inked = false;
  #sampledWhileLoading = false;

  constructor(private readonly doc: Document, private readonly probe: Element) {}

  // The box of text element e as the page would lay it out, in its own coordinates; undefined
  // when e is not in a form worked out here.
  box(e: Element): Rect | undefined {
    for (const name of e.getAttributeNames()) if (!PLAIN_ATTRIBUTES.has(name) && !name.startsWith("data-")) return undefined;
    const style = e.getAttribute("style");
    if (style && !/^(animation:[^;]*;?)?$/.test(style)) return undefined;
    const x = number(e.getAttribute("x")), y = number(e.getAttribute("y")), size = number(e.getAttribute("font-size"));
    const share = ANCHOR_SHARE[e.getAttribute("text-anchor") ?? "start"];
    if (x === null || y === null || size === null || !(size > 0) || share === undefined) return undefined;
    const lines = linesOf(e, x);
    if (!lines || lines.some((l) => l.text === "" || COLLAPSED.test(l.text))) return undefined;
    const metrics = this.#metricsOf({
      family: e.getAttribute("font-family") ?? "", size, weight: e.getAttribute("font-weight"), baseline: e.getAttribute("dominant-baseline") ?? "auto",
    });
    if (!metrics) return undefined;
    let x0 = Infinity, x1 = -Infinity, down = 0;
    lines.forEach((line, k) => {
      if (k > 0) down += line.dy;
      const extent = this.#extent(metrics, line.text);
      const start = line.x - share * extent.advance;
      x0 = Math.min(x0, start - this.#left(extent));
      x1 = Math.max(x1, start + this.#right(extent));
    });
    return { x: x0, y: y + metrics.top, width: x1 - x0, height: down + metrics.height };
  }

  // The advance of one line in a font, or undefined when that font is not worked out here.
  width(key: FontKey, text: string): number | undefined {
    if (text === "" || COLLAPSED.test(text)) return undefined;
    const metrics = this.#metricsOf(key);
    return metrics ? this.#extent(metrics, text).advance : undefined;
  }

  #extent(metrics: Metrics, text: string): Extent {
    let extent = metrics.extents.get(text);
    if (extent === undefined) metrics.extents.set(text, (extent = this.#measure(metrics, text)));
    return extent;
  }

  #measure(metrics: Metrics, text: string): Extent {
    const canvas = this.#canvas!;
    let lines = canvas.lines.get(metrics.font);
    if (!lines) {
      if (canvas.lines.size >= KEPT_FONTS) canvas.lines.clear();
      canvas.lines.set(metrics.font, (lines = new Map()));
    }
    let m = lines.get(text);
    if (m === undefined) {
      if (lines.size >= KEPT_LINES) lines.clear();
      const ctx = canvas.ctx!;
      if (canvas.font !== metrics.font) ctx.font = canvas.font = metrics.font;
      const read = ctx.measureText(text);
      lines.set(text, (m = { width: read.width, left: read.actualBoundingBoxLeft, right: read.actualBoundingBoxRight }));
    }
    return { advance: m.width * metrics.unit, inkLeft: m.left * metrics.unit, inkRight: m.right * metrics.unit };
  }

  // How far a line's box reaches left of its start and right of it.
  #left(e: Extent, inked = this.#inked): number {
    return inked ? Math.max(0, e.inkLeft) : 0;
  }

  #right(e: Extent, inked = this.#inked): number {
    return inked ? Math.max(e.advance, e.inkRight) : e.advance;
  }

  #metricsOf(key: FontKey): Metrics | null {
    // Fonts sampled while the page was still loading fonts are sampled again once it is done; the
    // page is asked only then, as asking brings its style up to date.
    if (this.#sampledWhileLoading && !this.#fontsLoading()) {
      this.#metrics.clear();
      this.#sampledWhileLoading = false;
    }
    const id = `${key.family}\n${key.size}\n${key.weight}\n${key.baseline}`;
    let m = this.#metrics.get(id);
    if (m === undefined) {
      this.#metrics.set(id, (m = this.#sample(key)));
      this.#sampledWhileLoading ||= this.#fontsLoading();
    }
    return m;
  }

  #fontsLoading(): boolean {
    return this.doc.fonts?.status === "loading";
  }

  // Lays out the sample in the font once and measures it on the canvas too; a sample whose ink
  // passes its advance shows whether the page's boxes take that ink in.
  #sample(key: FontKey): Metrics | null {
    const t = this.doc.createElementNS(SVG_NS, "text");
    t.setAttribute("x", "0");
    t.setAttribute("y", "0");
    t.setAttribute("font-family", key.family);
    t.setAttribute("font-size", String(key.size));
    if (key.weight !== null) t.setAttribute("font-weight", key.weight);
    t.setAttribute("dominant-baseline", key.baseline);
    t.textContent = SAMPLE;
    this.probe.appendChild(t);
    try {
      const b = (t as SVGGraphicsElement).getBBox();
      const cs = this.doc.defaultView?.getComputedStyle(t);
      if (!cs || !(b.width > 0) || PLAIN_STYLE.some(([name, plain]) => !plain.test(String(cs[name] ?? "")))) return null;
      const canvas = this.#context();
      const ctx = canvas.ctx;
      const size = parseFloat(cs.fontSize), pixels = this.#screenPixels(t) * size;
      if (!ctx || !(pixels > 0)) return null;
      const fonts = fontsNow(this.doc);
      if (fonts !== canvas.fonts) {
        canvas.fonts = fonts;
        canvas.lines.clear();
      }
      const font = `${cs.fontStyle} ${cs.fontWeight} ${pixels}px ${cs.fontFamily}`;
      ctx.font = "7px __unset__";
      const unset = ctx.font;
      ctx.font = font;
      canvas.font = font;
      if (ctx.font === unset) return null;
      const metrics = { font, top: b.y, height: b.height, unit: size / pixels, extents: new Map() };
      const sample = this.#measure(metrics, SAMPLE);
      const off = (inked: boolean) => Math.abs(this.#left(sample, inked) + this.#right(sample, inked) - b.width);
      if (Math.abs(off(false) - off(true)) > 0.05) this.#inked = off(true) < off(false);
      return off(this.#inked) <= 0.02 * b.width ? metrics : null;
    } catch {
      return null;
    } finally {
      t.remove();
    }
  }

  // Screen pixels in a unit of e: the page lays words out in their font at that scale.
  #screenPixels(e: Element): number {
    const m = (e as SVGGraphicsElement).getScreenCTM();
    const ctm = m ? Math.sqrt((m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d) / 2) : 1;
    return ctm * (this.doc.defaultView?.devicePixelRatio || 1);
  }

  #context(): Canvas {
    return (this.#canvas ??= canvasOf(this.doc));
  }
}
