/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { inkFiles } from "./ink-bundle";

// The ink engine's classic scripts and the drawing sandbox, beside the page bundle in ink/.
function inkScripts(): Plugin {
  return {
    name: "ink-scripts",
    apply: "build",
    async generateBundle() {
      for (const [name, source] of await inkFiles()) this.emitFile({ type: "asset", fileName: `ink/${name}`, source });
    },
  };
}

// The entry chunk also holds the modules that most views' pages share, so that a page's own code
// is the one request after the entry. The HTML page and main.tsx are listed so that this chunk is
// the entry itself.
const uiRoot = new URL(".", import.meta.url).pathname;
const IN_ENTRY_CHUNK = [
  "index.html",
  "src/main.tsx",
  "src/common/appearance",
  "src/common/face/",
  "src/common/hitAreas",
  "src/common/palette",
  "src/common/ReadyStamp",
  "src/common/readyStamp",
  "src/common/subscriptions",
  "src/common/useReducedMotion",
].map((path) => uiRoot + path);

function chunkOf(id: string): string | undefined {
  return IN_ENTRY_CHUNK.some((path) => id.startsWith(path)) ? "index" : undefined;
}

export default defineConfig({
  plugins: [react(), inkScripts()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // A page's code needs no preload links: WebKit fetches a module again after its preload.
    modulePreload: false,
    rollupOptions: { output: { manualChunks: chunkOf } },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
    // A guard against a hung test only: the kernel's geometry tests take seconds, and a loaded
    // machine stretches them past the 5 s default.
    testTimeout: 60000,
  },
});
