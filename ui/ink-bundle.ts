// The ink engine's classic scripts and the drawing sandbox files, built from the engine's sources.
import { build as esbuild, type Plugin as EsbuildPlugin } from "esbuild";
import { INK_MOTION_STYLE } from "./src/views/ink/engine/motion-style";

const inkEngine = new URL("src/views/ink/engine", import.meta.url).pathname;
const sandboxDocument =
  '<!doctype html>\n<html><head><meta charset="utf-8"><title>sandbox</title><script src="sandbox.js"></script></head><body></body></html>\n';

// three.js and its add-ons, read from the slice that solid.js has put on the page.
const threeFromSlice: EsbuildPlugin = {
  name: "three-from-slice",
  setup(build) {
    build.onResolve({ filter: /^three(\/|$)/ }, (args) => ({ path: args.path, namespace: "three-slice" }));
    build.onLoad({ filter: /.*/, namespace: "three-slice" }, () => ({ contents: "module.exports = globalThis.ZanvelThreeLib;", loader: "js" }));
  },
};

// The sandbox worker's chart and 3D calls come as program text from the sandbox document,
// compiled in the worker on the first call.
const lateCallsFromText: EsbuildPlugin = {
  name: "late-calls-from-text",
  setup(build) {
    build.onResolve({ filter: /\/late-calls-loader$/ }, () => ({ path: `${inkEngine}/late-calls-text.ts` }));
  },
};

async function classicScript(entry: string, globalName?: string, plugins: EsbuildPlugin[] = [], define: Record<string, string> = {}): Promise<string> {
  const result = await esbuild({
    entryPoints: [`${inkEngine}/${entry}`], write: false, bundle: true, format: "iife", globalName,
    target: "es2022", minify: true, legalComments: "none", logLevel: "warning", outdir: "ink", plugins, define,
  });
  return result.outputFiles[0].text;
}

// The pieces are program text that runs in front of each program, so they ship unchanged.
async function programText(entry: string): Promise<string> {
  const result = await esbuild({
    entryPoints: [`${inkEngine}/${entry}`], write: false, loader: { ".js": "copy" }, outdir: "ink", logLevel: "warning",
  });
  return result.outputFiles[0].text;
}

// A file's bytes as they stand.
async function fileBytes(path: string): Promise<Uint8Array> {
  const result = await esbuild({ entryPoints: [path], write: false, loader: { ".woff2": "copy" }, outdir: "ink", logLevel: "warning" });
  return result.outputFiles[0].contents;
}

const handFont = new URL("node_modules/@fontsource-variable/doto/files/doto-latin-full-normal.woff2", import.meta.url).pathname;

// Every file of dist/ink by name.
export async function inkFiles(): Promise<[string, string | Uint8Array][]> {
  const lateCalls = await classicScript("late-calls.ts", "lateCalls");
  const worker = await classicScript("sandbox-worker-entry.ts", undefined, [lateCallsFromText]);
  return [
    ["engine.js", await classicScript("engine.ts", "ZanvelDraw", [], { __ZANVEL_WORKER_SOURCE__: JSON.stringify(worker) })],
    ["solid.js", await classicScript("solid-slice.ts", "ZanvelThreeLib")],
    ["solid-parts.js", await classicScript("solid-parts-entry.ts", undefined, [threeFromSlice])],
    ["sandbox.js", await classicScript("sandbox-frame.ts", undefined, [], { __ZANVEL_LATE_CALLS__: JSON.stringify(lateCalls) })],
    ["sandbox-worker.js", worker],
    ["pieces.js", await programText("pieces.js")],
    ["sandbox.html", sandboxDocument],
    ["names.js", await classicScript("names-entry.ts")],
    ["stage.js", await classicScript("stage-entry.ts")],
    ["hand.woff2", await fileBytes(handFont)],
    // The page stylesheet's keyframes, for pages that draw without the ink page's host.
    ["motion.css", INK_MOTION_STYLE],
  ];
}
