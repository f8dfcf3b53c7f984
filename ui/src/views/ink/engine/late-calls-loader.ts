// The chart and 3D calls, built into this script.
import * as calls from "./late-calls";

export type LateCalls = typeof calls;

export const loadLateCalls = (): LateCalls => calls;
