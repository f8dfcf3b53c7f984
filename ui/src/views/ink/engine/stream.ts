// Runs a growing drawing program statement by statement and hands marks to the painter,
// at once or in step with the spoken lines.
import type { Mark, SayLine } from "./marks";
import { specSize } from "./marks";
import { makeRunner, type UpdateResult } from "./runner";
import { statementScanner } from "./statements";
import { Layout, type LayoutCheck, type EditPlan } from "./layout";
import { Pacer, countWords, type PacerItem, type PacerOptions } from "./pacer";
import { natural, stepKey, type Timing } from "./timing";

export interface Clock {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export interface DrawInfo { paced: boolean; pace?: number; index?: number }

export interface Report {
  errors: string[];
  warnings: string[];
  shapeOverlaps?: number;
  nudged?: number;
  covered?: number;
}

export interface LogMark { i: number; arrive: number; do: string; step: unknown; dur: number; adv: number; rt: number | null; line?: number; p?: number; dropped?: boolean }
export interface LogLine { k: number; text: string; arrive: number; step: number; turn?: number; start?: number | null; end?: number | null }
export interface Log { marks: LogMark[]; lines: LogLine[]; paced: boolean; mode: string | null }

// A runner the stream hands program prefixes to; results may come later.
export interface StreamRunner {
  run(code: string, done: boolean, ends?: number[]): void;
  stop(): void;
  readonly sandboxed: boolean;
  readonly mode?: string | null;
  readonly ran?: string;
  readonly live3d?: unknown;
}

export type RunnerFactory = (w: number, h: number, deliver: (r: UpdateResult, done: boolean) => void) => StreamRunner | null;

export interface StreamOptions extends PacerOptions {
  w?: number;
  h?: number;
  pace?: string | number;
  continuous?: boolean;
  layout?: boolean;
  incremental?: boolean;
  sequential?: boolean;
  sandbox?: string;
  timeLimit?: number;
  clock?: Clock;
  makeSandbox?: RunnerFactory;
  onDraw?(marks: Mark[], d: DrawInfo): void;
  onSay?(lines: SayLine[]): void;
  onDone?(report: Report, log: Log): void;
  planEdit?(m: Mark, i: number): (EditPlan & { estimate?: number }) | null | undefined;
}

const systemClock = (): Clock => ({
  now: () => (typeof performance !== "undefined" ? performance.now() : Date.now()) / 1000,
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
});

const sharedRunner = makeRunner();

interface PageRunner extends StreamRunner {
  rebase(code: string, count: number): void;
}

// The in-page runner: a session that answers at once.
function pageRunner(w: number, h: number, incremental: boolean, deliver: (r: UpdateResult, done: boolean) => void): PageRunner {
  let session = new sharedRunner.Session(w, h, { incremental });
  return {
    run(code, done, ends) {
      deliver(session.update(code, done, ends), done);
    },
    rebase(code, count) {
      session = new sharedRunner.Session(w, h, { incremental });
      const r = session.update(code, false);
      deliver({ ...r, marks: r.marks.slice(count), says: r.says.filter((l) => l.at >= count) }, false);
    },
    stop() {},
    sandboxed: false,
    get mode() { return session.mode; },
    get ran() { return session.code; },
    get live3d() { return session.live3d; },
  };
}

export class Stream {
  readonly W: number;
  readonly H: number;
  readonly report: Report = { errors: [], warnings: [] };
  readonly lines: string[] = [];
  readonly log: Log;
  readonly marks: Mark[] = [];
  #o: StreamOptions;
  #clock: Clock;
  #t0: number;
  #pacer: Pacer | null;
  #layout: LayoutCheck | null;
  #runner: StreamRunner;
  #scan = statementScanner();
  #handed = new Set<number>();
  #sent = -1;
  #src = "";
  #key: unknown = undefined;
  #line: number | null = null;
  #lastLine = -1;
  #waiting: PacerItem[] = [];
  #logWaiting: LogMark[] = [];
  #doneSeen = false;
  #finished = false;
  #timer: unknown = null;
  #paused = false;
  #held: { marks: Mark[]; d: DrawInfo }[] = [];
  #rushed = false;
  #failed = false;
  #indexOf = new WeakMap<Mark, number>();

  constructor(options: StreamOptions = {}) {
    this.#o = options;
    const size = specSize({ w: options.w, h: options.h });
    this.W = size.w;
    this.H = size.h;
    this.#clock = options.clock ?? systemClock();
    this.#t0 = this.#clock.now();
    const paced = options.pace !== undefined && options.pace !== "off";
    this.#pacer = paced ? new Pacer({ ...options, gap: options.continuous ? 0 : options.gap ?? 0.25, speech: options.speech ?? "estimate" }) : null;
    this.#layout = options.layout === false ? null : Layout(this.W, this.H);
    this.log = { marks: [], lines: [], paced, mode: null };
    const deliver = (r: UpdateResult, done: boolean) => this.#ingest(r, done);
    const sandboxed = options.sandbox === "worker" && options.makeSandbox ? options.makeSandbox(this.W, this.H, deliver) : null;
    if (options.sandbox === "worker" && !sandboxed) this.#failed = true;
    this.#runner = sandboxed ?? pageRunner(this.W, this.H, options.incremental !== false, deliver);
    if (this.#failed) {
      this.report.errors.push("the drawing sandbox could not start");
    }
  }

  now(): number { return this.#clock.now() - this.#t0; }
  get paused() { return this.#paused; }
  get finished() { return this.#finished; }
  get done() { return this.#doneSeen; }
  get code() { return this.#src; }
  get sandboxed() { return this.#runner.sandboxed; }
  get ran() { return this.#runner.ran ?? ""; }
  get runMode() { return this.#runner.mode ?? null; }
  get live3d() { return this.#runner.sandboxed ? null : this.#runner.live3d ?? null; }
  get count() { return this.marks.length; }
  get rushed() { return this.#rushed; }
  isReleased(i: number) { return this.#handed.has(i); }

  update(code: string, done = false): SayLine[] | undefined {
    if (this.#doneSeen || this.#finished) return undefined;
    if (this.#failed) {
      if (done) { this.#doneSeen = true; this.#finish(); }
      return undefined;
    }
    const ends = this.#scan(code);
    const end = done ? code.length : ends.length ? ends[ends.length - 1] : 0;
    if (end <= this.#sent && !done) return undefined;
    this.#sent = end;
    this.#src = code.slice(0, end);
    this.#sayReturn = [];
    this.#runner.run(this.#src, done, ends);
    const out = this.#sayReturn;
    this.#sayReturn = [];
    return this.#runner.sandboxed ? undefined : out;
  }

  #sayReturn: SayLine[] = [];

  #ingest(r: UpdateResult, done: boolean) {
    if (this.#finished) return;
    const t = this.now();
    const batch: Mark[] = [];
    let li = 0;
    const says = r.says ?? [];
    for (const m of r.marks ?? []) {
      const index = this.marks.length;
      while (li < says.length && says[li].at <= index) this.#spoken(says[li++], t);
      this.#mark(m, index, t, batch);
    }
    while (li < says.length) this.#spoken(says[li++], t);
    for (const w of r.warnings ?? []) this.report.warnings.push(w);
    if (r.error) this.report.errors.push(r.error);
    this.log.mode = r.mode ?? this.log.mode;
    if (batch.length) this.#hand(batch, { paced: false });
    if (done && !this.#doneSeen) {
      this.#doneSeen = true;
      this.#closeStep();
      this.#settleLog();
      this.#pacer?.closeAll();
    }
    if (this.#pacer) this.#tick();
    else if (this.#doneSeen && !this.#paused) this.#finish();
    if (says.length) {
      this.#o.onSay?.(says);
      this.#sayReturn.push(...says);
    }
  }

  #spoken(s: SayLine, t: number) {
    const k = this.lines.length;
    this.lines.push(s.text);
    const entry: LogLine = { k, text: s.text, arrive: t, step: s.step };
    if (s.turn !== undefined) entry.turn = s.turn;
    this.log.lines.push(entry);
    const key = s.turn !== undefined ? `${s.turn}/${s.step}` : s.step;
    if (key !== this.#key) {
      this.#closeStep();
      this.#key = key;
    }
    for (const lm of this.#logWaiting) lm.line = k;
    this.#logWaiting = [];
    if (this.#pacer) {
      this.#pacer.addLine(s.text, t);
      if (k > 0) this.#pacer.close(k - 1);
      for (const item of this.#waiting) this.#pacer.assign(item, k);
      this.#waiting = [];
    }
    this.#line = k;
    this.#lastLine = k;
  }

  // The step ends: marks still waiting for its first line join the line before.
  #closeStep() {
    for (const lm of this.#logWaiting) lm.line = this.#lastLine;
    this.#logWaiting = [];
    if (this.#pacer) for (const item of this.#waiting) this.#pacer.assign(item, this.#lastLine);
    this.#waiting = [];
    this.#line = null;
  }

  #settleLog() {
    for (const lm of this.#logWaiting) lm.line = this.#lastLine;
    this.#logWaiting = [];
  }

  #timing(m: Mark): Timing {
    const nat = natural(m);
    if (this.#o.sequential && m.outline !== false && m.do !== "dot" && !(m.do === "part3d" && (m.copyOf || m.kind === "group"))) {
      return { dur: nat.dur, adv: Math.max(nat.adv, nat.dur + 0.03) };
    }
    return nat;
  }

  #mark(m: Mark, i: number, t: number, batch: Mark[]) {
    const op = m.do === "edit" ? (m.op as Record<string, unknown> | undefined) : undefined;
    if (op && op.op === "turn") {
      if (typeof op.keep === "number") this.#dropRange(op.keep, i);
      this.#closeStep();
      this.#key = stepKey(m);
      this.marks[i] = m;
      this.#indexOf.set(m, i);
      this.#handed.add(i);
      this.log.marks.push({ i, arrive: t, do: m.do, step: m.step, dur: 0, adv: 0, rt: 0 });
      if (!this.#pacer) batch.push(m);
      return;
    }
    if (op) {
      const plan = this.#o.planEdit?.(m, i);
      if (plan && typeof plan.estimate === "number") m._est = plan.estimate;
      if (this.#layout) {
        if (op.op === "startOver" || (plan && plan.reset)) this.#layout.reset();
        else if (plan && plan.forget) this.#layout.forget(plan.forget);
      }
    } else if (this.#layout) {
      m = this.#layout.add(m, i);
    }
    const nat = this.#timing(m);
    this.marks[i] = m;
    this.#indexOf.set(m, i);
    const lm: LogMark = { i, arrive: t, do: m.do, step: m.step, dur: nat.dur, adv: nat.adv, rt: null };
    this.log.marks.push(lm);
    const key = stepKey(m);
    if (key !== this.#key) {
      this.#closeStep();
      this.#key = key;
    }
    if (this.#line !== null) lm.line = this.#line;
    else this.#logWaiting.push(lm);
    if (!this.#pacer) {
      batch.push(m);
      return;
    }
    const item = this.#pacer.add(m, i, t, nat);
    if (this.#line !== null) this.#pacer.assign(item, this.#line);
    else this.#waiting.push(item);
  }

  #hand(marks: Mark[], d: DrawInfo) {
    if (this.#paused) {
      this.#held.push({ marks, d });
      return;
    }
    const now = this.now();
    for (const m of marks) {
      const i = this.#indexOf.get(m);
      if (i === undefined) continue;
      this.#handed.add(i);
      const lm = this.log.marks[i];
      if (lm && lm.rt === null) lm.rt = now;
    }
    this.#o.onDraw?.(marks, d);
  }

  #tick = () => {
    this.#timer = null;
    if (this.#finished || this.#paused || !this.#pacer) return;
    const now = this.now();
    for (const item of this.#pacer.due(now)) {
      this.#handed.add(item.i);
      const lm = this.log.marks[item.i];
      if (lm) lm.rt = now;
      this.#o.onDraw?.([item.m], { paced: true, pace: item.p, index: item.i });
    }
    const next = this.#pacer.nextAt(now);
    if (next !== null) {
      this.#arm(Math.max(1, (next - now) * 1000));
    } else if (this.#doneSeen && this.#pacer.empty()) {
      this.#finish();
    }
  };

  #arm(ms: number) {
    if (this.#timer !== null) this.#clock.clearTimer(this.#timer);
    this.#timer = this.#clock.setTimer(this.#tick, ms);
  }

  lineStart(k: number, t = this.now()) {
    if (!this.#pacer) return;
    this.#pacer.start(k, t);
    this.#tick();
  }

  lineEnd(k: number, t = this.now()) {
    if (!this.#pacer) return;
    this.#pacer.end(k, t);
    this.#tick();
  }

  spoken(n: number, t = this.now()) {
    if (!this.#pacer) return;
    for (const line of this.#pacer.lines) {
      if (line.start === null && n > line.cum) this.#pacer.start(line.k, t);
      if (line.end === null && n >= line.cum + countWords(line.text)) this.#pacer.end(line.k, t);
    }
    this.#tick();
  }

  finishNow() {
    if (!this.#pacer || this.#finished) return;
    this.#rushed = true;
    this.#pacer.rush();
    this.#tick();
  }

  pause() {
    if (this.#paused || this.#finished) return;
    this.#paused = true;
    if (this.#timer !== null) this.#clock.clearTimer(this.#timer);
    this.#timer = null;
  }

  resume() {
    if (!this.#paused) return;
    this.#paused = false;
    const held = this.#held;
    this.#held = [];
    for (const b of held) this.#hand(b.marks, b.d);
    if (this.#pacer) this.#tick();
    else if (this.#doneSeen) this.#finish();
  }

  stop() {
    if (this.#timer !== null) this.#clock.clearTimer(this.#timer);
    this.#timer = null;
    this.#finished = true;
    this.#runner.stop();
  }

  #dropRange(keep: number, upto: number) {
    const gone = new Set<number>();
    for (let i = keep; i < upto; i++) {
      const m = this.marks[i];
      if (!m || this.#handed.has(i)) continue;
      if (m.do === "edit" && (m.op as Record<string, unknown>)?.op === "turn") continue;
      m.__skip = true;
      m.__erased = true;
      gone.add(i);
    }
    if (!gone.size) return;
    this.#pacer?.drop((i) => gone.has(i));
    this.#waiting = this.#waiting.filter((it) => !gone.has(it.i));
    this.#layout?.forget(gone);
    for (const lm of this.log.marks) if (gone.has(lm.i)) lm.dropped = true;
  }

  dropPending(): number {
    let first = this.marks.length;
    for (let i = 0; i < this.marks.length; i++) {
      const m = this.marks[i];
      const turn = m && m.do === "edit" && (m.op as Record<string, unknown>)?.op === "turn";
      if (!this.#handed.has(i) && !turn) { first = i; break; }
    }
    this.#dropRange(first, this.marks.length);
    this.#held = [];
    return first;
  }

  reopen(code?: string) {
    this.#doneSeen = false;
    this.#finished = false;
    this.#pacer?.reopen();
    if (code !== undefined && !this.#runner.sandboxed) {
      this.#src = code;
      this.#sent = code.length;
    }
  }

  rebase(code: string, count: number): boolean {
    if (this.#runner.sandboxed) return false;
    this.marks.length = Math.min(this.marks.length, count);
    this.log.marks.length = Math.min(this.log.marks.length, count);
    this.#src = code;
    this.#sent = code.length;
    (this.#runner as PageRunner).rebase(code, count);
    return true;
  }

  #finish() {
    if (this.#finished) return;
    this.#finished = true;
    if (this.#timer !== null) this.#clock.clearTimer(this.#timer);
    this.#timer = null;
    if (this.#layout) {
      this.report.warnings.push(...this.#layout.warnings);
      this.report.shapeOverlaps = this.#layout.overlaps;
      this.report.nudged = this.#layout.moved;
      this.report.covered = this.#layout.covered;
    }
    if (this.#pacer) {
      for (const ll of this.log.lines) {
        const times = this.#pacer.times(ll.k);
        ll.start = times ? times[0] : null;
        ll.end = times ? times[1] : null;
      }
      for (const item of this.#pacer.items) {
        const lm = this.log.marks[item.i];
        if (lm) { lm.rt = item.rt; lm.p = item.p; lm.line = item.line; }
      }
    }
    if (this.#runner.sandboxed) this.#runner.stop();
    this.#o.onDone?.(this.report, this.log);
  }
}
