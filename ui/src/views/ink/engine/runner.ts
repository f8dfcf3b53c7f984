// Runs drawing programs against the drawing scope: whole, streamed statement by statement,
// attributed to statements, or as an edit's fragment after a finished program.
import { clean, LIMIT, TONE_NAMES, type Mark, type Point, type SayLine } from "./marks";
import { allEnds, mayRewrite, statementEnds, statementScanner, transform } from "./statements";
import { shortenAddresses } from "./addresses";
import { inkBoxes } from "./inkboxes";
import { loadLateCalls } from "./late-calls-loader";

export const RANDOM_SEED = 20260925;
const MAX_WARNINGS = 40;
const OVERRAN = "the program ran too long";

export interface Live3d { ticks: Record<string, unknown>; anim: Record<string, unknown>; readouts: Record<string, unknown> }

export interface Sink {
  marks: Mark[];
  says: SayLine[];
  warnings: string[];
  deadline: number;
  ticks: Record<string, unknown>;
  anim: Record<string, unknown>;
  readouts: Record<string, unknown>;
}

export type RunResult = Mark[] & { error: string | null; says: SayLine[]; warnings: string[]; live3d: Live3d };

export interface UpdateResult { marks: Mark[]; says: SayLine[]; warnings: string[]; error: string | null; mode: "inc" | "full" }

export interface StatementSpan { s: number; e: number; n0: number; n1: number }

export interface RunOptions { budgetMs?: number; knownEnds?: number[] }
export interface SessionOptions { budgetMs?: number; incremental?: boolean }

export interface ExecResult { marks: Mark[]; says: SayLine[]; warnings: string[]; error: string | null }

export interface Session {
  update(full: string, done?: boolean, knownEnds?: number[]): UpdateResult;
  readonly mode: "inc" | "full";
  readonly fellBack: string | null;
  readonly code: string;
  readonly live3d: Live3d;
}

export interface Runner {
  statementEnds: typeof statementEnds;
  statementScanner: typeof statementScanner;
  runCode(code: string, w: number, h: number, options?: RunOptions): RunResult;
  Session: new (w: number, h: number, options?: SessionOptions) => Session;
  clean: typeof clean;
  attribute(code: string, w: number, h: number): StatementSpan[];
  exec(base: string, fragment: string, w: number, h: number, budgetMs?: number): ExecResult;
}

export type ScopeExtension = (scope: Record<string, unknown>, ctx: ScopeContext) => void;

export interface ScopeContext {
  sink: Sink;
  w: number;
  h: number;
  mark(m: Mark, o?: unknown): Mark;
  warn(text: string): void;
  // The name `__name3d` gave the next figure part, once.
  takePartName(): string | null;
}

function newSink(budgetMs?: number): Sink {
  return {
    marks: [], says: [], warnings: [],
    deadline: budgetMs && budgetMs > 0 ? Date.now() + budgetMs : 0,
    ticks: {}, anim: {}, readouts: {},
  };
}

const MATH_NAMES = [
  "sin", "cos", "tan", "abs", "min", "max", "sqrt", "round", "floor", "ceil", "trunc", "sign", "pow",
  "exp", "log", "log2", "log10", "hypot", "atan2", "atan", "asin", "acos", "sinh", "cosh", "tanh", "cbrt",
] as const;

type EditId = string | string[];

function editId(id: unknown): EditId {
  if (typeof id === "number") return "p" + id;
  if (Array.isArray(id)) return id.map((v) => (typeof v === "number" ? "p" + v : String(v)));
  if (id == null) return "";
  return String(id);
}

const num0 = (v: unknown) => Number(v) || 0;

type Call = (...args: unknown[]) => unknown;

export const LATE_CALL_NAMES = ["graph", "timeline", "scene3d", "figure", "clearOfFigures"];

const finiteOr0 = (v: unknown) => (Number.isFinite(v) ? (v as number) : 0);

// The chart and 3D calls stand in the scope from the start and make their families for it on
// the first call of any: most programs make none, and the sandbox worker compiles them only then.
function lateCalls(ctx: ScopeContext, scope: Record<string, unknown>): Record<string, Call> {
  let made: Record<string, Call> | null = null;
  const make = () => {
    if (made) return made;
    const { makeCharts, makeScene3d } = loadLateCalls();
    made = { ...makeCharts(ctx), ...makeScene3d(ctx, scope) } as Record<string, Call>;
    return made;
  };
  const calls: Record<string, Call> = {};
  for (const name of LATE_CALL_NAMES) calls[name] = (...args) => make()[name](...args);
  // Before the first call no figure stands, so every spot is clear of figures.
  calls.clearOfFigures = (...args) => (made ? made.clearOfFigures(...args) : [finiteOr0(args[0]), finiteOr0(args[1])]);
  return calls;
}

// One scope with its state: what a program sees when it runs.
function buildScope(sinkRef: { sink: Sink }, w: number, h: number, toneNames: string[], extensions: ScopeExtension[]) {
  let step = 1;
  let cue: string | null = null;
  let turn = 0;
  let seed = RANDOM_SEED;
  // The name the next figure part takes, written in front of its declaration by the rewrite.
  let partName: string | null = null;
  let partNameAt = 0;

  const warn = (text: string) => {
    const s = sinkRef.sink;
    if (s.warnings.length < MAX_WARNINGS && !s.warnings.includes(text)) s.warnings.push(text);
  };

  const mark = (m: Mark, o?: unknown): Mark => {
    const s = sinkRef.sink;
    if (s.marks.length >= LIMIT) throw new Error(`too many marks (the limit is ${LIMIT})`);
    if (s.deadline && Date.now() > s.deadline) throw new Error(OVERRAN);
    if (o && typeof o === "object") Object.assign(m, o);
    if (m.step === undefined) m.step = step;
    if (turn && m.turn === undefined) m.turn = turn;
    if (cue !== null && m.do !== "edit" && m.say === undefined) {
      m.say = cue;
      cue = null;
    }
    s.marks.push(m);
    return m;
  };

  const edit = (op: Record<string, unknown>): Mark => {
    if (op.op !== "startOver" && op.op !== "turn" && op.id === "") warn(`${op.op}() needs a part id like "p3"`);
    return mark({ do: "edit", op });
  };

  const random = () => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return seed / 4294967296;
  };

  const math: Record<string, unknown> = {};
  for (const name of Object.getOwnPropertyNames(Math)) math[name] = (Math as unknown as Record<string, unknown>)[name];
  math.random = random;

  const pt = (p: unknown): Point => (Array.isArray(p) ? [Number(p[0]), Number(p[1])] : [NaN, NaN]);

  const scope: Record<string, unknown> = {
    W: w, H: h, PI: Math.PI, Math: math, random,
    range: (n: number) => Array.from({ length: Math.max(0, Math.floor(Number(n)) || 0) }, (_, i) => i),
    lerp: (a: number, b: number, t: number) => a + (b - a) * t,
    polar: (cx: number, cy: number, r: number, a: number): Point => [cx + r * Math.cos(a), cy + r * Math.sin(a)],
    add: (a: unknown, b: unknown): Point => { const p = pt(a), q = pt(b); return [p[0] + q[0], p[1] + q[1]]; },
    sub: (a: unknown, b: unknown): Point => { const p = pt(a), q = pt(b); return [p[0] - q[0], p[1] - q[1]]; },
    mul: (a: unknown, k: number): Point => { const p = pt(a); return [p[0] * k, p[1] * k]; },
    mid: (a: unknown, b: unknown): Point => { const p = pt(a), q = pt(b); return [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2]; },
    along: (a: unknown, b: unknown, t: number): Point => {
      const p = pt(a), q = pt(b);
      return [p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t];
    },
    dist: (a: unknown, b: unknown) => { const p = pt(a), q = pt(b); return Math.hypot(q[0] - p[0], q[1] - p[1]); },
    angle: (a: unknown, b: unknown) => { const p = pt(a), q = pt(b); return Math.atan2(q[1] - p[1], q[0] - p[0]); },
    perp: (a: unknown, b: unknown): Point => {
      const p = pt(a), q = pt(b);
      const d = Math.hypot(q[0] - p[0], q[1] - p[1]) || 1;
      return [-(q[1] - p[1]) / d, (q[0] - p[0]) / d];
    },
    rotate: (p: unknown, c: unknown, a: number): Point => {
      const q = pt(p), o = pt(c);
      const dx = q[0] - o[0], dy = q[1] - o[1];
      return [o[0] + dx * Math.cos(a) - dy * Math.sin(a), o[1] + dx * Math.sin(a) + dy * Math.cos(a)];
    },
    step: (n: number) => { step = n; },
    say: (text: unknown) => {
      const line: SayLine = { text: String(text), at: sinkRef.sink.marks.length, step };
      if (turn) line.turn = turn;
      sinkRef.sink.says.push(line);
      cue = String(text);
    },
    seen: () => undefined,
    noted: () => undefined,
    line: (pts: unknown, o?: unknown) => mark({ do: "line", pts }, o),
    curve: (pts: unknown, o?: unknown) => mark({ do: "line", pts, smooth: true }, o),
    circle: (x: number, y: number, r: number, o?: unknown) => mark({ do: "circle", at: [x, y], r }, o),
    ellipse: (x: number, y: number, rx: number, ry: number, o?: unknown) => mark({ do: "ellipse", at: [x, y], rx, ry }, o),
    rect: (x: number, y: number, rw: number, rh: number, o?: unknown) => mark({ do: "rect", at: [x, y], w: rw, h: rh }, o),
    poly: (pts: unknown, o?: unknown) => mark({ do: "poly", pts }, o),
    path: (d: unknown, o?: unknown) => mark({ do: "path", d }, o),
    text: (x: number, y: number, t: unknown, o?: unknown) => {
      const short = shortenAddresses(String(t));
      const m: Mark = { do: "text", at: [x, y], text: short.text };
      if (short.link !== undefined) m.link = short.link;
      return mark(m, o);
    },
    arrow: (pts: unknown, o?: unknown) => mark({ do: "arrow", pts }, o),
    highlight: (x: unknown, y?: unknown, hw?: number, hh?: number, o?: unknown) => {
      if (typeof x === "number") return mark({ do: "highlight", at: [x, y as number], w: hw, h: hh }, o);
      return edit({ op: "highlight", id: editId(x), color: y });
    },
    dot: (x: number, y: number, r?: number, o?: unknown) => mark({ do: "dot", at: [x, y], r: r ?? 3 }, o),
    image: (x: number, y: number, iw: number, ih: number, o?: unknown) => mark({ do: "image", at: [x, y], w: iw, h: ih }, o),
    molecule: (smiles: unknown, x: number, y: number, mw: number, mh: number, o?: unknown) =>
      mark({ do: "molecule", smiles, at: [x, y], w: mw, h: mh }, o),
    erase: (id: unknown) => edit({ op: "erase", id: editId(id) }),
    recolor: (id: unknown, c: unknown) =>
      edit(c && typeof c === "object" ? { op: "recolor", id: editId(id), ...(c as object) } : { op: "recolor", id: editId(id), color: c }),
    restyle: (id: unknown, o: unknown) => edit({ op: "restyle", id: editId(id), ...(o && typeof o === "object" ? o : {}) }),
    move: (id: unknown, dx: unknown, dy: unknown) => edit({ op: "move", id: editId(id), dx: num0(dx), dy: num0(dy) }),
    moveTo: (id: unknown, x: unknown, y: unknown) => edit({ op: "moveTo", id: editId(id), x: Number(x), y: Number(y) }),
    scale: (id: unknown, k: unknown) => edit({ op: "scale", id: editId(id), k: Number(k) }),
    startOver: () => edit({ op: "startOver" }),
    __window: (x: number, y: number, ww: number, wh: number, o?: unknown) => mark({ do: "window", at: [x, y], w: ww, h: wh }, o),
    __card3d: null,
    __name3d: (name: unknown) => {
      partName = typeof name === "string" ? name : null;
      partNameAt = sinkRef.sink.marks.length;
    },
    __inkBoxes: () => inkBoxes(sinkRef.sink.marks),
    __turn: (n: unknown, keep: unknown) => {
      turn = typeof n === "number" ? n : turn + 1;
      step = 1;
      cue = null;
      return mark({ do: "edit", op: { op: "turn", turn, keep: typeof keep === "number" ? keep : null } });
    },
  };
  for (const name of MATH_NAMES) scope[name] = Math[name];
  const ctx: ScopeContext = { sink: sinkRef.sink, w, h, mark, warn, takePartName: () => {
    const n = partName !== null && partNameAt === sinkRef.sink.marks.length ? partName : null;
    partName = null;
    return n;
  } };
  Object.defineProperty(ctx, "sink", { get: () => sinkRef.sink });
  Object.assign(scope, lateCalls(ctx, scope));
  for (const extend of extensions) extend(scope, ctx);
  for (const name of toneNames) if (!(name in scope)) scope[name] = name;
  return scope;
}

// The engine's own constructors, kept before any program can replace the globals.
const FunctionCtor = Function, ErrorCtor = Error;
let wrapperLines: number | null = null;

// Lines that the compiled wrapper adds in front of the program, as this engine counts them;
// found on the first error that needs them, as most runs never do.
function wrapperLineOffset(): number {
  if (wrapperLines !== null) return wrapperLines;
  wrapperLines = 0;
  try {
    new FunctionCtor("__s", "with(__s){\nthrow new Error('probe')\n}")({ Error: ErrorCtor });
  } catch (e) {
    const line = stackLine(e);
    if (line !== null) wrapperLines = line - 1;
  }
  return wrapperLines;
}

// The line of the program's own frame in an error's stack, or null.
function stackLine(e: unknown): number | null {
  const stack = e && typeof e === "object" && typeof (e as Error).stack === "string" ? (e as Error).stack! : "";
  const v8 = /<anonymous>:(\d+):\d+\)?/.exec(stack);
  if (v8) return Number(v8[1]);
  const jsc = /(?:^|\n)(?:anonymous|eval code|global code)?@:(\d+):\d+/.exec(stack);
  if (jsc) return Number(jsc[1]);
  return null;
}

function messageOf(e: unknown): string {
  return e && typeof e === "object" && "message" in e ? String((e as Error).message) : String(e);
}

function lineCount(text: string): number {
  const t = text.replace(/\s+$/, "");
  let n = 1;
  for (let i = 0; i < t.length; i++) if (t.charCodeAt(i) === 10) n++;
  return n;
}

// Where a chunk's statements start, relative to the chunk from `from` to `to` of the program:
// its own start and the program's statement ends inside it. The ends ascend, so only those past
// `from` are read, from the last one back.
function chunkStarts(ends: number[], from: number, to: number): number[] {
  let first = ends.length;
  while (first > 0 && ends[first - 1] > from) first--;
  const starts = [0];
  for (let i = first; i < ends.length && ends[i] < to; i++) starts.push(ends[i] - from);
  return starts;
}

export function makeRunner(toneNames: string[] = TONE_NAMES, extensions: ScopeExtension[] = []): Runner {
  const compile = (code: string, starts: number[], scope: Record<string, unknown>) =>
    new Function("__s", "with(__s){\n" + transform(code, starts, (n) => n in scope) + "\n}") as (s: unknown) => void;

  const finish = (sink: Sink, error: string | null): RunResult => {
    const out = sink.marks as RunResult;
    out.error = error;
    out.says = sink.says;
    out.warnings = sink.warnings;
    Object.defineProperty(out, "live3d", { value: { ticks: sink.ticks, anim: sink.anim, readouts: sink.readouts }, enumerable: false });
    return out;
  };

  const kept = (sink: Sink) => ` (kept the ${sink.marks.length} marks before it)`;

  function runCode(code: string, w: number, h: number, options: RunOptions = {}): RunResult {
    const sinkRef = { sink: newSink(options.budgetMs) };
    const scope = buildScope(sinkRef, w, h, toneNames, extensions);
    const ends = options.knownEnds ? options.knownEnds.filter((e) => e < code.length) : statementEnds(code);
    let fn: (s: unknown) => void;
    let syntaxNote: string | null = null;
    try {
      fn = compile(code, [0, ...ends], scope);
    } catch (e) {
      const message = messageOf(e);
      const candidates = statementEnds(code + "\n").filter((e2) => e2 < code.length).reverse();
      let found: ((s: unknown) => void) | null = null;
      for (const end of candidates) {
        const prefix = code.slice(0, end);
        try {
          found = compile(prefix, [0, ...statementEnds(prefix)], scope);
          syntaxNote = `syntax error after line ${lineCount(prefix)}: ${message}`;
          break;
        } catch {
          continue;
        }
      }
      if (!found) return finish(sinkRef.sink, `syntax error: ${message}` + kept(sinkRef.sink));
      fn = found;
    }
    try {
      fn(scope);
    } catch (e) {
      const line = stackLine(e);
      const offset = wrapperLineOffset();
      const where = line !== null && line - offset >= 1 ? ` at line ${line - offset}` : "";
      return finish(sinkRef.sink, `code stopped${where}: ${messageOf(e)}` + kept(sinkRef.sink));
    }
    return finish(sinkRef.sink, syntaxNote ? syntaxNote + kept(sinkRef.sink) : null);
  }

  class DrawSession implements Session {
    #w: number;
    #h: number;
    #budget?: number;
    #incremental: boolean;
    #sinkRef = { sink: newSink() };
    #scope: Record<string, unknown> | null = null;
    #gen: Generator<unknown, void, string> | null = null;
    #mode: "inc" | "full";
    #fellBack: string | null = null;
    #code = "";
    #given = { marks: 0, says: 0, warnings: 0 };
    // The statement ends of the growing text, scanned on from where the last text stopped.
    #ends = statementScanner();
    // Set when a chunk ran past the budget: running it all again would only overrun twice.
    #overran: string | null = null;

    constructor(w: number, h: number, options: SessionOptions = {}) {
      this.#w = w;
      this.#h = h;
      this.#budget = options.budgetMs;
      this.#incremental = options.incremental !== false;
      this.#mode = this.#incremental ? "inc" : "full";
    }

    get mode() { return this.#mode; }
    get fellBack() { return this.#fellBack; }
    get code() { return this.#code; }
    get live3d(): Live3d {
      const sink = this.#sinkRef.sink;
      return { ticks: sink.ticks, anim: sink.anim, readouts: sink.readouts };
    }

    #restart() {
      this.#ends = statementScanner();
      this.#sinkRef = { sink: newSink() };
      this.#scope = null;
      this.#gen = null;
      this.#mode = this.#incremental ? "inc" : "full";
      this.#fellBack = null;
      this.#code = "";
      this.#given = { marks: 0, says: 0, warnings: 0 };
      this.#overran = null;
    }

    #generator(): Generator<unknown, void, string> {
      if (!this.#gen) {
        this.#scope = buildScope(this.#sinkRef, this.#w, this.#h, toneNames, extensions);
        const make = new Function(
          "return function*(__s){with(__s){var __e=null;for(;;){var __c=yield __e;__e=null;try{eval(__c)}catch(x){__e=x}}}}",
        )() as (s: unknown) => Generator<unknown, void, string>;
        this.#gen = make(this.#scope);
        this.#gen.next();
      }
      return this.#gen;
    }

    // Runs the new text in the shared scope; "retry" leaves it to be tried again when longer.
    #runChunk(full: string, chunk: string, done: boolean, knownEnds?: number[]): "ok" | "retry" | "failed" | "overran" {
      const gen = this.#generator();
      const code = mayRewrite(chunk)
        ? transform(chunk, chunkStarts(knownEnds ?? this.#ends(full), this.#code.length, full.length), (n) => n in this.#scope!)
        : chunk;
      const sink = this.#sinkRef.sink;
      sink.deadline = this.#budget && this.#budget > 0 ? Date.now() + this.#budget : 0;
      const before = sink.marks.length + sink.says.length;
      const err = gen.next(code).value;
      if (err === null || err === undefined) return "ok";
      const untouched = sink.marks.length + sink.says.length === before;
      if (err instanceof SyntaxError && !done && untouched) return "retry";
      if (messageOf(err) === OVERRAN) {
        this.#overran = `code stopped: ${OVERRAN}` + kept(sink);
        return "overran";
      }
      this.#mode = "full";
      this.#fellBack = messageOf(err);
      return "failed";
    }

    update(full: string, done = false, knownEnds?: number[]): UpdateResult {
      // A slice compared whole is far faster than startsWith over a long program.
      if (full.slice(0, this.#code.length) !== this.#code) this.#restart();
      const chunk = full.slice(this.#code.length);
      let error: string | null = null;
      if (this.#overran) {
        this.#code = full;
        return this.#handOut(done ? this.#overran : null);
      }
      if (this.#mode === "inc" && chunk.trim() !== "") {
        if (this.#runChunk(full, chunk, done, knownEnds) === "retry") {
          return { marks: [], says: [], warnings: [], error: null, mode: this.#mode };
        }
      }
      this.#code = full;
      if (this.#overran) return this.#handOut(done ? this.#overran : null);
      if (this.#mode === "full") {
        const result = runCode(full, this.#w, this.#h, { budgetMs: this.#budget });
        const sink = newSink();
        sink.marks = Array.from(result);
        sink.says = result.says;
        sink.warnings = result.warnings;
        sink.ticks = result.live3d.ticks;
        sink.anim = result.live3d.anim;
        sink.readouts = result.live3d.readouts;
        this.#sinkRef.sink = sink;
        error = result.error;
      }
      return this.#handOut(done ? error : null);
    }

    // What the sink gained since the last update, marks cleaned, in one pass each.
    #handOut(error: string | null): UpdateResult {
      const sink = this.#sinkRef.sink;
      const given = this.#given;
      const marks: Mark[] = [];
      for (let i = given.marks; i < sink.marks.length; i++) marks.push(clean(sink.marks[i]));
      const out: UpdateResult = {
        marks,
        says: sink.says.slice(given.says),
        warnings: sink.warnings.slice(given.warnings),
        error,
        mode: this.#mode,
      };
      given.marks = Math.max(given.marks, sink.marks.length);
      given.says = Math.max(given.says, sink.says.length);
      given.warnings = Math.max(given.warnings, sink.warnings.length);
      return out;
    }
  }

  function attribute(code: string, w: number, h: number): StatementSpan[] {
    const session = new DrawSession(w, h);
    const ends = allEnds(code);
    const spans: StatementSpan[] = [];
    let count = 0;
    let prev = 0;
    for (const end of ends) {
      if (end >= code.length) break;
      const r = session.update(code.slice(0, end), false, ends);
      spans.push({ s: prev, e: end, n0: count, n1: count + r.marks.length });
      count += r.marks.length;
      prev = end;
    }
    const r = session.update(code, true, ends);
    if (code.slice(prev).trim() !== "" || r.marks.length) {
      spans.push({ s: prev, e: code.length, n0: count, n1: count + r.marks.length });
    }
    return spans;
  }

  function exec(base: string, fragment: string, w: number, h: number, budgetMs?: number): ExecResult {
    const session = new DrawSession(w, h, { budgetMs });
    session.update(base, true);
    const r = session.update(base + "\n;\n" + fragment + "\n", true);
    return { marks: r.marks, says: r.says, warnings: r.warnings, error: r.error };
  }

  return {
    statementEnds, statementScanner, runCode, Session: DrawSession, clean, attribute, exec,
  };
}
