// The ink engine's tests in a real browser: Debian's chromium driven through playwright-core.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["browser/**/*.browser.mjs"],
    testTimeout: 180000,
    hookTimeout: 120000,
  },
});
