// The engine's global object in the pages: ZanvelDraw.
import { VERSION, TONES, REAL_TONES, BRUSH, FONT, clean, tone, realTone, normColor, shade, specSize } from "./marks";
import { statementEnds, statementScanner } from "./statements";
import * as geometry from "./geometry";
import { PEN, setPen, penDur, natural, naturalAlone, stepKey, editEstimate, eraseStagger } from "./timing";
import { Layout, layoutMarks } from "./layout";
import { Pacer } from "./pacer";
import { Stream as PagedStream, type RunnerFactory, type StreamOptions } from "./stream";
import { SandboxFrame, WorkerRunner, sandboxJob, sandboxUrl, type Transport } from "./sandbox-client";
import type { PageValues } from "./worker-main";
import { lumFor } from "./brightness";
import { surfaceFor } from "./surface";
import { Editor } from "./editor";
import { makeLive } from "./live";
import { dropUndrawn, makeRender } from "./render";
import { recolorMark, restyleMark } from "./edit-rules";
import { EDIT_BASE, isCardMark, pointsAtScreen } from "./marks";
import { onCardTest } from "./card-groups";
import { SandboxSession } from "./sandbox-session";
import type { WorkerRunnerOptions } from "./sandbox-client";
import type { Mark, SayLine } from "./marks";
import { describe as describeParts, markBox, stateText } from "./sections";


let frame: SandboxFrame | null = null;

// The page's one hidden sandbox frame, made on first use; none without a document.
function sandbox(): Transport | null {
  if (frame) return frame;
  if (typeof document === "undefined" || typeof window === "undefined") return null;
  frame = new SandboxFrame(document, sandboxUrl(window.location.search));
  return frame;
}

function sandboxFactory(timeLimit?: number, page?: PageValues): RunnerFactory {
  return (w, h, deliver) => WorkerRunner(sandbox(), w, h, { timeLimit, page }, deliver);
}

function job(msg: Record<string, unknown>, limit?: number) {
  return sandboxJob(sandbox(), msg, limit);
}

export {
  VERSION as version, TONES, REAL_TONES, BRUSH, FONT, clean, tone, realTone, normColor, shade, specSize,
  statementEnds, statementScanner, geometry, PEN, setPen, penDur, natural, naturalAlone, stepKey, editEstimate,
  eraseStagger, Layout, layoutMarks, Pacer, sandboxFactory, job as sandboxJob, lumFor,
  surfaceFor, Editor, describeParts as describe, markBox, stateText, dropUndrawn, recolorMark, restyleMark,
  EDIT_BASE, isCardMark, pointsAtScreen, onCardTest,
};
// The stream of the pages: its programs always run in the drawing sandbox.
export class Stream extends PagedStream {
  constructor(options: StreamOptions = {}) {
    super({ ...options, sandbox: "worker", makeSandbox: options.makeSandbox ?? sandboxFactory(options.timeLimit) });
  }
}

const jobs = {
  attribute: (code: string, w: number, h: number) => job({ type: "attrib", code, w, h }).then((r) => r.stmts as never),
  exec: (base: string, code: string, w: number, h: number, budgetMs: number) => job({ type: "exec", base, code, w, h, budgetMs }) as never,
};
export const live = makeLive({ makeSandbox: (timeLimit, page) => sandboxFactory(timeLimit, page), jobs });
export const render = makeRender({ makeSandbox: (timeLimit) => sandboxFactory(timeLimit), jobs });
type LiveRun = Mark[] & { error: string | null; says: SayLine[]; warnings: string[] };

// A whole program run once in the sandbox.
export async function runCode(code: string, W: number, H: number): Promise<LiveRun> {
  const r = await job({ type: "whole", code, w: W, h: H });
  return Object.assign(r.marks as Mark[], { error: (r.error as string | null) ?? null, says: r.says as SayLine[], warnings: r.warnings as string[] });
}
export const attribute = jobs.attribute;
export const exec = jobs.exec;

declare const __ZANVEL_WORKER_SOURCE__: string | undefined;
// The sandbox worker's own script, as the build put it beside the engine.
export const workerSource: string = typeof __ZANVEL_WORKER_SOURCE__ === "string" ? __ZANVEL_WORKER_SOURCE__ : "";

// A runner session in the drawing sandbox.
export class Session extends SandboxSession {
  constructor(w: number, h: number, o: WorkerRunnerOptions = {}) {
    super(sandbox(), w, h, o);
  }
}

// A program run in the sandbox statement by statement, as the live drawing runs it.
export async function runLive(code: string, W: number, H: number): Promise<LiveRun> {
  const r = await job({ type: "live", code, w: W, h: H });
  return Object.assign(r.marks as Mark[], { error: (r.error as string | null) ?? null, says: r.says as SayLine[], warnings: r.warnings as string[] });
}

// The longest run of complete statements that runs cleanly in the sandbox, and its mark count.
export async function runnablePrefix(code: string, W: number, H: number): Promise<{ code: string; marks: number }> {
  const r = await job({ type: "prefix", code, w: W, h: H });
  return { code: r.code as string, marks: r.marks as number };
}
