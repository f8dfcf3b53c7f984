// The shared in-page ink checks (ink-checks.js), here in chromium; the same file runs in
// WebKitGTK in app/ink_overlay/ink_engine_window_test.cpp.
import fs from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, servePages } from "./chromium.mjs";
import { inkFiles } from "../ink-bundle.ts";
import { decodePng } from "./png.mjs";

const PAGE = `<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head><body><script src="/ink/engine.js"></script><script src="/checks.js"></script></body></html>`;

describe("shared ink checks in chromium", () => {
  let pages, browser;

  beforeAll(async () => {
    const checks = fs.readFileSync(new URL("./ink-checks.js", import.meta.url), "utf8");
    pages = await servePages({ "/index.html": PAGE, "/checks.js": checks }, await inkFiles());
    browser = await launch();
  });

  afterAll(async () => {
    await browser?.close();
    await pages?.close();
  });

  it("all pass", async () => {
    const page = await browser.newPage();
    await page.goto(pages.pageUrl("/index.html"));
    const results = await page.evaluate(() => window.inkChecks());
    expect(results.length).toBeGreaterThan(5);
    expect(results.filter((r) => !r.ok)).toEqual([]);
  });

  // The largest difference of a colour channel between two screenshots of one size.
  const largestDifference = (a, b) => {
    const [p, q] = [decodePng(a).rgba, decodePng(b).rgba];
    let most = 0;
    for (let k = 0; k < p.length; k++) most = Math.max(most, Math.abs(p[k] - q[k]));
    return most;
  };

  it("unmasks a drawn stroke unless its mask cuts its halo, and puts back for an erase each mask, bounded to the stroke's box, without changing its look", async () => {
    const page = await browser.newPage({ viewport: { width: 820, height: 620 } });
    // Drawn whole at once, as a finished drawing shows.
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.goto(pages.pageUrl("/index.html"));
    await page.evaluate(() => {
      document.body.style.margin = "0";
      const pen = { ...ZanvelDraw.PEN };
      ZanvelDraw.setPen({ halo: { "#E8E6E0": [["#080E1E", 0.16, 7], ["#080E1E", 0.45, 3]] } });
      const s = ZanvelDraw.surfaceFor({ surface: "none" }, document.body);
      s.draw([
        { do: "ellipse", at: [120, 100], rx: 90, ry: 40, tone: "#E8E6E0", size: 6 },
        { do: "arrow", pts: [[40, 220], [300, 160]], bend: 0.3, tone: "#E8E6E0", size: 5 },
        { do: "rect", at: [220, 40], w: 140, h: 70, tone: "#E8E6E0", size: 8 },
        { do: "line", id: "thin", pts: [[40, 270], [300, 250]], tone: "#E8E6E0" },
      ]);
      ZanvelDraw.setPen(pen);
      window.__card = s;
    });
    // Only the thin line's halo reaches past its reveal.
    const kept = await page.evaluate(() => {
      const thin = window.__card.NODES[3];
      const masked = Array.from(document.querySelectorAll("[mask]"));
      return { masks: document.querySelectorAll("mask").length, masked: masked.length, thin: masked.every((e) => thin.includes(e)) };
    });
    const whole = await page.screenshot();
    // An erase a minute away puts every mask back and leaves each stroke whole until then.
    const masked = await page.evaluate(() => {
      const s = window.__card;
      s.NODES.forEach((nodes, i) => s.edit.unpaint(nodes, s.MASKS[i], 60, 1));
      return document.querySelectorAll("[mask][data-halo]").length;
    });
    const bounded = await page.screenshot();
    const widths = await page.evaluate(() => {
      const [, , w, h] = document.querySelector("svg").getAttribute("viewBox").split(" ").map(Number);
      const masks = Array.from(document.querySelectorAll("mask"));
      const own = masks.map((m) => Number(m.getAttribute("width")));
      for (const m of masks) for (const [k, v] of [["x", -w], ["y", -h], ["width", 3 * w], ["height", 3 * h]]) m.setAttribute(k, v);
      return { own, card: w };
    });
    const wide = await page.screenshot();
    expect(kept).toEqual({ masks: 1, masked: 3, thin: true });
    expect(masked).toBeGreaterThan(3);
    expect(Math.max(...widths.own)).toBeLessThan(widths.card);
    // A masked picture goes through a layer of its own, which rounds its colours by a level or two.
    expect(largestDifference(bounded, whole)).toBeLessThanOrEqual(2);
    expect(wide.equals(bounded)).toBe(true);
  });

  it("show every element whole at once under reduced motion", async () => {
    const page = await browser.newPage();
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.goto(pages.pageUrl("/index.html"));
    const results = await page.evaluate(() => window.inkChecks("motion"));
    expect(results.length).toBeGreaterThan(5);
    expect(results.filter((r) => !r.ok)).toEqual([]);
  });
});
