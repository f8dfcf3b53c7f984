// The drawing sandbox in chromium: hostile programs are stopped, reach nothing, and the next
// drawing works; a program draws the same marks in the sandbox as in node.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, listener, servePages } from "./chromium.mjs";
import { makeRunner } from "../src/views/ink/engine/runner.ts";
import { inkFiles } from "../ink-bundle.ts";

const PAGE = `<!doctype html><html><body><script src="/ink/engine.js"></script><script src="/test.js"></script></body></html>`;

// Runs one drawing through the stream and its sandbox; each chunk after the first is fed once
// the one before it was drawn.
const TEST_SCRIPT = `
window.runDrawing = (chunks, limit, page) => new Promise((resolve) => {
  let code = "";
  let next = 0;
  const feed = () => { code += chunks[next++]; stream.update(code, next === chunks.length); };
  const stream = new ZanvelDraw.Stream({
    w: 400, h: 300, layout: false, sandbox: "worker", makeSandbox: ZanvelDraw.sandboxFactory(limit, page),
    onDraw: () => { if (next < chunks.length) feed(); },
    onDone: (report) => resolve({ errors: report.errors, marks: stream.marks.map((m) => JSON.parse(JSON.stringify(m))) }),
  });
  feed();
});
`;

describe("drawing sandbox in chromium", () => {
  let pages, browser, page, trap;

  beforeAll(async () => {
    pages = await servePages({ "/index.html": PAGE, "/test.js": TEST_SCRIPT }, await inkFiles());
    trap = await listener();
    browser = await launch();
    page = await browser.newPage();
    await page.goto(pages.pageUrl("/index.html"));
    expect(await page.evaluate(() => ZanvelDraw.version)).toBe("1.6");
  });

  afterAll(async () => {
    await browser?.close();
    await pages?.close();
    await trap?.close();
  });

  const drawOn = (on, chunks, limit = 1500, pageValues = {}) =>
    on.evaluate(([c, l, v]) => window.runDrawing(c, l, v), [chunks, limit, pageValues]);
  const draw = (chunks, limit, pageValues) => drawOn(page, chunks, limit, pageValues);

  const openPage = async () => {
    const opened = await browser.newPage();
    await opened.goto(pages.pageUrl("/index.html"));
    return opened;
  };

  it("stops hostile programs, keeps what they drew and draws the next one", async () => {
    const url = `http://127.0.0.1:${trap.port}/`;
    const any = "*";
    const cases = [
      ["endless loop", ["dot(1, 1)\nstep(1)\n", "while (true) {}\n"], "the drawing program ran longer than 1500 ms and was stopped (kept what it drew before)", 1],
      ["endless marks", ["while (true) { const t = Date.now(); while (Date.now() - t < 5) {} dot(1, 1) }\n"], "the program ran too long", -1],
      ["fetch", [`fetch('${url}')\n`], "code stopped", 0],
      ["xhr", [`new XMLHttpRequest().open('GET', '${url}')\n`], "code stopped", 0],
      ["websocket", [`new WebSocket('ws://127.0.0.1:${trap.port}/')\n`], "code stopped", 0],
      ["import scripts", [`importScripts('${url}a.js')\n`], "code stopped", 0],
      ["import", [`import('${url}m.js').catch(() => 0)\n`], "", 0],
      ["timer", ["setTimeout(() => dot(1, 1), 0)\n"], "code stopped", 0],
      ["document", ["document.title = 'x'\n"], "code stopped", 0],
      ["parent", ["parent.postMessage('x', '*')\n"], "code stopped", 0],
      ["forged reply", ["Object.getPrototypeOf(self).postMessage.call(self, { type: 'result', id: 99 })\nwhile (true) {}\n"], any, 0],
      ["constructor", [`self.constructor.prototype.fetch.call(self, '${url}').catch(() => 0)\n`], "", 0],
      ["huge array", ["new Uint8Array(4 * 1024 * 1024 * 1024)\n"], "", 0],
      ["too much data", ["for (let i = 0; i < 2000; i++) text(1, 1, 'x'.repeat(9000))\n"], "the drawing program made too much data and was stopped (kept what it drew before)", 0],
    ];
    for (const [name, chunks, error, marks] of cases) {
      const result = await draw(chunks);
      const errors = JSON.stringify(result.errors);
      if (error === any) expect(result.errors.length, name).toBeGreaterThan(0);
      else if (error) expect(errors, name).toContain(error);
      if (marks >= 0) expect(result.marks.length, `${name}: ${errors}`).toBe(marks);
      const next = await draw(["dot(2, 2)\ndot(3, 3)\n"]);
      expect(next.marks.length, `${name}: the next drawing`).toBe(2);
      expect(next.errors, `${name}: the next drawing`).toEqual([]);
    }
    expect(trap.connections()).toBe(0);
  });

  it("lets a program that makes marks stop itself at its budget, and honours a longer limit", async () => {
    const result = await draw(["while (true) { const t = Date.now(); while (Date.now() - t < 5) {} dot(1, 1) }\n"]);
    expect(JSON.stringify(result.errors)).toContain("code stopped: the program ran too long");
    expect(result.marks.length).toBeGreaterThan(100);
    const long = await draw(["dot(1, 1)\nstep(1)\n", "while (true) {}\n"], 3000);
    expect(JSON.stringify(long.errors)).toContain("the drawing program ran longer than 3000 ms and was stopped (kept what it drew before)");
  });

  it("draws the same marks in the sandbox as the runner in node with the same page values", async () => {
    const code = [
      "const f = figure(20, 20, 200, 160)",
      "const piston = f.cyl({ r: 0.3, copies: { count: 2, step: [1, 0, 0] }, mat: 'paint:red' })",
      "f.label(piston, 'Piston')",
      "for (let i = 0; i < 5; i++) circle(250 + random() * 100, 200, 3 + i)",
      "text(300, 40, 'Seeded ' + Math.round(random() * 1000))",
    ].join("\n") + "\n";
    const inPage = await draw([code], 1500, { ink: "#38B6FF", unitPoints: 2 });
    expect(inPage.errors).toEqual([]);
    const strip = (m) => Object.fromEntries(Object.entries(m).filter(([k]) => !k.startsWith("_")));
    const g = globalThis;
    g.__zanvelInk = "#38B6FF";
    g.__canvasUnitPoints = 2;
    try {
      const inNode = Array.from(makeRunner().runCode(code, 400, 300)).map((m) => JSON.parse(JSON.stringify(m)));
      expect(inPage.marks.map(strip)).toEqual(inNode.map(strip));
    } finally {
      delete g.__zanvelInk;
      delete g.__canvasUnitPoints;
    }
  });

  // Last, on pages of its own: on a quiet machine the heap reaches chromium's limit within the
  // time limit, and chromium then ends the renderer, seconds after the sandbox has stopped the
  // program (in the app, the shell's memory watch ends such a web process and its page loads again).
  it("stops a program whose heap grows without end, and a new page draws", async () => {
    const grown = await openPage();
    const ended = new Promise((resolve) => grown.once("crash", () => resolve({ crashed: true })));
    const result = await Promise.race([
      drawOn(grown, ["const a = []\nwhile (true) a.push(new Array(1e6).fill(1))\n"]).catch(() => ended),
      ended,
    ]);
    if (!result.crashed) expect(result.errors.length).toBeGreaterThan(0);
    const fresh = await openPage();
    const next = await drawOn(fresh, ["dot(2, 2)\ndot(3, 3)\n"]);
    expect(next.marks.length).toBe(2);
    expect(next.errors).toEqual([]);
    await fresh.close();
  });
});
