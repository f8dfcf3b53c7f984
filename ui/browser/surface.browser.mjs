// The card surface in chromium: what each kind of mark draws, the drawing clock and the report,
// words, contrast on the screen overlay, windows that grow and tie arrows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, servePages } from "./chromium.mjs";
import { inkFiles } from "../ink-bundle.ts";

const PAGE = `<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head><body><div id="host"></div><script src="/ink/engine.js"></script></body></html>`;

describe("card surface in chromium", () => {
  let pages, browser, page;

  beforeAll(async () => {
    pages = await servePages({ "/index.html": PAGE }, await inkFiles());
    browser = await launch();
    page = await browser.newPage();
    await page.goto(pages.pageUrl("/index.html"));
  });

  afterAll(async () => {
    await browser?.close();
    await pages?.close();
  });

  // Draws marks on a fresh surface and hands back what the page found, by a function run there.
  const drawn = (spec, marks, probe, extra = {}) =>
    page.evaluate(([spec, marks, probe, extra]) => {
      document.getElementById("host").innerHTML = "";
      globalThis.__lumFor = extra.lum === undefined ? undefined : () => extra.lum;
      const s = ZanvelDraw.surfaceFor(spec, document.getElementById("host"), { now: () => 0 });
      for (const batch of extra.batches ?? [marks]) s.draw(batch, false, extra.d ?? {});
      const report = s.finish();
      const pts = (el) => {
        const nums = (el.getAttribute("d").match(/-?\d+(?:\.\d+)?(?:e[-+]?\d+)?/gi) ?? []).map(Number);
        return Array.from({ length: nums.length / 2 }, (_, k) => [nums[2 * k], nums[2 * k + 1]]);
      };
      return new Function("s", "report", "pts", `return (${probe})(s, report, pts)`)(s, report, pts);
    }, [spec, marks, probe.toString(), extra]);

  const maskPoints = `(s, r, pts) => s.MASKS.map((list) => list.map((m) => pts(m)))`;

  it("draws a two-point line straight and bows it when not smooth", async () => {
    const [[straight], [bowed]] = await drawn({ w: 400, h: 300 }, [
      { do: "line", pts: [[10, 10], [210, 10]] }, { do: "line", pts: [[10, 50], [210, 50]], smooth: false },
    ], maskPoints);
    expect(straight.every(([, y]) => Math.abs(y - 10) < 0.06)).toBe(true);
    expect(Math.max(...bowed.map(([, y]) => Math.abs(y - 50)))).toBeGreaterThan(0.3);
  });

  it("runs a sharp rect past its start and rounds one by at most half a side", async () => {
    const [[sharp], [round]] = await drawn({}, [
      { do: "rect", at: [20, 20], w: 100, h: 50 }, { do: "rect", at: [200, 20], w: 60, h: 40, r: 50 },
    ], maskPoints);
    const end = sharp[sharp.length - 1];
    expect(end[0]).toBeCloseTo(26, 0);
    expect(end[1]).toBeCloseTo(21, 0);
    const top = Math.min(...round.map(([, y]) => y));
    const leftOfTop = round.filter(([, y]) => y < top + 0.5).map(([x]) => x);
    expect(Math.min(...leftOfTop)).toBeGreaterThan(215);
  });

  it.each([[45, 45], [0.5, 28.65]])("turns an ellipse by rot %d", async (rot, degrees) => {
    const [[ring]] = await drawn({}, [{ do: "ellipse", at: [200, 150], rx: 80, ry: 20, rot, wobble: 0 }], maskPoints);
    const far = ring.reduce((a, p) => (Math.hypot(p[0] - 200, p[1] - 150) > Math.hypot(a[0] - 200, a[1] - 150) ? p : a));
    const angle = (Math.atan2(far[1] - 150, far[0] - 200) * 180) / Math.PI;
    expect(Math.min(Math.abs(angle - degrees), Math.abs(angle - degrees + 180), Math.abs(angle - degrees - 180))).toBeLessThan(4);
  });

  it.each([[30, 0.3, false], [0.9, 0.6, true]])("bends an arrow by %d", async (bend, k, warned) => {
    const result = await drawn({}, [{ do: "arrow", id: "a1", pts: [[100, 100], [200, 100]], bend }],
      `(s, r, pts) => ({ line: pts(s.MASKS[0][0]), warnings: r.warnings })`);
    const lowest = Math.max(...result.line.map(([, y]) => y));
    expect(lowest - 100).toBeCloseTo(k * 100, 0);
    expect(result.warnings.includes(`a1: bend ${bend} is too strong, used 0.6`)).toBe(warned);
  });

  it("draws each piece of a path as its own stroke, one after the other, and a lone move as a dot", async () => {
    const r = await drawn({}, [{ do: "path", d: "M10 10 L110 10 M10 50 L110 50 M200 200" }],
      `(s) => ({ delays: s.MASKS[0].map((m) => s.animationOf(m)), dots: s.NODES[0].filter((e) => e.tagName === "circle").length })`);
    expect(r.delays).toHaveLength(2);
    const first = r.delays[0].match(/([\d.]+)s both/)[1], second = r.delays[1].match(/([\d.]+)s both/)[1];
    expect(Number(second) - Number(first)).toBeCloseTo(0.17, 2);
    expect(r.dots).toBe(1);
  });

  it("waits 0.3 s between steps, slows a long step and keeps indices of paced marks", async () => {
    const steps = await drawn({}, [{ do: "dot", at: [1, 1], step: 1 }, { do: "dot", at: [5, 5], step: 2 }], `(s) => s.placed`);
    expect(steps[1][0] - steps[0][0]).toBeCloseTo(0.12 * 0.7 * 0.5 + 0.3, 3);
    const dots = Array.from({ length: 104 }, (_, i) => ({ do: "dot", at: [i, 5], step: 1 }));
    const slow = await drawn({}, dots, `(s) => s.placed[0]`);
    expect(slow[1] - slow[0]).toBeCloseTo(0.12 * 0.5, 3);
    const paced = await drawn({}, [], `(s, r) => r.marks`, {
      batches: [[{ do: "dot", at: [1, 1] }, { do: "dot", at: [2, 2] }, { do: "dot", at: [3, 3] }], [{ do: "dot", at: [4, 4] }]], d: { i: 7, paced: true },
    });
    expect(paced).toBe(8);
  });

  it("warns of a point far outside the card, and of nothing that is not a point", async () => {
    // A 400 by 300 card: far is past a tenth of its size outside it.
    const r = await drawn({}, [
      { do: "line", id: "right", pts: [[10, 10], [441, 10]] }, { do: "line", id: "above", pts: [[10, 10], [20, -31]] },
      { do: "dot", id: "at", at: [-41, 20] }, { do: "line", id: "edge", pts: [[-40, -30], [440, 330]] },
      { do: "line", id: "odd", pts: [[10, 10], null, "5000", ["9000", 10], [Infinity, 10], [NaN, 10], [20, 20]] },
    ], `(s, r) => r.warnings.filter((w) => w.includes("far outside"))`);
    expect(r).toEqual(["right", "above", "at"].map((id) => `${id}: a point of this ${id === "at" ? "dot" : "line"} is far outside the card`));
  });

  it("passes over a skipped mark and reports unknown kinds and at most 14 warnings", async () => {
    const r = await drawn({}, [
      { do: "dot", at: [1, 1], __skip: true }, { do: "blob", id: "b" },
      ...Array.from({ length: 20 }, (_, k) => ({ do: "text", at: [50, 50], text: `same place ${k}`, place: false })),
    ], `(s, r) => ({ placed: s.placed[0] === undefined, nodes: (s.NODES[0] ?? []).length, errors: r.errors, warnings: r.warnings.length, overlaps: r.overlaps })`);
    expect(r).toMatchObject({ placed: true, nodes: 0, errors: ['unknown mark "blob" (b)'], warnings: 14 });
    expect(r.overlaps).toBe(190);
  });

  it("sets caps with hair spaces, raises tiny words and wraps captions half a line up", async () => {
    const r = await drawn({}, [
      { do: "text", id: "c", at: [20, 40], text: "the best", style: "caps" },
      { do: "text", id: "ar", at: [20, 80], text: "مرحبا", style: "caps" },
      { do: "text", id: "t", at: [20, 120], text: "tiny", size: 9 },
      { do: "text", id: "w", at: [200, 200], text: "a caption that wraps", wrap: 150, place: false },
      { do: "text", id: "f", at: [200, 400], text: "a caption far too long for its little box", fit: [90, 40], place: false },
    ], `(s, r) => ({ texts: s.NODES.slice(0, 3).map((n) => n[0].textContent), size: s.NODES[2][0].getAttribute("font-size"),
      y: s.NODES[3][0].getAttribute("y"), lines: s.NODES[3][0].querySelectorAll("tspan").length, warnings: r.warnings,
      fitted: ["y", "font-size"].map((k) => Number(s.NODES[4][0].getAttribute(k))), fittedLines: s.NODES[4][0].querySelectorAll("tspan").length })`);
    expect(r.texts[0]).toBe(Array.from("THE BEST").join("\u200A"));
    expect(r.texts[1]).toBe("مرحبا");
    expect(r.size).toBe("13");
    expect(r.warnings).toContain("t: text size 9 is too small to read, used 13");
    expect(r.lines).toBeGreaterThan(1);
    expect(Number(r.y)).toBeCloseTo(200 - ((r.lines - 1) * 26) / 2, 3);
    // A fitted caption shrinks and stays centred on its y at the size it shrank to.
    const [fittedY, fittedSize] = r.fitted;
    expect(fittedSize).toBeLessThan(20);
    expect(r.fittedLines).toBeGreaterThan(1);
    expect(fittedY).toBeCloseTo(400 - ((r.fittedLines - 1) * 1.3 * fittedSize) / 2, 3);
  });

  it("moves a word off a line crossing it but not out of its own ring", async () => {
    const r = await drawn({}, [
      { do: "circle", at: [100, 100], r: 40 }, { do: "text", id: "in", at: [85, 106], text: "in" },
      { do: "line", pts: [[200, 150], [330, 150]], size: 8 }, { do: "text", id: "x", at: [240, 156], text: "crossed" },
    ], `(s, r) => ({ inner: s.NODES[1][0].getAttribute("transform"), crossed: s.NODES[3][0].getAttribute("transform"), warnings: r.warnings })`);
    expect(r.inner).toBeNull();
    expect(r.crossed).toMatch(/^translate\(/);
    expect(r.warnings).toContain('moved label "crossed" off another label or shape');
  });

  it.each([
    [{ do: "text", at: [20, 40], text: "blue", tone: "#1F5FCC" }, "#6d97de"],
    [{ do: "text", at: [20, 40], text: "grey", tone: "#7E838D" }, "#C9CDD4"],
    [{ do: "dot", at: [20, 40], r: 5, tone: "#1F5FCC" }, "#1F5FCC"],
  ])("keeps ink readable over a dark screen: %j", async (mark, fill) => {
    const colour = await drawn({ surface: "none" }, [mark], `(s) => s.NODES[0][s.NODES[0].length - 1].getAttribute("fill")`, { lum: 0.1 });
    expect(colour).toBe(fill);
    const card = await drawn({}, [mark], `(s) => s.NODES[0][s.NODES[0].length - 1].getAttribute("fill")`, { lum: 0.1 });
    expect(card).toBe(mark.tone);
  });

  it("grows a window to hold a row below it, up to 2 units from the edge", async () => {
    const r = await drawn({ w: 400, h: 300 }, [
      { do: "window", at: [20, 20], w: 200, h: 100, pad: 10, header: 0, inner: [30, 30, 180, 80] },
      { do: "text", at: [30, 140], text: "a row just below", place: false },
      { do: "rect", at: [60, 40], w: 380, h: 60 },
    ], `(s) => ({ h: Number(s.MK[0].h), w: Number(s.MK[0].w), el: s.NODES[0][0].getAttribute("height") })`);
    expect(r.h).toBeGreaterThan(125);
    expect(String(r.h)).toBe(r.el);
    expect(20 + r.w).toBe(398);
  });

  it("takes a batch into each layer with one insert, measuring words among what came before them", async () => {
    const r = await page.evaluate(() => {
      const host = document.getElementById("host");
      host.innerHTML = "";
      const s = ZanvelDraw.surfaceFor({}, host, { now: () => 0 });
      const watch = new MutationObserver(() => {});
      watch.observe(s.svg, { childList: true, subtree: true });
      s.draw([
        { do: "line", pts: [[200, 150], [330, 150]], size: 8 }, { do: "circle", at: [100, 100], r: 40, fill: "sun" },
        { do: "text", id: "x", at: [240, 156], text: "crossed" }, { do: "line", pts: [[20, 20], [90, 20]] },
      ]);
      // The probe's measuring samples come and go.
      const inserts = watch.takeRecords().map((m) => [m.target.getAttribute("data-layer") ?? m.target.tagName, m.addedNodes.length])
        .filter(([layer]) => layer !== "__probe");
      watch.disconnect();
      return { inserts, moved: s.NODES[2][0].getAttribute("transform"), inPage: s.NODES.flat().every((n) => n.isConnected) };
    });
    // Only the first stroke has its mask from the start; the others wait for theirs.
    expect(r.inserts.sort()).toEqual([["defs", 1], ["main", 4], ["words", 1]]);
    expect(r.moved).toMatch(/^translate\(/);
    expect(r.inPage).toBe(true);
  });

  it("places words among what the pass holds off the page, laying out only the words their attributes cannot give", async () => {
    const r = await page.evaluate(() => {
      const host = document.getElementById("host");
      host.innerHTML = "";
      const s = ZanvelDraw.surfaceFor({}, host, { now: () => 0 });
      s.draw([
        { do: "line", pts: [[200, 150], [330, 150]], size: 8 },
        // Two spaces together are the page's to collapse: these words are laid out as the pass places them.
        { do: "text", id: "a", at: [40, 60], text: "two  spaces" },
        { do: "text", id: "x", at: [240, 156], text: "crossed" },
      ]);
      const copy = s.NODES[1][0].cloneNode(true);
      copy.removeAttribute("class");
      s.svg.appendChild(copy);
      const b = copy.getBBox();
      copy.remove();
      return {
        moved: s.NODES[2][0].getAttribute("transform"), kept: s.NODES[1][0].getAttribute("transform"), worked: s.edit.domBox(1),
        page: [b.x, b.y, b.x + b.width, b.y + b.height], inPage: s.NODES.flat().every((n) => n.isConnected),
      };
    });
    expect(r.moved).toMatch(/^translate\(/);
    expect(r.kept).toBeNull();
    r.page.forEach((v, k) => expect(r.worked[k]).toBeCloseTo(v, 2));
    expect(r.inPage).toBe(true);
  });

  it("starts a tie arrow 8 units past the end of its row", async () => {
    const r = await drawn({}, [
      { do: "text", at: [20, 100], text: "a short row", place: false },
      { do: "arrow", pts: [[40, 95], [300, 95]], tieTo: [320, 80, 60, 30] },
    ], `(s) => ({ start: s.MK[1].pts[0], end: s.MK[1].pts[1], right: s.NODES[0][0].getBBox().x + s.NODES[0][0].getBBox().width })`);
    expect(r.start[0]).toBeCloseTo(r.right + 8, 3);
    expect(r.end[0]).toBeCloseTo(314, 3);
  });
});
