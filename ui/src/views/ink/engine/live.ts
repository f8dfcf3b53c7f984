// The live driver: a program drawn as it streams in, statement by statement in the drawing
// sandbox, paced to speech, on a card surface that stays editable.
import { specSize, type DrawSpec, type Mark, type SayLine } from "./marks";
import { surfaceFor, type Report as CardReport } from "./surface";
import { Stream, type DrawInfo, type Log, type RunnerFactory, type StreamOptions } from "./stream";
import { Editor, type EditorJobs } from "./editor";
import type { BrightnessGrid } from "./brightness";

export interface LiveOptions extends Omit<StreamOptions, "onDraw" | "onSay" | "onDone" | "makeSandbox" | "sandbox" | "w" | "h"> {
  width?: number;
  codeStart?: number;
  brightness?: BrightnessGrid | null;
  onSay?(lines: SayLine[]): void;
  onDraw?(marks: Mark[], d: DrawInfo): void;
  onDone?(report: CardReport, timeline: Log): void;
}

export interface LiveDeps {
  makeSandbox(timeLimit: number | undefined, page: { ink?: unknown; unitPoints?: unknown; brightness?: BrightnessGrid | null }): RunnerFactory;
  jobs: EditorJobs;
}

export function makeLive(deps: LiveDeps) {
  return function live(spec: DrawSpec & { surface?: string }, host: Element, opts: LiveOptions = {}) {
    const { w, h } = specSize(spec);
    const page = globalThis as unknown as Record<string, unknown>;
    const surface = surfaceFor(spec, host, { width: opts.width });
    let editor: Editor | null = null;
    const says: SayLine[] = [];
    const stream: Stream = new Stream({
      ...opts, w, h, sandbox: "worker",
      makeSandbox: deps.makeSandbox(opts.timeLimit, { ink: page.__zanvelInk, unitPoints: page.__canvasUnitPoints, brightness: opts.brightness ?? null }),
      onDraw: (marks, d) => {
        const first = d.index !== undefined && marks.length === 1 ? d.index : surface.report.marks;
        marks.forEach((m, k) => {
          try {
            editor?.scrollBeforeDraw(m, first + k);
          } catch {
            // A mark that cannot be placed for the scrolled page is drawn where it was meant.
          }
        });
        surface.draw(marks, true, { paced: d.paced, pace: d.pace, i: d.index });
        opts.onDraw?.(marks, d);
      },
      onSay: (lines) => {
        says.push(...lines);
        opts.onSay?.(lines);
      },
      onDone: (report, log) => {
        surface.report.errors.push(...report.errors);
        surface.report.warnings.push(...report.warnings);
        for (const key of ["shapeOverlaps", "nudged", "covered"] as const) if (report[key] !== undefined) surface.report[key] = report[key];
        surface.report.sandboxed = stream.sandboxed;
        surface.report.mode = stream.runMode;
        const finished = surface.finish();
        opts.onDone?.(finished, log);
      },
      planEdit: (m, i) => editor?.planMark(m, i) ?? null,
    });
    const drawing = {
      get marks() { return stream.marks; },
      get code() { return stream.code; },
      says,
      get finished() { return stream.finished; },
      get done() { return stream.done; },
      get paused() { return stream.paused; },
    };
    editor = new Editor(surface, drawing, { jobs: deps.jobs, codeStart: opts.codeStart });
    const ed = editor;
    return {
      update(code: string, done = false) {
        stream.update(code, done);
        ed.attributeSoon();
      },
      lineStart: (k: number, t?: number) => stream.lineStart(k, t),
      lineEnd: (k: number, t?: number) => stream.lineEnd(k, t),
      spoken: (n: number, t?: number) => stream.spoken(n, t),
      finishNow: () => stream.finishNow(),
      get rushed() { return stream.rushed; },
      pause: () => stream.pause(),
      resume: () => stream.resume(),
      get paused() { return stream.paused; },
      get finished() { return stream.finished; },
      stop: () => stream.stop(),
      now: () => stream.now(),
      get report() { return surface.report; },
      get timeline() { return stream.log; },
      get lines() { return stream.lines; },
      get sandboxed() { return stream.sandboxed; },
      get placed() { return surface.placed; },
      startsIn: (i: number) => surface.startsIn(i),
      live3d: () => stream.live3d,
      get code() { return stream.code; },
      edit: (op: unknown) => ed.edit(op),
      undo: () => ed.undo(),
      settle: () => ed.settle(),
      get edits() { return ed.log; },
      get lastEdit() { return ed.last; },
      state: (o?: { request?: string; pointed?: string }) => ed.state(o),
      parts: () => ed.parts(),
      stateNow: (o?: Parameters<Editor["stateNow"]>[0]) => ed.stateNow(o),
      partsNow: (o?: { drawnOnly?: boolean }) => ed.partsNow(o),
      drawnBox: (i: number) => surface.edit.domBox(i),
      hit: (x: number, y: number, el?: Element | null) => ed.hit(x, y, el),
      visibleCount: () => ed.visibleCount(),
      inkCount: () => ed.inkCount(),
      inkCountWithWaiting: () => ed.inkCountWithWaiting(),
      keepNotesOnly: () => ed.keepNotesOnly(),
      dropPointing: () => ed.dropPointing(),
      scrollScreenMarks: (id: unknown, x: unknown, y: unknown, region?: unknown, o?: { lost?: unknown; sx?: unknown; sy?: unknown }) =>
        ed.scrollScreenMarks(id, x, y, region, o),
      scrollShiftAt: (x: number, y: number) => ed.scrollShiftAt(x, y),
      setTurnScrollBase: (id: unknown, x: unknown, y: unknown) => ed.setTurnScrollBase(id, x, y),
      resetScrollAreas: () => ed.resetScrollAreas(),
      forgetScrollArea: (id: unknown) => ed.forgetScrollArea(id),
      screenMarkCount: () => ed.screenMarkCount(),
      cardsNow: () => ed.cardsNow(),
      moveMarks: (ms: unknown, dx: unknown, dy: unknown) => ed.moveMarks(ms, dx, dy),
      dropMarks: (ms: unknown) => ed.dropMarks(ms),
      zoomMarks: (ms: unknown, to: unknown) => ed.zoomMarks(ms, to),
      // A new turn on the same card: what never got drawn is dropped for good and the program
      // goes on from what was sent; the host appends "__turn(turn, keep);" and the new code.
      continueTurn() {
        const keep = stream.dropPending();
        const kept = stream.code;
        stream.reopen(kept);
        ed.newScrollTurn(stream.count);
        const turn = stream.marks.reduce((t, m) => Math.max(t, typeof m.turn === "number" ? m.turn : 1), 1) + 1;
        const visible = stream.marks.filter((m, i) => m.__erased !== true && surface.placed[i] !== undefined).length;
        return { kept, keep, turn, firstLine: stream.lines.length, visible, start: stream.count };
      },
    };
  };
}
