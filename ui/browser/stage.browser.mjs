// The 3D stage in chromium: a figure drawn on the overlay opens a WebGL stage over its box,
// builds its parts through the kernel and shows its label once born.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, servePages } from "./chromium.mjs";
import { inkFiles } from "../ink-bundle.ts";
import { makeRunner } from "../src/views/ink/engine/runner.ts";
import { decodePng } from "./png.mjs";

const PAGE = `<!doctype html><html><body style="margin:0"><div id="stage"></div>
<script src="/ink/engine.js"></script><script src="/ink/solid.js"></script><script src="/ink/solid-parts.js"></script>
<script src="/ink/names.js"></script><script src="/ink/stage.js"></script><script src="/test.js"></script></body></html>`;
const TEST_SCRIPT = `
window.logLines = [];
window.zanvelInkLog = (line) => window.logLines.push(line);
window.showFigure = (marks) => {
  zanvelStage.attach();
  const s = ZanvelDraw.surfaceFor({ w: 1280, h: 800, surface: "none" }, document.getElementById("stage"), { width: innerWidth });
  s.draw(marks);
};
`;

describe("3D stage in chromium", () => {
  let pages, browser, page;

  beforeAll(async () => {
    pages = await servePages({ "/index.html": PAGE, "/test.js": TEST_SCRIPT }, await inkFiles());
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(pages.pageUrl("/index.html"));
  });

  afterAll(async () => {
    await browser?.close();
    await pages?.close();
  });

  it("opens a stage over the figure, builds its parts and shows its label", async () => {
    const code = "const f = figure(100, 100, 400, 300)\nconst cube = f.box('cube', [0, 0.5, 0], [1, 1, 1], {})\nf.label('cube', 'Cube')\ncube.spin({})";
    const marks = Array.from(makeRunner().runCode(code, 1280, 800)).map((m) => JSON.parse(JSON.stringify(m)));
    await page.evaluate((m) => window.showFigure(m), marks);
    await page.waitForFunction(() => [...document.body.querySelectorAll(":scope > div")].some((d) => d.textContent === "Cube" || [...d.children].some((c) => c.textContent === "Cube" && c.style.opacity === "1")), null, { timeout: 10000 });
    const state = await page.evaluate(() => {
      const canvas = document.body.querySelector(":scope > canvas");
      return { canvas: canvas && [canvas.style.left, canvas.style.top, canvas.style.width, canvas.width], log: window.logLines };
    });
    expect(state.log).toEqual([]);
    expect(state.canvas).toEqual(["100px", "100px", "400px", 400]);
    const shot = await page.screenshot({ clip: { x: 100, y: 100, width: 400, height: 300 } });
    expect(shot.length).toBeGreaterThan(0);
  });

  it("draws the cube's glow in the ink where it stands and leaves the stage's corners the dark page", async () => {
    await page.evaluate(() => { zanvelStage.clear(); document.getElementById("stage").innerHTML = ""; window.zanvelInkColour = "#38B6FF"; document.body.style.background = "#101522"; });
    const code = "const f = figure(700, 300, 400, 400)\nf.box('cube', [0, 0, 0], [1, 1, 1], { mat: 'glow' })";
    const marks = Array.from(makeRunner().runCode(code, 1280, 800)).map((m) => JSON.parse(JSON.stringify(m)));
    await page.evaluate((m) => window.showFigure(m), marks);
    // The part grows in over its first second; the framing eases in after it.
    await page.waitForTimeout(2500);
    const { width, height, rgba } = decodePng(await page.screenshot({ clip: { x: 700, y: 300, width: 400, height: 400 } }));
    const at = (x, y) => Array.from(rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
    let lit = 0, blue = 0;
    for (let y = 100; y < 300; y++) {
      for (let x = 100; x < 300; x++) {
        const [r, g, b] = at(x, y);
        if (r + g + b > 240) lit++;
        if (b > r + 40) blue++;
      }
    }
    expect(lit / (200 * 200)).toBeGreaterThan(0.2);
    expect(blue / (200 * 200)).toBeGreaterThan(0.2);
    for (const [x, y] of [[3, 3], [width - 4, 3], [3, height - 4], [width - 4, height - 4]]) {
      expect(at(x, y).reduce((a, b) => a + b, 0)).toBeLessThan(90);
    }
    await page.evaluate(() => { delete window.zanvelInkColour; zanvelStage.clear(); document.body.style.background = ""; });
  });

  it("logs once when a part cannot be built and draws the rest", async () => {
    const marks = [
      { do: "stage3d", id: "st9", at: [600, 100], w: 300, h: 300, ink: "#FFFFFF", camera: {} },
      { do: "part3d", id: "st9p1", stage: "st9", kind: "nonsense", params: {}, recipe: "{}" },
      { do: "part3d", id: "st9p2", stage: "st9", kind: "sphere", params: {}, recipe: "{}" },
    ];
    await page.evaluate((m) => window.showFigure(m), marks);
    await page.waitForFunction(() => window.logLines.length > 0, null, { timeout: 5000 });
    expect(await page.evaluate(() => window.logLines)).toEqual(['3D part nonsense was not built: unknown 3D part "nonsense"']);
  });
  it("asks for animation frames only while a stage is shown", async () => {
    const framesIn = (ms) => page.evaluate(async (wait) => {
      const real = window.requestAnimationFrame;
      let asked = 0;
      window.requestAnimationFrame = (f) => { asked += 1; return real.call(window, f); };
      await new Promise((r) => setTimeout(r, wait));
      window.requestAnimationFrame = real;
      return asked;
    }, ms);
    await page.evaluate(() => { zanvelStage.clear(); document.getElementById("stage").innerHTML = ""; });
    // The loop notices the cleared stages at its next frame, then sleeps.
    await page.waitForTimeout(200);
    expect(await framesIn(500)).toBe(0);
    const code = "const f = figure(100, 100, 300, 300)\nf.box('cube', [0, 0, 0], [1, 1, 1], {})";
    const marks = Array.from(makeRunner().runCode(code, 1280, 800)).map((m) => JSON.parse(JSON.stringify(m)));
    await page.evaluate((m) => window.showFigure(m), marks);
    expect(await framesIn(500)).toBeGreaterThan(5);
    await page.evaluate(() => zanvelStage.clear());
    await page.waitForTimeout(200);
    expect(await framesIn(500)).toBe(0);
  });
});
