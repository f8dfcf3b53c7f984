// The onboarding page in chromium against the fake shell: opening it, what it sent and announced,
// and the state events the test fires at it.
import { expect } from "vitest";
import type { Page } from "playwright-core";
import type { Call, Harness } from "./harness";
import { installFakeShell, type ReplyTable } from "./fakeShell";

// Records every clip the page plays instead of playing it.
function recordPlayback(): void {
  const host = window as unknown as { __played: { src: string; volume: number }[] };
  host.__played = [];
  HTMLMediaElement.prototype.play = function play(this: HTMLMediaElement) {
    host.__played.push({ src: this.src, volume: this.volume });
    return Promise.resolve();
  };
}

export async function openOnboarding(
  harness: Harness,
  pages: Page[],
  errors: string[],
  query: string,
  size: { width: number; height: number },
  replies: ReplyTable | null,
): Promise<Page> {
  const context = await harness.browser.newContext({ viewport: size });
  const page = await context.newPage();
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(recordPlayback);
  if (replies) await page.addInitScript(installFakeShell, replies);
  await page.goto(`${harness.origin}/index.html?view=onboarding${query}`);
  await page.locator(".onb-root").waitFor();
  pages.push(page);
  return page;
}

const allCalls = (page: Page) => page.evaluate(() => (window as unknown as { __dashCalls: Call[] }).__dashCalls);
// What the page sent the core, without the reports of where it draws (hitReports has those).
export const calls = async (page: Page) => (await allCalls(page)).filter((call) => call.command !== "set_interactive");
export const hitReports = async (page: Page) =>
  (await allCalls(page)).filter((call) => call.command === "set_interactive").map((call) => (call.args as { rects: unknown }).rects);
export const clearCalls = (page: Page) => page.evaluate(() => void (window as unknown as { __dashCalls: Call[] }).__dashCalls.splice(0));
export const emitted = (page: Page) =>
  page.evaluate(() => (window as unknown as { __dashEmitted: { event: string; payload: unknown }[] }).__dashEmitted);
export const fire = (page: Page, payload: unknown) =>
  page.evaluate((value) => (window as unknown as { __dashFire: (e: string, p: unknown) => void }).__dashFire("onboarding-state", value), payload);

export async function readyFor(page: Page, step: string, completed = false): Promise<void> {
  await expect
    .poll(async () =>
      (await emitted(page)).some((entry) => {
        if (entry.event !== "onboarding-ready") return false;
        const report = entry.payload as { step?: unknown; completed?: unknown; stamp?: unknown };
        const stamped = typeof report.stamp === "number" && report.stamp >= 1 && report.stamp <= 31;
        return report.step === step && report.completed === completed && stamped && Object.keys(report).length === 3;
      }),
    )
    .toBe(true);
}

// Clicks and checks that exactly these actions went to the core, in order.
export async function act(page: Page, click: () => Promise<unknown>, actions: Record<string, unknown>[]): Promise<void> {
  await clearCalls(page);
  await click();
  await expect.poll(() => calls(page)).toEqual(actions.map((action) => ({ command: "onboarding_action", args: { action } })));
}

export const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });

