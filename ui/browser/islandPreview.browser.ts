// The island's preview outside the shell in chromium: the docked drop sits where the island's
// window puts it, its middle at the placement's fraction of the work area's height on a side edge.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHarness, type Harness } from "./harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

// The preview's display is the viewport; its work area leaves 48 px at the bottom.
const VIEWPORT = { width: 1200, height: 1000 };
const WORK_HEIGHT = VIEWPORT.height - 48;

describe("the island preview on a side edge", () => {
  it.each([
    ["left", 0.5],
    ["left", 0.92],
    ["right", 0.5],
    ["right", 0.92],
  ])("docks the compact drop on the %s edge at %s of the height", async (edge, fraction) => {
    const context = await harness.browser.newContext({ viewport: VIEWPORT });
    try {
      const page = await context.newPage();
      await page.goto(`${harness.origin}/index.html?edge=${edge}&fraction=${fraction}`);
      const drop = page.locator(".island-drop");
      await drop.waitFor();
      const box = await drop.boundingBox();
      expect(box).not.toBeNull();
      if (!box) return;
      expect(Math.abs(box.y + box.height / 2 - fraction * WORK_HEIGHT)).toBeLessThanOrEqual(1);
      if (edge === "left") expect(box.x).toBe(0);
      else expect(box.x + box.width).toBe(VIEWPORT.width);
    } finally {
      await context.close();
    }
  });
});
