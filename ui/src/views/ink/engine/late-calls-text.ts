// The chart and 3D calls in the sandbox worker, in place of late-calls-loader.ts: their program
// text, compiled on the first call, so that a worker's start parses none of it.
import type { LateCalls } from "./late-calls-loader";

declare const __ZANVEL_LATE_CALLS__: string;

const FunctionCtor = Function;
let calls: LateCalls | null = null;

export const loadLateCalls = (): LateCalls => (calls ??= new FunctionCtor(`${__ZANVEL_LATE_CALLS__}\nreturn lateCalls;`)() as LateCalls);
