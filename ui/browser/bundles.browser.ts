// Each window fetches the code of its own view and of no other view.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHarness, type Harness } from "./harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

// The page scripts a view's window asked for, by their names without the content hash.
async function pageScriptsOf(view: string): Promise<string[]> {
  const context = await harness.browser.newContext({ viewport: { width: 920, height: 700 } });
  const page = await context.newPage();
  const scripts: string[] = [];
  page.on("request", (request) => {
    const name = new URL(request.url()).pathname.split("/").pop() ?? "";
    const page = /^([A-Za-z]+Page)-[\w-]+\.js$/.exec(name);
    if (page) scripts.push(page[1]);
  });
  await page.goto(`${harness.origin}/index.html?view=${view}`);
  await page.waitForLoadState("networkidle");
  await context.close();
  return scripts.sort();
}

describe("page code per view", () => {
  it.each([
    ["dashboard", "DashboardPage"],
    ["onboarding", "OnboardingPage"],
    ["chat", "ChatPage"],
    ["island", "IslandPage"],
    ["", "IslandPage"],
    ["writer", "WriterPage"],
  ])("the %j window fetches only %s", async (view, script) => {
    expect(await pageScriptsOf(view)).toEqual([script]);
  });
});
