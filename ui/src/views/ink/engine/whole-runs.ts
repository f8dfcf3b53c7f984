// Running a whole program the way the live drawing runs it, and finding how much of a program
// runs cleanly; both run where programs may run (the sandbox worker, or node in tests).
import type { Mark, SayLine } from "./marks";
import type { Runner } from "./runner";

export type LiveRun = Mark[] & { error: string | null; says: SayLine[]; warnings: string[] };

// A fresh session, one update per statement end, then the whole program marked done.
export function runLive(runner: Runner, code: string, W: number, H: number): LiveRun {
  const session = new runner.Session(W, H);
  const ends = runner.statementEnds(code);
  const marks: Mark[] = [];
  const says: SayLine[] = [];
  const warnings: string[] = [];
  let error: string | null = null;
  const take = (r: ReturnType<typeof session.update>) => {
    marks.push(...r.marks);
    says.push(...r.says);
    warnings.push(...r.warnings);
    if (r.error) error = r.error;
  };
  for (const end of ends) if (end < code.length) take(session.update(code.slice(0, end), false, ends));
  take(session.update(code, true, ends));
  return Object.assign(marks, { error, says, warnings });
}

// The longest run of complete statements that runs without an error, and how many marks it makes.
export function runnablePrefix(runner: Runner, code: string, W: number, H: number): { code: string; marks: number } {
  const whole = runner.runCode(code, W, H);
  if (!whole.error) return { code, marks: whole.length };
  const padded = code + "\n;";
  const ends = runner.statementEnds(padded).filter((e) => e <= code.length);
  let lo = 0, hi = ends.length - 1;
  let best = { code: "", marks: 0 };
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const prefix = code.slice(0, ends[mid]);
    const r = runner.runCode(prefix, W, H);
    if (r.error) {
      hi = mid - 1;
    } else {
      best = { code: prefix, marks: r.length };
      lo = mid + 1;
    }
  }
  return best;
}
