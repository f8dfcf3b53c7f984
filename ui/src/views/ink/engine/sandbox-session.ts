// A runner session whose program runs in the drawing sandbox: each update answers with a promise.
import type { UpdateResult } from "./runner";
import type { StreamRunner } from "./stream";
import { NO_SANDBOX, TOO_MUCH_DATA, WorkerRunner, type Transport, type WorkerRunnerOptions } from "./sandbox-client";

type Answer = (r: UpdateResult) => void;

const ended = (error: string | null) =>
  !!error && (error === NO_SANDBOX || error === TOO_MUCH_DATA || error.startsWith("sandbox error:") || /^the drawing program ran longer than \d+ ms/.test(error));

export class SandboxSession {
  #runner: StreamRunner | null;
  #inflight: Answer[] = [];
  #queued: Answer[] = [];
  #over: UpdateResult | null = null;
  #code = "";

  constructor(transport: Transport | null, w: number, h: number, o: WorkerRunnerOptions = {}) {
    this.#runner = WorkerRunner(transport, w, h, o, (r) => this.#answer(r));
    if (!this.#runner) this.#over = { marks: [], says: [], warnings: [], error: NO_SANDBOX, mode: "inc" };
  }

  get mode() { return this.#runner?.mode ?? "inc"; }
  get code() { return this.#code; }
  readonly sandboxed = true;

  // An update that was overtaken by a later one while a chunk ran gets the later one's answer.
  update(code: string, done = false): Promise<UpdateResult> {
    if (this.#over) return Promise.resolve(this.#over);
    this.#code = code;
    return new Promise<UpdateResult>((resolve) => {
      if (this.#inflight.length) this.#queued.push(resolve);
      else this.#inflight.push(resolve);
      this.#runner!.run(code, done);
    });
  }

  stop() {
    this.#runner?.stop();
    this.#over ??= { marks: [], says: [], warnings: [], error: "the session was stopped", mode: "inc" };
    this.#answer(this.#over);
  }

  #answer(r: UpdateResult) {
    if (ended(r.error)) this.#over = r;
    const now = this.#over ? [...this.#inflight, ...this.#queued] : this.#inflight;
    this.#inflight = this.#over ? [] : this.#queued;
    this.#queued = [];
    for (const f of now) f(r);
  }
}
