import { describe, expect, it } from "vitest";
import { createInkHost, inkColour, INK_SCRIPTS, type HostDeps } from "./inkHost";
import { INK_MOTION_STYLE } from "./engine/motion-style";

// A document that knows only what the host uses: elements by id, scripts, the head.
function fakePage(o: { failScript?: string; pieces?: { ok: boolean; text: string } | "throw" } = {}) {
  const byId = new Map<string, unknown>();
  const scripts: { src: string }[] = [];
  const head = {
    appendChild(el: Record<string, unknown>) {
      if (el.tag === "script") {
        scripts.push(el as { src: string });
        queueMicrotask(() => ((el.src === o.failScript ? el.onerror : el.onload) as () => void)());
      } else if (typeof el.id === "string") byId.set(el.id, el);
    },
  };
  const doc = {
    head,
    getElementById: (id: string) => byId.get(id) ?? null,
    createElement: (tag: string) => ({ tag, getAttribute(this: { src: string }) { return this.src; } }),
    querySelectorAll: () => scripts.map((s) => ({ getAttribute: () => s.src })),
  };
  const emitted: [string, unknown][] = [];
  const listened: string[] = [];
  const handlers = new Map<string, (p: unknown) => void>();
  const globals: Record<string, unknown> = {};
  const calls: unknown[][] = [];
  const drawing = { innerHTML: "old" };
  const deps: HostDeps = {
    doc: doc as unknown as Document,
    win: { innerWidth: 2560, addEventListener: () => undefined, removeEventListener: () => undefined },
    globals,
    emit: (e, p) => emitted.push([e, p]),
    listen: async (e, h) => { listened.push(e); handlers.set(e, h); },
    fetchText: async () => {
      if (o.pieces === "throw") throw new Error("offline");
      const p = o.pieces ?? { ok: true, text: "// pieces" };
      return { ok: p.ok, text: async () => p.text };
    },
    drawing: () => drawing as unknown as Element,
  };
  const engine = {
    setPen: (pen: unknown) => calls.push(["setPen", pen]),
    live: (spec: unknown, _el: unknown, opts: Record<string, unknown>) => {
      calls.push(["live", spec, opts]);
      return { update: (...a: unknown[]) => calls.push(["update", ...a]), lineStart: () => 0, lineEnd: () => 0, finishNow: () => calls.push(["finishNow"]), stop: () => calls.push(["stop"]) };
    },
  };
  globals.inkDraw = engine;
  globals.inkSetColour = (c: string) => calls.push(["inkSetColour", c]);
  return { deps, emitted, listened, handlers, globals, calls, scripts, drawing, byId };
}

describe("ink overlay host", () => {
  it("boots once per document, listens in order and says it is ready", async () => {
    const page = fakePage();
    await createInkHost(page.deps).boot();
    expect(page.scripts.map((s) => s.src)).toEqual(INK_SCRIPTS);
    expect(page.listened).toEqual(["ink-begin", "ink-feed", "ink-line-start", "ink-line-end", "ink-finish", "ink-clear"]);
    expect(page.emitted).toEqual([["ink-ready", {}]]);
    // The page's own stylesheet holds the keyframes the test and bench pages load as motion.css.
    expect((page.byId.get("zanvel-ink-style") as { textContent: string }).textContent).toContain(INK_MOTION_STYLE);
    await createInkHost(page.deps).boot();
    expect(page.scripts).toHaveLength(INK_SCRIPTS.length);
  });

  it.each<[Parameters<typeof fakePage>[0], string]>([
    [{ failScript: "/ink/solid.js" }, "Ink boot failed: failed to load /ink/solid.js"],
    [{ pieces: "throw" }, "Ink boot failed: offline"],
  ])("logs a boot failure and sends no ink-ready: %j", async (o, line) => {
    const page = fakePage(o);
    await createInkHost(page.deps).boot();
    expect(page.emitted).toEqual([["ink-log", { text: line }]]);
  });

  it("keeps the pieces empty when their answer is an error", async () => {
    const page = fakePage({ pieces: { ok: false, text: "nope" } });
    const host = createInkHost(page.deps);
    await host.boot();
    expect(host.pieces).toBe("");
  });

  it("reads the screen's brightness from the grid", async () => {
    const page = fakePage();
    await createInkHost(page.deps).boot();
    const values = Array.from({ length: 16 * 9 }, (_, i) => ((i % 16) < 2 && Math.floor(i / 16) < 2 ? 255 : 0));
    page.handlers.get("ink-begin")!({ w: 1280, h: 800, ink: "#38b6ff", spoken: true, brightness: { cols: 16, rows: 9, values } });
    const lum = page.globals.__lumFor as (x: number, y: number, w: number, h: number) => number;
    expect(lum(0, 0, 80, 89)).toBe(1);
    expect(lum(0, 0, 160, 89)).toBeCloseTo(2 / 3, 6);
    const inkFor = page.globals.__inkFor as (x: number, y: number, w: number, h: number) => string;
    expect(inkFor(0, 0, 80, 89)).toBe("#15171C");
  });

  it.each([[0.55 * 255, "#FFFFFF", 0.56], [0.56 * 255, "#15171C", 0.56]])("a box of brightness %d reads as %s", async (v, ink) => {
    const page = fakePage();
    await createInkHost(page.deps).boot();
    page.handlers.get("ink-begin")!({ w: 100, h: 100, ink: "#FFFFFF", brightness: { cols: 1, rows: 1, values: [v] } });
    expect((page.globals.__inkFor as (...a: number[]) => string)(0, 0, 10, 10)).toBe(ink);
  });

  it.each<[number, boolean]>([[0.45 * 255, false], [0.46 * 255, true]])("a screen of brightness %d has a halo: %s", async (v, halo) => {
    const page = fakePage();
    await createInkHost(page.deps).boot();
    page.handlers.get("ink-begin")!({ w: 100, h: 100, ink: "#38b6ff", brightness: { cols: 1, rows: 1, values: [v] } });
    const pen = page.calls.find((c) => c[0] === "setPen")![1] as { halo: unknown };
    expect(pen.halo).toEqual(halo ? { "#38B6FF": [["#080E1E", 0.16, 7], ["#080E1E", 0.45, 3]] } : null);
  });

  it("starts the live drawing with an upper-case ink and relays the core's events", async () => {
    const page = fakePage();
    await createInkHost(page.deps).boot();
    page.handlers.get("ink-feed")!({ code: "dot(1, 1)" });
    expect(page.calls).toEqual([]);
    page.handlers.get("ink-begin")!({ w: 1280, h: 800, ink: "#38b6ff", spoken: false, brightness: null });
    expect(page.calls.find((c) => c[0] === "inkSetColour")).toEqual(["inkSetColour", "#38B6FF"]);
    expect(page.globals.zanvelInkColour).toBe("#38B6FF");
    expect(page.globals.__canvasUnitPoints).toBe(2);
    const [, spec, opts] = page.calls.find((c) => c[0] === "live")!;
    expect(spec).toEqual({ w: 1280, h: 800, surface: "none" });
    expect(opts).toMatchObject({ width: 2560, pace: "speech", speech: "estimate", codeStart: "// pieces".length + 1 });
    page.handlers.get("ink-feed")!({ code: "dot(1, 1)", done: true });
    expect(page.calls.at(-1)).toEqual(["update", "// pieces\ndot(1, 1)", true]);
    (opts as { onSay(l: unknown[]): void }).onSay(["one", { text: "two" }, 3]);
    (opts as { onDone(r: unknown): void }).onDone({ errors: ["bad", 4] });
    await new Promise((settled) => setTimeout(settled, 0));
    expect(page.emitted.slice(1)).toEqual([["ink-lines", { lines: ["one", "two", ""] }], ["ink-done", { errors: ["bad", "4"] }]]);
    page.handlers.get("ink-clear")!(null);
    expect(page.calls.at(-1)).toEqual(["stop"]);
    expect(page.drawing.innerHTML).toBe("");
    page.handlers.get("ink-finish")!(null);
    expect(page.calls.at(-1)).toEqual(["stop"]);
  });

  it("reports a finished drawing once its animations have ended and two frames were drawn, and drops a cleared one's", async () => {
    const page = fakePage();
    let end = () => undefined as void;
    const stroke = { effect: { getTiming: () => ({ iterations: 1 }) }, finished: new Promise<void>((ended) => { end = ended; }) };
    const waiting = { effect: { getTiming: () => ({ iterations: Infinity }) }, finished: new Promise<void>(() => undefined) };
    (page.deps.doc as unknown as { getAnimations(): unknown[] }).getAnimations = () => [stroke, waiting];
    const frames: (() => void)[] = [];
    page.deps.win.requestAnimationFrame = (f) => frames.push(f);
    const settle = () => new Promise((settled) => setTimeout(settled, 0));
    await createInkHost(page.deps).boot();
    const done = () => page.emitted.filter(([event]) => event === "ink-done");
    const begin = () => {
      page.handlers.get("ink-begin")!({ w: 100, h: 100, ink: "#38b6ff" });
      return page.calls.filter((c) => c[0] === "live").at(-1)![2] as { onDone(r: unknown): void };
    };

    begin().onDone({ errors: [] });
    await settle();
    expect(done()).toEqual([]);
    end();
    await settle();
    expect(done()).toEqual([]);
    frames.shift()!();
    await settle();
    expect(done()).toEqual([]);
    frames.shift()!();
    await settle();
    expect(done()).toEqual([["ink-done", { errors: [] }]]);

    let endAgain = () => undefined as void;
    stroke.finished = new Promise<void>((ended) => { endAgain = ended; });
    begin().onDone({ errors: ["late"] });
    page.handlers.get("ink-clear")!(null);
    endAgain();
    await settle();
    while (frames.length > 0) {
      frames.shift()!();
      await settle();
    }
    expect(done()).toEqual([["ink-done", { errors: [] }]]);
  });

  it.each([["#38b6ff", "#38B6FF"], ["coral", "coral"], [" #abc ", "#abc"], [5, ""]])("ink %j is written %j", (v, out) => {
    expect(inkColour(v)).toBe(out);
  });
});
