// The writer bar's status chip in chromium, in the window the core sizes for its text: every
// word of the notice shows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHarness, type Harness } from "./harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

const NO_DEVICE = "Zanvel can't use the microphone or speaker: no default input endpoint";
const NOT_JSON = "Model gemini-3.8-flash did not return JSON (50 chars)";

describe("the writer bar's notice", () => {
  // The window sizes are the core's for these texts (app/writer_overlay/geometry.cpp).
  it.each([
    [NO_DEVICE, { width: 54 + 8 * NO_DEVICE.length, height: 44 }],
    [NOT_JSON, { width: 54 + 8 * NOT_JSON.length, height: 44 }],
    [`${NO_DEVICE} ${NO_DEVICE}`, { width: 592, height: 92 }],
  ])("shows %j whole", async (text, viewport) => {
    const context = await harness.browser.newContext({ viewport });
    try {
      const page = await context.newPage();
      await page.goto(`${harness.origin}/index.html?view=writer&mode=status&text=${encodeURIComponent(text)}`);
      const chip = page.locator(".writer-chip-text");
      await chip.waitFor();
      expect(await chip.textContent()).toBe(text);
      const fits = await chip.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return element.scrollWidth <= element.clientWidth && element.scrollHeight <= element.clientHeight
          && box.right <= window.innerWidth && box.bottom <= window.innerHeight;
      });
      expect(fits).toBe(true);
    } finally {
      await context.close();
    }
  });
});
