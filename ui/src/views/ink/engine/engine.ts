// The engine's global object in the pages: ZanvelDraw.
import { VERSION, TONES, REAL_TONES, BRUSH, FONT, clean, tone, realTone, normColor, shade, specSize } from "./marks";
import { makeRunner } from "./runner";
import { statementEnds, statementScanner } from "./statements";
import * as geometry from "./geometry";
import { PEN, setPen, penDur, natural, naturalAlone, stepKey, editEstimate, eraseStagger } from "./timing";
import { Layout, layoutMarks } from "./layout";
import { Pacer } from "./pacer";
import { Stream, type RunnerFactory } from "./stream";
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
import { describe as describeParts, markBox, stateText } from "./sections";

const runner = makeRunner();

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
  eraseStagger, Layout, layoutMarks, Pacer, Stream, sandboxFactory, job as sandboxJob, lumFor,
  surfaceFor, Editor, describeParts as describe, markBox, stateText, dropUndrawn, recolorMark, restyleMark,
  EDIT_BASE, isCardMark, pointsAtScreen, onCardTest,
};
const jobs = {
  attribute: (code: string, w: number, h: number) => job({ type: "attrib", code, w, h }).then((r) => r.stmts as never),
  exec: (base: string, code: string, w: number, h: number, budgetMs: number) => job({ type: "exec", base, code, w, h, budgetMs }) as never,
};
export const live = makeLive({ makeSandbox: (timeLimit, page) => sandboxFactory(timeLimit, page), jobs });
export const render = makeRender({ makeSandbox: (timeLimit) => sandboxFactory(timeLimit), jobs });
export const runCode = runner.runCode;
export const attribute = runner.attribute;
