// The live driver in chromium: a streamed program drawn through the sandbox onto the surface,
// its failures reported, and the card editable afterwards.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, servePages } from "./chromium.mjs";
import { inkFiles } from "../ink-bundle.ts";

const PAGE = `<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head><body><div id="host"></div><script src="/ink/engine.js"></script><script src="/test.js"></script></body></html>`;
const TEST_SCRIPT = `
window.drawLive = (chunks) => new Promise((resolve) => {
  const host = document.getElementById("host");
  host.innerHTML = "";
  let code = "";
  const handle = ZanvelDraw.live({ w: 400, h: 300, surface: "none" }, host, {
    layout: false,
    onDone: (report) => resolve({ errors: report.errors, sandboxed: report.sandboxed, paths: host.querySelectorAll("[data-layer=main] path").length }),
  });
  window.handle = handle;
  chunks.forEach((c, k) => { code += c; handle.update(code, k === chunks.length - 1); });
});
`;

describe("live drawing in chromium", () => {
  let pages, browser, page;

  beforeAll(async () => {
    pages = await servePages({ "/index.html": PAGE, "/test.js": TEST_SCRIPT }, await inkFiles());
    browser = await launch();
    page = await browser.newPage();
    await page.goto(pages.pageUrl("/index.html"));
  });

  afterAll(async () => {
    await browser?.close();
    await pages?.close();
  });

  it("draws a streamed program in the sandbox and stays editable", async () => {
    const r = await page.evaluate((c) => window.drawLive(c), ["// Box\nrect(20, 20, 100, 60)\n", "// Ring\ncircle(200, 100, 30)\n"]);
    expect(r).toMatchObject({ errors: [], sandboxed: true });
    expect(r.paths).toBeGreaterThan(1);
    const state = await page.evaluate(() => window.handle.state());
    expect(state).toContain("p1 Box");
    expect(state).toContain("p2 Ring");
    const edit = await page.evaluate(async () => { const e = await window.handle.edit({ op: "erase", id: "p2" }); window.handle.settle(); return e; });
    expect(edit).toMatchObject({ ok: true, touched: ["p2"] });
  });

  it("reports a failing program's error", async () => {
    const r = await page.evaluate((c) => window.drawLive(c), ["dot(1, 1)\nnope()\n"]);
    expect(r.errors.join(" ")).toContain("nope is not defined");
  });
});
