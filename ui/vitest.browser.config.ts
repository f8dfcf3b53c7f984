/// <reference types="vitest/config" />
// The dashboard's page tests in Debian's chromium; run by the ui CTest label.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["browser/**/*.browser.ts"],
    testTimeout: 30000,
    hookTimeout: 120000,
    fileParallelism: false,
    // Pages answer within milliseconds; the margin is for a loaded test machine.
    expect: { poll: { timeout: 10000 } },
  },
});
