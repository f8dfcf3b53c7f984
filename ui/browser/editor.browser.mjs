// The editor of a drawn card in chromium: ops, their animations settled, undo, fragments run in
// the sandbox and a program's own edits.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, servePages } from "./chromium.mjs";
import { inkFiles } from "../ink-bundle.ts";
import { makeRunner } from "../src/views/ink/engine/runner.ts";

const PAGE = `<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head><body><div id="host"></div><script src="/ink/engine.js"></script><script src="/test.js"></script></body></html>`;
const TEST_SCRIPT = `
window.card = async (code, marks, w, h) => {
  document.getElementById("host").innerHTML = "";
  const surface = ZanvelDraw.surfaceFor({ w, h }, document.getElementById("host"));
  const drawing = { marks, code, finished: true };
  const jobs = {
    attribute: (c, w2, h2) => ZanvelDraw.sandboxJob({ type: "attrib", code: c, w: w2, h: h2 }).then((r) => r.stmts),
    exec: (base, c, w2, h2, budgetMs) => ZanvelDraw.sandboxJob({ type: "exec", base, code: c, w: w2, h: h2, budgetMs }),
  };
  const editor = new ZanvelDraw.Editor(surface, drawing, { jobs });
  window.current = { surface, editor, drawing };
  // Program edits use the attribution the sandbox gave last.
  await editor.parts();
  surface.draw(marks);
  surface.edit.settle();
  return true;
};
window.op = async (o) => {
  const { editor, surface } = window.current;
  const r = await editor.edit(o);
  editor.settle();
  return r;
};
window.box = (i) => window.current.surface.edit.domBox(i);
window.markOf = (i) => JSON.parse(JSON.stringify(window.current.surface.MK[i] ?? window.current.drawing.marks[i]));
window.stateNow = () => window.current.editor.stateNow();
`;

const runner = makeRunner();

describe("ink editor in chromium", () => {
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

  const card = (code, w = 400, h = 300) => {
    const marks = Array.from(runner.runCode(code, w, h)).map((m) => JSON.parse(JSON.stringify(m)));
    return page.evaluate(([c, m, w2, h2]) => window.card(c, m, w2, h2), [code, marks, w, h]);
  };
  const op = (o) => page.evaluate((x) => window.op(x), o);
  const evaluate = (f, arg) => page.evaluate(f, arg);

  it("recolours a filled circle and undoes it", async () => {
    await card("// Sun\ncircle(100, 100, 30, { fill: 'butter', tone: 'ink' })");
    const r = await op({ op: "recolor", id: "p1", color: "purple" });
    expect(r).toMatchObject({ ok: true, touched: ["p1"] });
    expect(await evaluate(() => window.markOf(0))).toMatchObject({ fill: "violet", tone: "#4A3AA8" });
    expect(await evaluate(() => document.querySelectorAll("[data-layer=main] path[fill='#6E5BD8']").length)).toBe(1);
    expect(await op({ op: "undo" })).toMatchObject({ ok: true });
    expect(await evaluate(() => window.markOf(0))).toMatchObject({ fill: "butter", tone: "ink" });
    expect(await op({ op: "undo" })).toMatchObject({ ok: false, error: "nothing to undo" });
  });

  it("limits a scale, keeps a move on the card and glides back on undo", async () => {
    await card("rect(50, 100, 300, 50)\ndot(390, 20)");
    const scaled = await op({ op: "scale", id: "m0", k: 2 });
    expect(scaled.note).toBe("scale limited to 1.30 so it stays on the card");
    await op({ op: "undo" });
    const moved = await op({ op: "move", id: "m1", dx: 1000 });
    expect(moved.ok).toBe(true);
    const b = await evaluate(() => window.box(1));
    expect(b[2]).toBeCloseTo(396, 0);
    expect((await op({ op: "scale", id: "m1", k: 10 })).ok).toBe(true);
    expect(await evaluate(() => window.markOf(1).__xf[0])).toBe(4);
  });

  it("adds a fenced fragment in the sandbox as a part of its own and tells unknown ids", async () => {
    await card("const r = 20\ncircle(100, 100, r)");
    const added = await op({ op: "add", code: "```js\ncircle(200, 100, r)\n```", desc: "second" });
    expect(added).toMatchObject({ ok: true, touched: ["x1"] });
    expect(await evaluate(() => window.markOf(2000))).toMatchObject({ do: "circle", r: 20 });
    expect(await evaluate(() => window.stateNow())).toContain("Added by edits:\n  x1 second");
    expect(await op({ op: "erase", id: "p9" })).toMatchObject({ ok: false, error: "unknown id p9" });
    expect(await op({ op: "add", code: "" })).toMatchObject({ ok: false, error: "the code drew nothing" });
    expect(await op({ op: "say" })).toMatchObject({ ok: true, host: true });
    expect(await op("x")).toMatchObject({ ok: false, error: "not an op" });
    expect(await op({ op: "fly", id: "p1" })).toMatchObject({ ok: false, error: 'unknown op "fly"' });
  });

  it("erases a part and un-erases it on undo; starting over an empty card adds no undo", async () => {
    await card("dot(10, 10)\ndot(20, 20)");
    await op({ op: "erase", id: "m0-m1" });
    expect(await evaluate(() => document.querySelectorAll("[data-layer=main] circle").length)).toBe(0);
    await op({ op: "undo" });
    expect(await evaluate(() => document.querySelectorAll("[data-layer=main] circle").length)).toBe(2);
    await card("");
    expect(await op({ op: "startOver" })).toMatchObject({ ok: true, touched: [] });
    expect(await op({ op: "undo" })).toMatchObject({ ok: false, error: "nothing to undo" });
  });

  it("lets a program erase its old card by place without touching the new one", async () => {
    await card("// Old\nrect(20, 20, 100, 60)\nerase('p1')\n// New\nrect(20, 20, 100, 60, { tone: 'coral' })");
    const marks = await evaluate(() => [window.markOf(0), window.markOf(1), window.markOf(2)]);
    expect(marks[0].__erased).toBe(true);
    expect(marks[1]).toMatchObject({ do: "edit", ok: true, touched: ["p1"] });
    expect(marks[2].__erased).toBeUndefined();
    expect(await evaluate(() => document.querySelectorAll("[data-layer=main] path").length)).toBeGreaterThan(0);
  });

  it("rings what it highlights in coral as a new part", async () => {
    await card("circle(100, 100, 20)\ntext(200, 200, 'Total')");
    const r = await op({ op: "highlight", id: "m0 m1" });
    expect(r).toMatchObject({ ok: true, target: "m0,m1" });
    const made = await evaluate(() => [window.markOf(2000), window.markOf(2001)]);
    expect(made.map((m) => m.do).sort()).toEqual(["ellipse", "highlight"]);
    expect(made.every((m) => m.tone === "coral")).toBe(true);
  });
});
