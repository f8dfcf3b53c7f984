// The shared in-page ink checks (ink-checks.js), here in chromium; the same file runs in
// WebKitGTK in app/ink_overlay/ink_engine_window_test.cpp.
import fs from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, servePages } from "./chromium.mjs";
import { inkFiles } from "../ink-bundle.ts";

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

  it("show every element whole at once under reduced motion", async () => {
    const page = await browser.newPage();
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.goto(pages.pageUrl("/index.html"));
    const results = await page.evaluate(() => window.inkChecks("motion"));
    expect(results.length).toBeGreaterThan(5);
    expect(results.filter((r) => !r.ok)).toEqual([]);
  });
});
