// The engine's side of the drawing sandbox: a hidden frame of the sandbox document, whose
// workers run drawing programs; the time limit is kept here.
import { clean, type Mark, type SayLine } from "./marks";
import { keepFirst, statementScanner } from "./statements";
import type { UpdateResult } from "./runner";
import type { StreamRunner } from "./stream";
import { RUN_TAIL, type PageValues } from "./worker-main";

export const DEFAULT_LIMIT_MS = 1500;
export const KILL_CONFIRM_MS = 200;
export const MAX_RESULT_CHARS = 16 * 1024 * 1024;
export const TOO_MUCH_DATA = "the drawing program made too much data and was stopped (kept what it drew before)";
export const NO_SANDBOX = "the drawing sandbox could not start";
export const DEFAULT_SANDBOX_URL = "zanvel-sandbox://localhost/sandbox.html";

type Msg = Record<string, unknown>;

// How the engine reaches worker processes: the frame in a page, a double in tests.
export interface Transport {
  // Whether the sandbox answered since it was made; a limit passed before that means it never started.
  readonly started: boolean;
  open(wid: number, onMessage: (m: unknown) => void, onError: (message: string) => void): boolean;
  send(wid: number, msg: Msg): void;
  kill(wid: number): void;
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(h: unknown): void;
  // Milliseconds of the page's clock; by default performance.now().
  now?(): number;
}

const realTimers: Timers = { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };
const pageNow = (timers: Timers) => (timers.now ? timers.now() : performance.now());

// The sandbox document's address: the page's `sandbox` query value outside the shell.
export function sandboxUrl(search: string | undefined): string {
  const given = search ? new URLSearchParams(search).get("sandbox") : null;
  return given || DEFAULT_SANDBOX_URL;
}

let widCounter = 0;

export class SandboxFrame implements Transport {
  #doc: Document;
  #url: string;
  #timers: Timers;
  #frame: HTMLIFrameElement | null = null;
  #ready = false;
  #queue: [number, Msg][] = [];
  #listeners = new Map<number, { onMessage(m: unknown): void; onError(message: string): void }>();
  #confirm = new Map<number, unknown>();

  get started() { return this.#ready; }

  constructor(doc: Document, url: string, timers: Timers = realTimers) {
    this.#doc = doc;
    this.#url = url;
    this.#timers = timers;
    doc.defaultView?.addEventListener("message", this.#receive);
  }

  #ensure(): HTMLIFrameElement | null {
    if (this.#frame) return this.#frame;
    const f = this.#doc.createElement("iframe");
    f.src = this.#url;
    f.setAttribute("aria-hidden", "true");
    f.tabIndex = -1;
    f.style.cssText = "position:absolute;width:0;height:0;border:0;visibility:hidden";
    (this.#doc.body ?? this.#doc.documentElement).appendChild(f);
    this.#frame = f;
    this.#ready = false;
    return f;
  }

  #post(wid: number, msg: Msg) {
    const f = this.#frame;
    if (!f) return;
    if (!this.#ready) {
      this.#queue.push([wid, msg]);
      return;
    }
    f.contentWindow?.postMessage({ ...msg, wid }, "*");
  }

  #receive = (e: MessageEvent) => {
    const f = this.#frame;
    if (!f || e.source !== f.contentWindow) return;
    const m = (e.data ?? {}) as Msg;
    if (m.type === "hello") {
      this.#ready = true;
      const q = this.#queue;
      this.#queue = [];
      for (const [wid, msg] of q) f.contentWindow?.postMessage({ ...msg, wid }, "*");
      return;
    }
    const wid = m.wid as number;
    if (m.type === "killed") {
      const t = this.#confirm.get(wid);
      if (t !== undefined) this.#timers.clear(t);
      this.#confirm.delete(wid);
      return;
    }
    const l = this.#listeners.get(wid);
    if (!l) return;
    if (m.type === "from") l.onMessage(m.msg);
    else if (m.type === "error") l.onError(String(m.message ?? "unknown"));
  };

  open(wid: number, onMessage: (m: unknown) => void, onError: (message: string) => void): boolean {
    if (!this.#ensure()) return false;
    this.#listeners.set(wid, { onMessage, onError });
    this.#post(wid, { type: "open" });
    return true;
  }

  send(wid: number, msg: Msg) {
    this.#post(wid, { type: "to", msg });
  }

  // Ends a worker; a frame that does not confirm in time is removed with all its workers.
  kill(wid: number) {
    this.#listeners.delete(wid);
    if (!this.#frame) return;
    const frame = this.#frame;
    this.#post(wid, { type: "kill" });
    this.#awaitKill(wid, frame);
  }

  // The frame has KILL_CONFIRM_MS of the page's own time to confirm: a timer that comes late
  // because the page was busy (a long draw) waits once more, as the answer may be queued behind it.
  #awaitKill(wid: number, frame: HTMLIFrameElement) {
    const armed = pageNow(this.#timers);
    this.#confirm.set(wid, this.#timers.set(() => {
      if (pageNow(this.#timers) - armed > 2 * KILL_CONFIRM_MS) {
        this.#awaitKill(wid, frame);
        return;
      }
      this.#confirm.delete(wid);
      if (this.#frame === frame) this.#drop();
    }, KILL_CONFIRM_MS));
  }

  #drop() {
    this.#frame?.remove();
    this.#frame = null;
    this.#ready = false;
    this.#queue = [];
    for (const l of this.#listeners.values()) l.onError("the drawing sandbox stopped");
    this.#listeners.clear();
  }
}

// A result from the worker, checked where it arrives: known type and id, clean marks, bounded size.
export function checkReply(data: unknown, expect: { types: string[]; id?: number }): Msg | null {
  if (!data || typeof data !== "object" || Array.isArray(data)) return null;
  const m = data as Msg;
  if (typeof m.type !== "string" || !expect.types.includes(m.type)) return null;
  if (m.type === "ready") return m;
  if (expect.id !== undefined && m.id !== expect.id) return null;
  let size: number;
  try {
    size = JSON.stringify(m).length;
  } catch {
    return null;
  }
  if (size > MAX_RESULT_CHARS) return null;
  if (m.type === "attrib") return Array.isArray(m.stmts) ? { type: m.type, id: m.id, stmts: m.stmts } : null;
  if (m.type === "prefix") {
    return typeof m.code === "string" && Number.isInteger(m.marks) ? { type: m.type, id: m.id, code: m.code, marks: m.marks } : null;
  }
  const list = (v: unknown) => (Array.isArray(v) ? v : null);
  const marks = list(m.marks), says = list(m.says), warnings = list(m.warnings);
  if (!marks || !says || !warnings) return null;
  if (!marks.every((x) => x && typeof x === "object" && !Array.isArray(x) && typeof (x as Mark).do === "string")) return null;
  if (!says.every((s) => s && typeof s === "object" && typeof (s as SayLine).text === "string" && typeof (s as SayLine).at === "number")) return null;
  return {
    type: m.type, id: m.id,
    marks: marks.map((x) => clean(x as Mark)),
    says: says.map((s) => clean(s as SayLine)),
    warnings: warnings.map(String),
    error: m.error == null ? null : String(m.error),
    mode: m.mode === "full" ? "full" : "inc",
  };
}

// A run waiting to be sent: the program so far and its statement ends.
interface Job { code: string; done: boolean; ends: number[] }

// How many leading entries two lists share.
function sharedLength(a: number[], b: number[]): number {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n++;
  return n;
}

// The statement ends of each program given, scanned on while each extends the last one.
function endsFinder(): (code: string) => number[] {
  let scan = statementScanner();
  let last = "";
  return (code) => {
    if (code.slice(0, last.length) !== last) scan = statementScanner();
    last = code;
    return scan(code);
  };
}

export interface WorkerRunnerOptions { timeLimit?: number; page?: PageValues; timers?: Timers }

export function overrunMessage(limit: number) {
  return `the drawing program ran longer than ${limit} ms and was stopped (kept what it drew before)`;
}

export function WorkerRunner(
  transport: Transport | null, W: number, H: number, o: WorkerRunnerOptions,
  onResult: (r: UpdateResult, done: boolean) => void,
): StreamRunner | null {
  if (!transport) return null;
  const limit = o.timeLimit && o.timeLimit > 0 ? o.timeLimit : DEFAULT_LIMIT_MS;
  const timers = o.timers ?? realTimers;
  const wid = ++widCounter;
  let dead = false;
  let timer: unknown = null;
  // Page time by which the run in flight must answer: one timer watches runs that follow each other.
  let deadline = 0;
  let inflight: { id: number; done: boolean } | null = null;
  let pending: Job | null = null;
  let counter = 0;
  let mode: string | null = null;
  // The program text and statement ends the worker holds once the runs sent so far arrive.
  let held = "";
  const heldEnds: number[] = [];
  // Statement ends for callers that bring none, found here as the page runner would.
  const ends = endsFinder();

  const clearTimer = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
  };
  const kill = (message: string) => {
    if (dead) return;
    dead = true;
    clearTimer();
    transport.kill(wid);
    onResult({ marks: [], says: [], warnings: [], error: message, mode: (mode as "inc" | "full") ?? "inc" }, true);
  };
  // The limit's timer, set for the first run of a busy spell: a later run is given what it has left.
  const watch = () => {
    timer = null;
    if (dead || !inflight) return;
    const left = deadline - pageNow(timers);
    if (left > 0) timer = timers.set(watch, left);
    else kill(transport.started ? overrunMessage(limit) : NO_SANDBOX);
  };
  const send = ({ code, done, ends: found }: Job) => {
    inflight = { id: ++counter, done };
    // Only what follows the held text goes, with the end of the held text to check it against,
    // and of the statement ends only those past the ones the worker holds already.
    const from = code.length >= held.length && code.slice(0, held.length) === held ? held.length : 0;
    const tail = held.slice(Math.max(0, from - RUN_TAIL), from);
    const keep = from === 0 ? 0 : sharedLength(heldEnds, found);
    transport.send(wid, { type: "run", id: inflight.id, from, tail, text: code.slice(from), keep, ends: found.slice(keep), done });
    held = code;
    keepFirst(heldEnds, keep);
    for (let i = keep; i < found.length; i++) heldEnds.push(found[i]);
    deadline = pageNow(timers) + limit;
    if (timer === null) timer = timers.set(watch, limit);
  };
  const onMessage = (data: unknown) => {
    if (dead) return;
    const m = checkReply(data, { types: ["ready", "result"], id: inflight?.id });
    if (!m) return kill(TOO_MUCH_DATA);
    if (m.type === "ready" || !inflight) return;
    const done = inflight.done;
    inflight = null;
    mode = m.mode as string;
    onResult(m as unknown as UpdateResult, done);
    if (pending && !dead) {
      const p = pending;
      pending = null;
      send(p);
    }
    if (!inflight) clearTimer();
  };
  if (!transport.open(wid, onMessage, (message) => kill("sandbox error: " + (message || "unknown")))) return null;
  transport.send(wid, { type: "init", w: W, h: H, budgetMs: Math.round(0.8 * limit), page: o.page ?? {} });

  return {
    run(code: string, done: boolean, given?: number[]) {
      if (dead) return;
      // The ends found or given may be the scanner's own list, which its next call changes:
      // a run that waits keeps a copy.
      const found = given ?? ends(code);
      if (inflight) pending = { code, done, ends: found.slice() };
      else send({ code, done, ends: found });
    },
    stop() {
      if (dead) return;
      dead = true;
      clearTimer();
      transport.kill(wid);
    },
    sandboxed: true,
    get mode() { return mode; },
  };
}

export function sandboxJob(transport: Transport | null, msg: Msg, limit = DEFAULT_LIMIT_MS, timers: Timers = realTimers): Promise<Msg> {
  return new Promise((resolve, reject) => {
    if (!transport) return reject(new Error(NO_SANDBOX));
    const wid = ++widCounter;
    const id = 1;
    let over = false;
    const finish = () => {
      over = true;
      timers.clear(timer);
      transport.kill(wid);
    };
    const timer = timers.set(() => {
      if (over) return;
      finish();
      reject(new Error(transport.started ? `the edit's code ran longer than ${limit} ms and was stopped` : NO_SANDBOX));
    }, limit);
    const budgetMs = Math.round(0.8 * limit);
    const onMessage = (data: unknown) => {
      if (over) return;
      const m = checkReply(data, { types: ["ready", "exec", "attrib", "prefix", "result"], id });
      if (!m) {
        finish();
        return reject(new Error(TOO_MUCH_DATA));
      }
      if (m.type === "ready") return transport.send(wid, { budgetMs, ...msg, id });
      finish();
      resolve(m);
    };
    const onError = (message: string) => {
      if (over) return;
      finish();
      reject(new Error("sandbox error: " + (message || "unknown")));
    };
    if (!transport.open(wid, onMessage, onError)) {
      finish();
      return reject(new Error(NO_SANDBOX));
    }
    transport.send(wid, { type: "init", w: msg.w, h: msg.h, budgetMs });
  });
}
