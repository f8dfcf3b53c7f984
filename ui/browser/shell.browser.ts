// The dashboard frame in chromium: first page, navigation, sidebar flags, readiness and its ready
// stamp, collapse.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { READY_STAMP_ALPHA } from "../src/views/dashboard/commands";
import { DashboardWindow, demoReplies, startHarness, withRecord, type Harness } from "./harness";
import { decodePng } from "./png.mjs";

// The ready stamp in the page's top-left corner as drawn: each of its five pixels read against
// the one under it, set from half the darkening of the page's stamp alpha.
async function cornerStamp(page: Page): Promise<number> {
  const { rgba, width } = decodePng(await page.screenshot({ clip: { x: 0, y: 0, width: 5, height: 2 } }));
  const brightness = (x: number, y: number) => rgba[(y * width + x) * 4] + rgba[(y * width + x) * 4 + 1] + rgba[(y * width + x) * 4 + 2];
  let stamp = 0;
  for (let bit = 0; bit < 5; bit += 1) {
    const under = brightness(bit, 1);
    if ((under - brightness(bit, 0)) * 255 * 2 >= under * READY_STAMP_ALPHA) stamp |= 1 << bit;
  }
  return stamp;
}

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

describe.each(["dark", "light"])("the dashboard frame in the %s look", (appearance) => {
  it("opens Home with the shell's two fetches and the page's record, then announces it", async () => {
    const window = await DashboardWindow.open(harness, { appearance });
    const root = window.page.locator(".dash-root");
    await expect.poll(() => root.getAttribute("data-appearance")).toBe(appearance);
    await expect.poll(() => root.getAttribute("data-dashboard-page")).toBe("home");
    const commands = (await window.calls()).map((call) => call.command).sort();
    expect(commands).toEqual(["dashboard_home", "dashboard_store_get", "dashboard_updates_get"]);
    expect(await window.page.locator(".dash-header-title").textContent()).toBe("Home");
    await window.close();
  });

  it.each([
    ["Memory", "memory", "Memory"],
    ["settings", "home", "Home"],
    ["agents", "agents", "Agent Sessions"],
  ])("the page parameter %s opens %s", async (parameter, page, title) => {
    const window = await DashboardWindow.open(harness, { appearance, page: parameter });
    await window.readyFor(page);
    expect(await window.page.locator(".dash-header-title").textContent()).toBe(title);
    await window.close();
  });

  it("follows dashboard-navigate once the new page's record arrived and ignores other payloads", async () => {
    const window = await DashboardWindow.open(harness, { appearance });
    await window.act(() => window.fire("dashboard-navigate", "updates"), [["dashboard_updates_get"]]);
    await window.readyFor("updates");
    const emitted = (await window.emitted()).map((entry) => entry.payload);
    expect(emitted).toEqual([
      { page: "home", stamp: 1 },
      { page: "updates", stamp: 2 },
    ]);
    // The screen's corner shows the stamp the last report named.
    await expect.poll(() => cornerStamp(window.page)).toBe(2);
    await window.act(async () => {
      await window.fire("dashboard-navigate", 3);
      await window.fire("dashboard-navigate", { page: "home" });
      await window.fire("dashboard-navigate", "updates");
    }, []);
    expect(await window.page.locator(".dash-root").getAttribute("data-dashboard-page")).toBe("updates");
    expect((await window.emitted()).length).toBe(2);
    await window.close();
  });

  it("sends a new page's first command as the switch starts, once, and counts the page's frames from its reply", async () => {
    const replies = demoReplies();
    replies.dashboard_help_get = { $gate: "help", reply: replies.dashboard_help_get };
    const window = await DashboardWindow.open(harness, { appearance, replies });
    await window.clearCalls();
    const atSwitch = await window.page.evaluate(() => {
      const host = window as unknown as { __dashFire: (event: string, payload: unknown) => void; __dashCalls: { command: string }[] };
      host.__dashFire("dashboard-navigate", "help");
      return { calls: host.__dashCalls.map((call) => call.command), shown: document.querySelector(".dash-root")?.getAttribute("data-dashboard-page") };
    });
    // Sent before the page rendered.
    expect(atSwitch).toEqual({ calls: ["dashboard_help_get"], shown: "home" });
    await expect.poll(() => window.page.locator(".dash-root").getAttribute("data-dashboard-page")).toBe("help");
    await window.page.evaluate(() => (window as unknown as { __dashOpenGate: (name: string) => void }).__dashOpenGate("help"));
    await window.readyFor("help");
    // The page took that reply and sent nothing again; its first frame was asked for in the task
    // that took the reply.
    expect((await window.calls()).map((call) => call.command)).toEqual(["dashboard_help_get"]);
    const afterReply = await window.page.evaluate(
      () => (window as unknown as { __dashAfterReply: { command: string; frames: number }[] }).__dashAfterReply,
    );
    expect(afterReply.map((entry) => entry.command)).toEqual(["dashboard_help_get"]);
    expect(afterReply[0].frames).toBeGreaterThan(0);
    await window.close();
  });

  it("switches pages from the sidebar and announces both of two quick switches in order", async () => {
    const window = await DashboardWindow.open(harness, { appearance });
    await window.act(async () => {
      await window.page.locator('[data-nav="memory"]').click();
      await window.page.locator('[data-nav="help"]').click();
    }, [["dashboard_memory_get", { query: "" }], ["dashboard_help_get"]]);
    await window.readyFor("help");
    const pages = (await window.emitted()).map((entry) => (entry.payload as { page: string }).page);
    expect(pages).toEqual(["home", "memory", "help"]);
    await window.close();
  });

  it("hides the agents entry while its add-on is removed and marks a waiting update", async () => {
    const replies = demoReplies();
    replies.dashboard_store_get = withRecord("store", { addons: [{ id: "agents", name: "Agent Sessions", summary: "", added: false }] });
    replies.dashboard_updates_get = withRecord("updates", { hasActionableUpdate: true, available: { version: "0.2.0", build: 9, notes: "" } });
    const window = await DashboardWindow.open(harness, { appearance, replies });
    await expect.poll(() => window.page.locator('[data-nav="agents"]').count()).toBe(0);
    await expect.poll(() => window.page.locator('[data-nav="updates"] .dash-dot').count()).toBe(1);
    const group = await window.page.locator(".dash-sidebar").innerText();
    expect(group).toMatch(/Extensions\s+Extensions\s+Connections\s+System/);
    await window.close();
  });

  it("keeps a collapsed section collapsed when the window opens again", async () => {
    const window = await DashboardWindow.open(harness, { appearance, page: "connections" });
    const skills = window.page.locator('[data-section="Skills"]');
    await skills.getByRole("button", { name: "Collapse section" }).click();
    await expect.poll(() => skills.locator(".dash-card").count()).toBe(0);
    await window.page.reload();
    await window.readyFor("connections");
    await expect.poll(() => skills.getByRole("button", { name: "Expand section" }).count()).toBe(1);
    expect(await skills.locator(".dash-card").count()).toBe(0);
    expect(await window.page.locator('[data-section="Memory"] .dash-collapse-btn').count()).toBe(0);
    await window.close();
  });
});
