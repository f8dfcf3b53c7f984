// The chart and 3D calls in the sandbox worker, in place of late-calls-loader.ts: their program
// text, which the sandbox document sends each worker first, compiled on the first call, so that
// a worker's start parses none of it.
import type { LateCalls } from "./late-calls-loader";

const FunctionCtor = Function;
let text = "";
let calls: LateCalls | null = null;

// Keeps the first text given: the sandbox document's, sent before any other message.
export function holdLateCalls(given: string) {
  text ||= given;
}

export const loadLateCalls = (): LateCalls => (calls ??= new FunctionCtor(`${text}\nreturn lateCalls;`)() as LateCalls);
