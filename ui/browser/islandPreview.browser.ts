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

// Whether every line of `selector` shows whole inside the drop: not wider than its box, the box
// within the drop's.
async function linesWholeInDrop(page: import("playwright-core").Page, selector: string) {
  return page.evaluate((sel) => {
    const drop = document.querySelector(".island-drop")?.getBoundingClientRect();
    const lines = [...document.querySelectorAll(`${sel} .island-text-line`)] as HTMLElement[];
    if (!drop || lines.length === 0) return { text: "", whole: false };
    const whole = lines.every((line) => {
      const box = line.getBoundingClientRect();
      return line.scrollWidth <= Math.ceil(box.width) && box.left >= drop.left && box.right <= drop.right && box.bottom <= drop.bottom;
    });
    return { text: lines.map((line) => line.textContent).join(" "), whole };
  }, selector);
}

describe("the island's error text", () => {
  const account = encodeURIComponent("Can't talk: see Account");
  it.each([
    ["hovered on top", `phase=error&error=${account}&hover=1`, ".island-hover-extra"],
    ["collapsed on top", `phase=error&error=${account}`, ".island-brief-error"],
    ["collapsed on the right edge", `phase=error&error=${account}&edge=right`, ".island-brief-error"],
    ["hovered on top, long", `phase=error&error=${encodeURIComponent("The voice service refused the key: check the key on the Account page, then try again")}&hover=1`, ".island-hover-extra"],
  ])("shows whole %s", async (_name, query, selector) => {
    const context = await harness.browser.newContext({ viewport: VIEWPORT });
    try {
      const page = await context.newPage();
      await page.goto(`${harness.origin}/index.html?${query}`);
      await page.locator(selector).waitFor();
      // The drop's size springs to its target.
      await expect.poll(() => linesWholeInDrop(page, selector)).toMatchObject({ whole: true });
      expect((await linesWholeInDrop(page, selector)).text).toBe(decodeURIComponent(query.split("error=")[1].split("&")[0]));
    } finally {
      await context.close();
    }
  });
});

describe("the hovered action's tooltip", () => {
  it.each(["top", "left", "right"])("is one on the %s edge: the page's, with no native title beside it", async (edge) => {
    const context = await harness.browser.newContext({ viewport: VIEWPORT });
    try {
      const page = await context.newPage();
      await page.goto(`${harness.origin}/index.html?hover=1&hoverAction=dashboard&edge=${edge}`);
      await page.getByRole("tooltip").waitFor();
      expect(await page.getByRole("tooltip").allTextContents()).toEqual(["Dashboard"]);
      expect(await page.locator("[title]").count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});
