// Drawing a whole card at once: marks as given, or a program run in the drawing sandbox
// statement by statement as the live driver runs it, then one batch on an editable surface.
import { specSize, type DrawSpec, type Mark, type SayLine } from "./marks";
import { surfaceFor, type Report } from "./surface";
import { Stream, type RunnerFactory } from "./stream";
import { Editor, type EditorJobs } from "./editor";
import { layoutMarks } from "./layout";

export interface RenderDeps { makeSandbox(timeLimit?: number): RunnerFactory; jobs: EditorJobs }

export interface RenderOptions {
  width?: number;
  layout?: boolean;
  codeStart?: number;
  timeLimit?: number;
  handle?: Record<string, unknown>;
}

// A whole-program replay drops what the live drawing dropped at each new turn.
export function dropUndrawn(marks: Mark[]): Mark[] {
  marks.forEach((m, t) => {
    const op = m.do === "edit" ? (m.op as Record<string, unknown>) : null;
    if (!op || op.op !== "turn" || typeof op.keep !== "number") return;
    for (let i = op.keep; i < t; i++) {
      const x = marks[i];
      if (!x || (x.do === "edit" && (x.op as Record<string, unknown>)?.op === "turn")) continue;
      x.__skip = true;
      x.__erased = true;
      x.__dropped = true;
    }
  });
  return marks;
}

interface Run { marks: Mark[]; says: SayLine[]; errors: string[]; warnings: string[] }

// The program's marks, run in the sandbox exactly as the live driver runs it.
function runInSandbox(code: string, spec: DrawSpec, deps: RenderDeps, timeLimit?: number): Promise<Run> {
  const { w, h } = specSize(spec);
  return new Promise((resolve) => {
    const says: SayLine[] = [];
    const stream = new Stream({
      w, h, layout: false, sandbox: "worker", makeSandbox: deps.makeSandbox(timeLimit),
      onSay: (lines) => says.push(...lines),
      onDone: (report) => resolve({ marks: stream.marks.slice(), says, errors: report.errors, warnings: report.warnings }),
    });
    stream.update(code, true);
  });
}

export function makeRender(deps: RenderDeps) {
  function paint(spec: DrawSpec & { surface?: string }, host: Element, opts: RenderOptions, run: Run, code: string): Report | Promise<Report> {
    const { w, h } = specSize(spec);
    const marks = dropUndrawn(run.marks);
    const surface = surfaceFor(spec, host, { width: opts.width });
    const drawing = { marks, code, says: run.says.map((s, k) => ({ ...s, k })), finished: true };
    const editor = new Editor(surface, drawing, { jobs: deps.jobs, codeStart: opts.codeStart });
    if (spec.layout !== false && opts.layout !== false) {
      const check = layoutMarks(marks, w, h, (m, i) => editor.planMark(m, i));
      surface.report.warnings.push(...check.warnings);
      surface.report.shapeOverlaps = check.overlaps;
      surface.report.nudged = check.moved;
      surface.report.covered = check.covered;
    }
    surface.report.errors.push(...run.errors);
    surface.report.warnings.push(...run.warnings);
    if (Array.isArray(spec.schedule)) {
      spec.schedule.forEach((entry, i) => {
        if (!marks[i] || !Array.isArray(entry)) return;
        marks[i]._t = entry[0];
        if (typeof entry[1] === "number") marks[i]._pace = entry[1];
      });
    }
    if (opts.handle) {
      opts.handle.state = (o?: { request?: string; pointed?: string }) => editor.state(o);
      opts.handle.parts = () => editor.parts();
      opts.handle.edit = (op: unknown) => editor.edit(op);
      opts.handle.visibleCount = () => editor.visibleCount();
      opts.handle.keepNotesOnly = () => editor.keepNotesOnly();
      opts.handle.dropPointing = () => editor.dropPointing();
    }
    const drawAll = () => {
      surface.draw(marks);
      return surface.finish();
    };
    // The program's own edit marks find its parts through the sandbox's attribution.
    return code ? editor.parts().then(drawAll, drawAll) : drawAll();
  }

  // The finish report; a program runs in the sandbox first, so its report comes as a promise.
  return function render(spec: DrawSpec & { surface?: string }, host: Element, opts: RenderOptions = {}): Report | Promise<Report> {
    if (typeof spec.code === "string" && spec.code !== "") {
      const code = spec.code;
      return runInSandbox(code, spec, deps, opts.timeLimit).then((run) => paint(spec, host, opts, run, code));
    }
    const marks = Array.isArray(spec.marks) ? spec.marks.map((m) => ({ ...m })) : [];
    return paint(spec, host, opts, { marks, says: [], errors: [], warnings: [] }, "");
  };
}
