import { describe, expect, it } from "vitest";
import { inkFiles } from "../../../../ink-bundle";
import { INK_MOTION_STYLE } from "./motion-style";
import { makeRunner } from "./runner";

type Msg = Record<string, unknown>;

// The built sandbox worker run in this process on a stand-in worker global, each message
// answered at once; every body given to the Function constructor meanwhile is kept in `compiled`.
function withBuiltWorker(source: string, body: (send: (m: Msg) => Msg, compiled: string[]) => void) {
  const compiled: string[] = [];
  const real = globalThis.Function;
  globalThis.Function = new Proxy(real, {
    construct(target, args) {
      compiled.push(String(args.at(-1)));
      return Reflect.construct(target, args);
    },
  });
  try {
    const replies: Msg[] = [];
    let listener: (e: { data: unknown }) => void = () => {};
    const self = { postMessage: (m: Msg) => replies.push(m), addEventListener: (_: string, f: typeof listener) => { listener = f; } };
    new real("self", source)(self);
    body((m) => (listener({ data: m }), replies[replies.length - 1]), compiled);
  } finally {
    globalThis.Function = real;
  }
}

// What the built sandbox document sends a worker it opens, first of all.
function sentFirst(frameSource: string): Msg {
  const sent: Msg[] = [];
  let heard: (e: { source: unknown; data: unknown }) => void = () => {};
  const parent = { postMessage() {} };
  const window = { parent, addEventListener: (_: string, f: typeof heard) => { heard = f; } };
  class Worker { postMessage(m: Msg) { sent.push(m); } }
  new Function("window", "Worker", frameSource)(window, Worker);
  heard({ source: parent, data: { type: "open", wid: 1 } });
  return sent[0];
}

describe("the ink files", () => {
  it("ships every script, the sandbox document, the handwriting font and the page's keyframes", async () => {
    const files = new Map(await inkFiles());
    expect([...files.keys()].sort()).toEqual([
      "engine.js", "hand.woff2", "motion.css", "names.js", "pieces.js", "sandbox-worker.js", "sandbox.html", "sandbox.js", "solid-parts.js", "solid.js", "stage.js",
    ]);
    const font = files.get("hand.woff2") as Uint8Array;
    expect(String.fromCharCode(...font.slice(0, 4))).toBe("wOF2");
    expect(font.length).toBeGreaterThan(5000);
    expect(files.get("motion.css")).toBe(INK_MOTION_STYLE);
  });

  it("has the sandbox document give each worker the chart and 3D code as text compiled on the first call, drawing as the page runner does", async () => {
    const files = new Map(await inkFiles());
    const code = "const g = graph(20, 20, 200, 100, { x: [0, 4], y: [0, 4] })\ng.plot([[1, 1], [3, 2]])\nfigure(300, 50, 200, 200)\ndot(...clearOfFigures(350, 100, 40, 40))\n";
    const calls = sentFirst(files.get("sandbox.js") as string);
    withBuiltWorker(files.get("sandbox-worker.js") as string, (send, compiled) => {
      const lateCode = () => compiled.filter((text) => text.includes("lateCalls"));
      expect(calls.type).toBe("calls");
      // The text is kept without an answer, and only the first one given.
      expect(send(calls)).toBeUndefined();
      send({ type: "calls", text: "throw new Error('replaced')" });
      expect(send({ type: "init", w: 800, h: 600 })).toEqual({ type: "ready" });
      expect(send({ type: "run", id: 1, from: 0, text: "dot(1, 1)\n", done: true })).toMatchObject({ marks: [{ at: [1, 1] }], error: null });
      expect(lateCode()).toEqual([]);
      send({ type: "init", w: 800, h: 600 });
      const drawn = send({ type: "run", id: 2, from: 0, text: code, done: true });
      send({ type: "run", id: 3, from: 0, text: code + "figure(10, 300, 100, 100)\n", done: true });
      expect(lateCode().length).toBe(1);
      expect(drawn.error).toBeNull();
      expect(drawn.marks).toEqual(Array.from(makeRunner().runCode(code, 800, 600)).map((m) => ({ ...m })));
    });
  });

  it("makes the page globals the overlay uses from the engine and the kernel", async () => {
    const files = new Map(await inkFiles());
    const page: Record<string, unknown> = {};
    // A classic script's top-level var is a global of the page; here it is copied onto `page`.
    const run = (name: string, global?: string) =>
      new Function("globalThis", "window", "self", (files.get(name) as string) + (global ? `;globalThis.${global} = ${global};` : ""))(page, page, page);
    run("engine.js", "ZanvelDraw");
    run("solid.js", "ZanvelThreeLib");
    run("solid-parts.js");
    run("names.js");
    expect((page.inkDraw as { version: string }).version).toBe("1.6");
    expect(page.inkDraw).toBe(page.ZanvelDraw);
    const draw = page.ZanvelDraw as Record<string, unknown>;
    expect(draw.workerSource).toBe(files.get("sandbox-worker.js"));
    for (const name of ["render", "live", "runLive", "runnablePrefix", "Session", "onCardTest", "pointsAtScreen", "isCardMark", "Stream", "Pacer"]) {
      expect(typeof draw[name], name).toBe("function");
    }
    const built = (page.inkBuild as (k: string, r: string) => { positions: Float32Array })("box", "{}");
    expect(built.positions.length).toBe(24 * 3);
    (page.inkSetColour as (c: string) => void)("#38B6FF");
    expect(page.__zanvelInk).toBe("#38B6FF");
  });
});
