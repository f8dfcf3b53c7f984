import { describe, expect, it } from "vitest";
import { checkReply, overrunMessage, sandboxJob, sandboxUrl, TOO_MUCH_DATA, WorkerRunner, type Timers, type Transport } from "./sandbox-client";
import { handleMessage, RUN_TAIL, sealGlobals, SEALED_GLOBALS, type WorkerState } from "./worker-main";
import { makeRunner, type UpdateResult } from "./runner";
import { statementScanner } from "./statements";
import PIECES from "./pieces.js?raw";

// Timers run by hand on a pretend clock: `fire` moves it to the first timer due and runs that one.
class FakeTimers implements Timers {
  list: { fn: () => void; ms: number; at: number; id: number }[] = [];
  clock = 0;
  #id = 0;
  set(fn: () => void, ms: number) { const id = ++this.#id; this.list.push({ fn, ms, at: this.clock + ms, id }); return id; }
  clear(h: unknown) { this.list = this.list.filter((t) => t.id !== h); }
  now() { return this.clock; }
  fire() {
    this.list.sort((a, b) => a.at - b.at);
    const t = this.list.shift();
    if (t) this.clock = Math.max(this.clock, t.at);
    t?.fn();
    return t;
  }
}

// A worker in this process: messages are answered when flushed, as a worker thread would later.
class FakeTransport implements Transport {
  started = true;
  sent: Record<string, unknown>[] = [];
  killed: number[] = [];
  states = new Map<number, { state: WorkerState; on(m: unknown): void; inbox: Record<string, unknown>[] }>();
  tamper: ((reply: Record<string, unknown>) => unknown) | null = null;
  open(wid: number, on: (m: unknown) => void) {
    this.states.set(wid, { state: { runner: makeRunner(), session: null, global: {}, text: "", ends: [] }, on, inbox: [] });
    return true;
  }
  send(wid: number, msg: Record<string, unknown>) {
    this.sent.push(msg);
    this.states.get(wid)?.inbox.push(msg);
  }
  kill(wid: number) { this.killed.push(wid); this.states.delete(wid); }
  // Answers the messages waiting, at most `count` of them.
  flush(count = Infinity) {
    for (const w of Array.from(this.states.values())) {
      while (w.inbox.length && count-- > 0) {
        const reply = handleMessage(w.state, w.inbox.shift()!);
        w.on(this.tamper ? this.tamper(reply) : reply);
      }
    }
  }
}

const collect = () => {
  const results: [UpdateResult, boolean][] = [];
  return { results, on: (r: UpdateResult, d: boolean) => results.push([r, d]) };
};

describe("worker messages", () => {
  const state = (): WorkerState => ({ runner: makeRunner(), session: null, global: {}, text: "", ends: [] });

  it("answers a run before init with a sandbox error and keeps working", () => {
    const s = state();
    const r = handleMessage(s, { type: "run", id: 1, from: 0, text: "dot(1,1)", done: true });
    expect(r).toMatchObject({ type: "result", id: 1, marks: [], error: expect.stringMatching(/^sandbox: /) });
    expect(handleMessage(s, { type: "init", w: 400, h: 300 })).toEqual({ type: "ready" });
    expect((handleMessage(s, { type: "run", id: 2, from: 0, text: "dot(1,1)", done: true }).marks as unknown[]).length).toBe(1);
  });

  it("takes each run's text after the held program, checked by its length and its end", () => {
    const s = state();
    handleMessage(s, { type: "init", w: 400, h: 300 });
    const long = "dot(1,1)\n" + "// a note long enough to pass the repeated end\n";
    expect(handleMessage(s, { type: "run", id: 1, from: 0, text: long, done: false })).toMatchObject({ marks: [{ at: [1, 1] }], error: null });
    const tail = long.slice(-RUN_TAIL);
    expect(handleMessage(s, { type: "run", id: 2, from: long.length, tail, text: "dot(2,2)\n", done: false })).toMatchObject({ marks: [{ at: [2, 2] }], error: null });
    const held = s.text;
    expect(held).toBe(long + "dot(2,2)\n");
    for (const wrong of [{ from: long.length, tail }, { from: held.length, tail: "x" + tail.slice(1) }, { from: held.length + 1, tail: held.slice(-RUN_TAIL) }, { from: "9", tail }]) {
      const r = handleMessage(s, { type: "run", id: 3, ...wrong, text: "dot(3,3)\n", done: false });
      expect([wrong, r]).toEqual([wrong, expect.objectContaining({ marks: [], error: "sandbox: the text sent does not extend the program held" })]);
      expect(s.text).toBe(held);
    }
    expect(handleMessage(s, { type: "run", id: 4, from: held.length, tail: held.slice(-RUN_TAIL), text: "dot(3,3)\n", done: true })).toMatchObject({ marks: [{ at: [3, 3] }] });
  });

  it("splits each run at the statement ends the page sent, keeping those it holds", () => {
    const s = state();
    handleMessage(s, { type: "init", w: 400, h: 300 });
    const first = "const a = 1\nconst b = 2\n";
    // Both declarations reach the shared scope only when the run is split at the second one.
    expect(handleMessage(s, { type: "run", id: 1, from: 0, text: first, keep: 0, ends: [12, 24], done: false })).toMatchObject({ error: null, mode: "inc" });
    const tail = first.slice(-RUN_TAIL);
    expect(handleMessage(s, { type: "run", id: 2, from: 24, tail, text: "dot(a, b)\n", keep: 2, ends: [34], done: false })).toMatchObject({ marks: [{ at: [1, 2] }], error: null, mode: "inc" });
    expect(s.ends).toEqual([12, 24, 34]);
    const held = s.text;
    for (const keep of [4, -1, 1.5, "2"]) {
      const r = handleMessage(s, { type: "run", id: 3, from: held.length, tail: held.slice(-RUN_TAIL), text: "dot(3,3)\n", keep, ends: [], done: false });
      expect([keep, r]).toEqual([keep, expect.objectContaining({ marks: [], error: "sandbox: the statement ends sent do not extend those held" })]);
      expect([s.text, s.ends]).toEqual([held, [12, 24, 34]]);
    }
    // A program sent whole keeps none of the held ends, whatever it says.
    handleMessage(s, { type: "run", id: 4, from: 0, text: "dot(9,9)\n", keep: 3, ends: [9], done: false });
    expect(s.ends).toEqual([9]);
  });

  it("draws the same marks as the page runner with the same page values", () => {
    const code = PIECES + "\nwrite(100, 100, 'hi')\nlabel(10, 10, 'Save')\nring(50, 50, 40, 20, 'x')\n";
    const g = globalThis as Record<string, unknown>;
    const s: WorkerState = { runner: makeRunner(), session: null, global: g, text: "", ends: [] };
    handleMessage(s, { type: "init", w: 800, h: 600, page: { ink: "#26C281", unitPoints: 2, brightness: { cols: 1, rows: 1, values: [250] } } });
    const inWorker = handleMessage(s, { type: "run", id: 1, from: 0, text: code, done: true }).marks;
    try {
      const inPage = makeRunner().runCode(code, 800, 600);
      expect(inWorker).toEqual(Array.from(inPage).map((m) => ({ ...m })));
      expect((inWorker as { tone?: string }[]).some((m) => m.tone === "#15171C")).toBe(true);
    } finally {
      for (const k of ["__zanvelInk", "__canvasUnitPoints", "__inkFor"]) delete g[k];
    }
  });

  it("runs fragments and attributes statements", () => {
    const s = state();
    expect(handleMessage(s, { type: "exec", id: 3, base: "const a = 4", code: "dot(a, 1)", w: 400, h: 300 })).toMatchObject({ type: "exec", id: 3, marks: [{ at: [4, 1] }] });
    expect((handleMessage(s, { type: "attrib", id: 4, code: "dot(1,1)\ndot(2,2)", w: 400, h: 300 }).stmts as unknown[]).length).toBe(2);
  });

  it("seals the ways out", () => {
    const g: Record<string, unknown> = { fetch: () => 1, setTimeout: () => 1 };
    sealGlobals(g);
    for (const name of SEALED_GLOBALS) expect(g[name]).toBeUndefined();
    expect(() => { "use strict"; g.fetch = () => 2; }).toThrow();
    expect(() => Object.defineProperty(g, "fetch", { value: 1 })).toThrow();
  });

  it("seals own accessors and the prototype's ways out into own fixed, hidden undefineds", () => {
    const proto = {};
    Object.defineProperty(proto, "fetch", { get: () => () => 1, configurable: true, enumerable: true });
    const g = Object.create(proto) as Record<string, unknown>;
    Object.defineProperty(g, "navigator", { get: () => ({}), configurable: true, enumerable: true });
    g.postMessage = () => 1;
    sealGlobals(g);
    const fixed = { value: undefined, writable: false, enumerable: false, configurable: false };
    for (const name of SEALED_GLOBALS) expect([name, Object.getOwnPropertyDescriptor(g, name)]).toEqual([name, fixed]);
    expect(Object.keys(g)).toEqual([]);
  });
});

describe("long-lived worker", () => {
  it("sends init with 80 % of the limit and names the limit when it kills", () => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    const runner = WorkerRunner(t, 400, 300, { timeLimit: 3000, timers }, c.on)!;
    expect(t.sent[0]).toMatchObject({ type: "init", budgetMs: 2400 });
    runner.run("dot(1,1)\n", false);
    expect(timers.list[0].ms).toBe(3000);
    timers.fire();
    expect(c.results).toEqual([[{ marks: [], says: [], warnings: [], error: overrunMessage(3000), mode: "inc" }, true]]);
    expect(overrunMessage(1500)).toBe("the drawing program ran longer than 1500 ms and was stopped (kept what it drew before)");
    runner.run("dot(1,1)\ndot(2,2)\n", true);
    expect(t.sent.filter((m) => m.type === "run")).toHaveLength(1);
  });

  it("gives each run the whole limit from its own start, also when it follows another at once", () => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    let next: string | null = null;
    const runner = WorkerRunner(t, 400, 300, { timeLimit: 1000, timers }, (r, d) => {
      c.on(r, d);
      if (next !== null) runner.run(next, false);
      next = null;
    })!;
    t.flush();
    runner.run("dot(1,1)\n", false);
    timers.clock = 900;
    next = "dot(1,1)\ndot(2,2)\n";
    t.flush(1);
    // The second run, sent at 900 as the first one's result was taken, never answers.
    while (c.results.length < 2 && timers.list.length) timers.fire();
    expect(timers.clock).toBe(1900);
    expect(c.results).toEqual([[expect.objectContaining({ error: null }), false], [expect.objectContaining({ error: overrunMessage(1000) }), true]]);
    expect(timers.list).toHaveLength(0);
  });

  it("keeps what earlier chunks delivered and runs only the newest waiting prefix", () => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    const runner = WorkerRunner(t, 400, 300, { timers }, c.on)!;
    runner.run("dot(1,1)\n", false);
    runner.run("dot(1,1)\ndot(2,2)\n", false);
    runner.run("dot(1,1)\ndot(2,2)\ndot(3,3)\n", false);
    runner.run("dot(1,1)\ndot(2,2)\ndot(3,3)\ndot(4,4)\n", false);
    t.flush();
    t.flush();
    const runs = t.sent.filter((m) => m.type === "run").map((m) => [m.from, m.tail, m.text]);
    expect(runs).toEqual([[0, "", "dot(1,1)\n"], [9, "dot(1,1)\n", "dot(2,2)\ndot(3,3)\ndot(4,4)\n"]]);
    expect(c.results.flatMap(([r]) => r.marks)).toHaveLength(4);
    expect(timers.list).toHaveLength(0);
  });

  it("sends a program that does not extend the last one whole", () => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    const runner = WorkerRunner(t, 400, 300, { timers }, c.on)!;
    for (const code of ["dot(1,1)\ndot(2,2)\n", "dot(5,5)\n", "dot(6,6)\n", "dot(6,6)\ndot(7,7)\n"]) {
      runner.run(code, false);
      t.flush();
    }
    const runs = t.sent.filter((m) => m.type === "run").map((m) => [m.from, m.text]);
    expect(runs).toEqual([[0, "dot(1,1)\ndot(2,2)\n"], [0, "dot(5,5)\n"], [0, "dot(6,6)\n"], [9, "dot(7,7)\n"]]);
    expect(c.results.map(([r]) => [r.error, r.marks.map((m) => m.at)])).toEqual([
      [null, [[1, 1], [2, 2]]], [null, [[5, 5]]], [null, [[6, 6]]], [null, [[7, 7]]],
    ]);
  });

  it("sends the statement ends past those the worker holds, finding them when none are given", () => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    const runner = WorkerRunner(t, 400, 300, { timers }, c.on)!;
    const runs: [string, number[] | undefined][] = [
      ["dot(1,1)\n", [9]],
      ["dot(1,1)\ndot(2,2)\n", [9, 18, 40]],
      // Ends found near the end may change as the text grows.
      ["dot(1,1)\ndot(2,2)\ndot(3,3)\n", [9, 18, 27]],
      ["dot(1,1)\ndot(2,2)\ndot(3,3)\ndot(4,4)\nstep(2)", undefined],
      ["dot(5,5)\nstep(1)", undefined],
    ];
    for (const [code, ends] of runs) {
      runner.run(code, false, ends);
      t.flush();
    }
    const sent = t.sent.filter((m) => m.type === "run").map((m) => [m.from, m.keep, m.ends]);
    expect(sent).toEqual([[0, 0, [9]], [9, 1, [18, 40]], [18, 2, [27]], [27, 3, [36]], [0, 0, [9]]]);
    expect(c.results.map(([r]) => r.marks.map((m) => m.at))).toEqual([[[1, 1]], [[2, 2]], [[3, 3]], [[4, 4]], [[5, 5]]]);
  });

  it("draws what the page runner draws as the page's statement ends change", () => {
    const pieces = ["const a = 0\nif (a) {\n  dot(1, 1)\n}\nel", "se {\n  dot(2, 2)\n}\nconst x = 3\n", "dot(x, x)\nfor (const i of range(2)) dot(i, 9)\n"];
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    const runner = WorkerRunner(t, 400, 300, { timers }, c.on)!;
    const page = new (makeRunner().Session)(400, 300);
    const scan = statementScanner();
    const inPage: unknown[] = [];
    let code = "";
    pieces.forEach((piece, i) => {
      code += piece;
      const ends = scan(code), done = i === pieces.length - 1;
      const src = done ? code : code.slice(0, ends[ends.length - 1] ?? 0);
      inPage.push(...page.update(src, done, ends).marks);
      runner.run(src, done, ends);
      t.flush();
    });
    expect(c.results.flatMap(([r]) => r.marks)).toEqual(inPage);
    expect(inPage.map((m) => (m as { at: number[] }).at)).toEqual([[2, 2], [3, 3], [0, 9], [1, 9]]);
  });

  it.each<[string, (r: Record<string, unknown>) => unknown]>([
    ["an unknown type", (r) => ({ ...r, type: "evil" })],
    ["a wrong id", (r) => ({ ...r, id: 99 })],
    ["a mark without a kind", (r) => ({ ...r, marks: [{ at: [1, 1] }] })],
    ["too much data", (r) => ({ ...r, marks: [{ do: "text", text: "x".repeat(16 * 1024 * 1024) }] })],
  ])("ends the drawing on %s", (_n, tamper) => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    const runner = WorkerRunner(t, 400, 300, { timers }, c.on)!;
    t.flush();
    t.tamper = tamper;
    runner.run("dot(1,1)\n", false);
    t.flush();
    expect(c.results).toEqual([[expect.objectContaining({ marks: [], error: TOO_MUCH_DATA }), true]]);
    expect(t.killed).toHaveLength(1);
  });

  it("cleans what it passes on", () => {
    const reply = checkReply({ type: "result", id: 1, marks: [{ do: "dot", at: [1, 1] }], says: [], warnings: ["w"], error: null, mode: "inc", extra: 1 }, { types: ["result"], id: 1 });
    expect(reply).toEqual({ type: "result", id: 1, marks: [{ do: "dot", at: [1, 1] }], says: [], warnings: ["w"], error: null, mode: "inc" });
  });
});

describe("one-off jobs", () => {
  it("answers an exec and ends its worker", async () => {
    const t = new FakeTransport(), timers = new FakeTimers();
    const job = sandboxJob(t, { type: "exec", base: "", code: "dot(2,2)", w: 400, h: 300 }, 1500, timers);
    t.flush();
    t.flush();
    await expect(job).resolves.toMatchObject({ type: "exec", marks: [{ at: [2, 2] }] });
    expect(t.killed).toHaveLength(1);
  });

  it("tells a sandbox that never started from an overrun", () => {
    const t = new FakeTransport(), timers = new FakeTimers(), c = collect();
    t.started = false;
    WorkerRunner(t, 400, 300, { timers }, c.on)!.run("dot(1,1)\n", false);
    timers.fire();
    expect(c.results[0][0].error).toBe("the drawing sandbox could not start");
  });

  it("rejects an overrun and a missing sandbox", async () => {
    const t = new FakeTransport(), timers = new FakeTimers();
    const job = sandboxJob(t, { type: "attrib", code: "", w: 1, h: 1 }, 800, timers);
    timers.fire();
    await expect(job).rejects.toThrow("the edit's code ran longer than 800 ms and was stopped");
    await expect(sandboxJob(null, {})).rejects.toThrow("the drawing sandbox could not start");
  });
});

describe("sandbox address", () => {
  it("comes from the page's sandbox parameter outside the shell", () => {
    expect(sandboxUrl("?view=ink&sandbox=http%3A%2F%2Flocalhost%3A9%2Fsandbox.html")).toBe("http://localhost:9/sandbox.html");
    expect(sandboxUrl("")).toBe("zanvel-sandbox://localhost/sandbox.html");
  });
});
