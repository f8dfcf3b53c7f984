// The drawing scope's chart and 3D calls, which most programs never make: the sandbox worker
// carries this module as program text and compiles it on the first call (ui/ink-bundle.ts).
export { makeCharts } from "./charts";
export { makeScene3d } from "./scene3d";
