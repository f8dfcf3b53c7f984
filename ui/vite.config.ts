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

export default defineConfig({
  plugins: [react(), inkScripts()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
    // A guard against a hung test only: the kernel's geometry tests take seconds, and a loaded
    // machine stretches them past the 5 s default.
    testTimeout: 60000,
  },
});
