// The sandbox worker: runs drawing programs with no page, no network and no timers.
import { makeRunner, type Runner, type Session } from "./runner";
import { TONE_NAMES } from "./marks";
import { runLive, runnablePrefix } from "./whole-runs";
import { inkForBrightness, lumFor, type BrightnessGrid } from "./brightness";
import { keepFirst } from "./statements";
import { holdLateCalls } from "./late-calls-text";

// What the pieces read from the page, carried by "init".
export interface PageValues {
  ink?: unknown;
  unitPoints?: unknown;
  brightness?: BrightnessGrid | null;
}

export interface WorkerState {
  runner: Runner;
  session: Session | null;
  global: Record<string, unknown>;
  // The program text the runs so far came to: each run sends only what follows it.
  text: string;
  // The page's statement ends of that text: each run sends those that changed.
  ends: number[];
}

// How much of the held text a run repeats, to check that it extends what is held.
export const RUN_TAIL = 32;

// The program a run comes to: its text after the first `from` characters of the held one, whose
// last characters it repeats; from 0 it is a program of its own.
function runText(held: string, msg: Msg): string {
  const from = msg.from ?? 0, text = String(msg.text ?? "");
  if (from === 0) return text;
  if (from !== held.length || msg.tail !== held.slice(Math.max(0, held.length - RUN_TAIL))) {
    throw new Error("the text sent does not extend the program held");
  }
  return held + text;
}

// How many of the held statement ends a run keeps before its own; none when it sent no ends.
function keptEnds(held: number[], msg: Msg): number {
  if (!Array.isArray(msg.ends)) return 0;
  const keep = msg.from === 0 ? 0 : msg.keep;
  if (typeof keep !== "number" || !Number.isInteger(keep) || keep < 0 || keep > held.length) {
    throw new Error("the statement ends sent do not extend those held");
  }
  return keep;
}

// The held ends become the kept ones and those sent; a run without ends leaves the scan to the session.
function takeEnds(held: number[], keep: number, msg: Msg): number[] | undefined {
  keepFirst(held, keep);
  if (!Array.isArray(msg.ends)) return undefined;
  for (const e of msg.ends) if (Number.isInteger(e)) held.push(e);
  return held;
}

type Msg = Record<string, unknown>;

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

function setPageValues(global: Record<string, unknown>, page: PageValues | undefined, w: number, h: number) {
  global.__zanvelInk = page?.ink;
  global.__canvasUnitPoints = page?.unitPoints;
  const grid = page?.brightness ?? null;
  global.__inkFor = grid
    ? (x: number, y: number, bw: number, bh: number) => inkForBrightness(lumFor(grid, w, h, x, y, bw, bh))
    : undefined;
}

export function handleMessage(state: WorkerState, msg: Msg): Msg {
  const id = msg.id;
  try {
    switch (msg.type) {
      case "init": {
        const w = num(msg.w, 400), h = num(msg.h, 300);
        setPageValues(state.global, msg.page as PageValues | undefined, w, h);
        state.session = new state.runner.Session(w, h, { budgetMs: num(msg.budgetMs, 0) || undefined });
        state.text = "";
        state.ends = [];
        return { type: "ready" };
      }
      case "run": {
        if (!state.session) throw new Error("run before init");
        const code = runText(state.text, msg);
        const keep = keptEnds(state.ends, msg);
        state.text = code;
        const r = state.session.update(code, msg.done === true, takeEnds(state.ends, keep, msg));
        return { type: "result", id, marks: r.marks, says: r.says, warnings: r.warnings, error: r.error, mode: r.mode };
      }
      case "exec": {
        const r = state.runner.exec(String(msg.base ?? ""), String(msg.code ?? ""), num(msg.w, 400), num(msg.h, 300), num(msg.budgetMs, 0) || undefined);
        return { type: "exec", id, marks: r.marks, says: r.says, warnings: r.warnings, error: r.error, mode: "inc" };
      }
      case "whole": {
        const r = state.runner.runCode(String(msg.code ?? ""), num(msg.w, 400), num(msg.h, 300), { budgetMs: num(msg.budgetMs, 0) || undefined });
        return { type: "exec", id, marks: Array.from(r), says: r.says, warnings: r.warnings, error: r.error, mode: "full" };
      }
      case "live": {
        const r = runLive(state.runner, String(msg.code ?? ""), num(msg.w, 400), num(msg.h, 300));
        return { type: "exec", id, marks: Array.from(r), says: r.says, warnings: r.warnings, error: r.error, mode: "inc" };
      }
      case "prefix": {
        const r = runnablePrefix(state.runner, String(msg.code ?? ""), num(msg.w, 400), num(msg.h, 300));
        return { type: "prefix", id, code: r.code, marks: r.marks };
      }
      case "attrib":
        return { type: "attrib", id, stmts: state.runner.attribute(String(msg.code ?? ""), num(msg.w, 400), num(msg.h, 300)) };
      default:
        throw new Error(`unknown message ${String(msg.type)}`);
    }
  } catch (e) {
    const message = e && typeof e === "object" && "message" in e ? String((e as Error).message) : String(e);
    return { type: "result", id, marks: [], says: [], warnings: [], error: "sandbox: " + message };
  }
}

export const SEALED_GLOBALS = [
  "fetch", "XMLHttpRequest", "WebSocket", "EventSource", "WebTransport", "importScripts", "indexedDB", "caches",
  "BroadcastChannel", "Worker", "SharedWorker", "postMessage", "close", "setTimeout", "setInterval", "navigator",
  "location", "Request", "Response", "Notification", "FileReader", "FileReaderSync",
];

// Each name becomes an own, fixed undefined: defined over an own property that can change, or
// shadowing one of the prototype's, as a delete first would leave it but without its cost.
export function sealGlobals(global: Record<string, unknown>) {
  for (const name of SEALED_GLOBALS) {
    try {
      Object.defineProperty(global, name, { value: undefined, writable: false, enumerable: false, configurable: false });
    } catch { /* already sealed */ }
  }
}

// Worker entry: keeps its own posting function, then takes every way out away from programs.
export function startWorker(global: Record<string, unknown> & { postMessage(m: unknown): void; addEventListener(t: string, f: (e: MessageEvent) => void): void }) {
  const post = global.postMessage.bind(global);
  const state: WorkerState = { runner: makeRunner(TONE_NAMES), session: null, global, text: "", ends: [] };
  global.addEventListener("message", (e: MessageEvent) => {
    const msg = (e.data && typeof e.data === "object" ? e.data : {}) as Msg;
    if (msg.type === "calls") holdLateCalls(String(msg.text ?? ""));
    else post(handleMessage(state, msg));
  });
  sealGlobals(global);
}
