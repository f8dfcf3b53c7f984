import { describe, expect, it } from "vitest";
import { DASHBOARD_PAGES, parseDashboardPage, sidebarEntries } from "./pageList";

describe("parseDashboardPage", () => {
  it.each([
    [null, "home"],
    ["", "home"],
    ["Memory", "memory"],
    ["UPDATES", "updates"],
    ["settings", "home"],
    ["agents", "agents"],
    [" store", "home"],
  ])("%j opens %s", (value, page) => {
    expect(parseDashboardPage(value)).toBe(page);
  });

  it("knows all thirteen pages", () => {
    expect(DASHBOARD_PAGES.map((page) => page.id)).toEqual([
      "home", "voice", "appearance", "memory", "timeline", "reminders", "connections",
      "store", "agents", "privacy", "account", "updates", "help",
    ]);
  });
});

describe("sidebarEntries", () => {
  const flat = (shown: boolean) => sidebarEntries(shown).map((entry) => ("group" in entry ? `[${entry.group}]` : entry.page));

  it("groups the pages in the sidebar's order", () => {
    expect(flat(true)).toEqual([
      "home", "[Memory]", "memory", "timeline", "reminders", "[Zanvel]", "voice", "appearance",
      "[Extensions]", "store", "connections", "agents", "[System]", "privacy", "account", "updates", "help",
    ]);
  });

  it("leaves the agents page out while its add-on is removed", () => {
    const entries = flat(false);
    expect(entries).not.toContain("agents");
    expect(entries.slice(entries.indexOf("[Extensions]"), entries.indexOf("[System]"))).toEqual(["[Extensions]", "store", "connections"]);
  });
});
