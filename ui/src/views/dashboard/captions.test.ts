import { describe, expect, it, vi } from "vitest";
import {
  activityTime,
  calendarCaption,
  clarityPercent,
  coreCountCaption,
  glassPreviewAlpha,
  idleChoiceActive,
  invitesCaption,
  releaseNoteLines,
  repeatLabel,
  serverStatus,
  serverStatusText,
  serverTone,
  skillCountCaption,
  splitArguments,
  summaryDate,
} from "./captions";

describe("invitesCaption", () => {
  it.each([
    [false, 3, "Loading…"],
    [true, null, "Unlimited invites"],
    [true, 1, "1 invite left"],
    [true, 0, "0 invites left"],
    [true, 5, "5 invites left"],
  ])("loaded %s with %s left reads %s", (loaded, left, text) => {
    expect(invitesCaption(loaded, left)).toBe(text);
  });
});

describe("server status", () => {
  it.each([
    [{ phase: "ready", reason: null, tool_count: 1 }, "Ready · 1 tool", "ok"],
    [{ phase: "ready", reason: null, tool_count: 3 }, "Ready · 3 tools", "ok"],
    [{ phase: "enabled", reason: null, tool_count: 0 }, "Enabled", "ok"],
    [{ phase: "connecting", reason: null, tool_count: 0 }, "Connecting…", "warn"],
    [{ phase: "failed", reason: "spawn npx ENOENT", tool_count: 0 }, "spawn npx ENOENT", "error"],
    [{ phase: "failed", reason: null, tool_count: 0 }, "Failed", "error"],
    [{ phase: "disabled", reason: null, tool_count: 0 }, "Disabled", "muted"],
    [{ phase: "paused", reason: null, tool_count: 0 }, "Disabled", "muted"],
  ])("%j reads %s with tone %s", (status, text, tone) => {
    expect(serverStatusText(status)).toBe(text);
    expect(serverTone(status.phase)).toBe(tone);
  });

  it("gives a server missing from the map the phase of its switch", () => {
    expect(serverStatus({}, "fs", true)).toEqual({ phase: "enabled", reason: null, tool_count: 0 });
    expect(serverStatus({}, "fs", false)).toEqual({ phase: "disabled", reason: null, tool_count: 0 });
    const ready = { phase: "ready", reason: null, tool_count: 2 };
    expect(serverStatus({ fs: ready }, "fs", false)).toBe(ready);
  });
});

describe("splitArguments", () => {
  it.each([
    ["  -y   @scope/server\t ~/Documents  ", ["-y", "@scope/server", "~/Documents"]],
    ["", []],
    ["   ", []],
    ["--read-only", ["--read-only"]],
  ])("%j splits into %j", (text, args) => {
    expect(splitArguments(text)).toEqual(args);
  });
});

describe("short captions", () => {
  it.each([
    [1, "Also installed Zanvel’s SKILL.md in 1 agent skill folder."],
    [3, "Also installed Zanvel’s SKILL.md in 3 agent skill folders."],
  ])("skill count %s", (count, text) => {
    expect(skillCountCaption(count)).toBe(text);
  });

  it.each([
    [{ email: "sam@example.com", domain: "example.com" }, "Connected · sam@example.com"],
    [{ email: null, domain: "example.com" }, "Not connected · example.com"],
    [{ email: null, domain: null }, "Not connected"],
  ])("calendar row %j", (row, text) => {
    expect(calendarCaption(row)).toBe(text);
  });

  it.each([
    ["daily", 30, "Every 30m"],
    ["none", null, null],
    ["none", 0, null],
    ["weekly", null, "weekly"],
  ])("repeat %s every %s minutes", (repeat, minutes, label) => {
    expect(repeatLabel(repeat, minutes)).toBe(label);
  });

  it.each([
    [0.5, "50%"],
    [0.555, "56%"],
    [0, "0%"],
    [1, "100%"],
  ])("clarity %s", (clarity, text) => {
    expect(clarityPercent(clarity)).toBe(text);
  });

  it.each([
    [90, [false, false, false]],
    [120, [false, true, false]],
    [119.5, [false, true, false]],
    [61, [true, false, false]],
  ])("idle threshold %s marks %j", (threshold, marks) => {
    expect([60, 120, 300].map((choice) => idleChoiceActive(choice, threshold))).toEqual(marks);
  });
});

describe("glass preview", () => {
  it("is solid for the solid style and see-through by the clarity otherwise", () => {
    expect(glassPreviewAlpha("solid", 0.7)).toBeNull();
    const alpha = glassPreviewAlpha("clear", 1);
    expect(alpha?.circle).toBeCloseTo(0.4);
    expect(alpha?.card).toBeCloseTo(0.37);
  });
});

describe("core count", () => {
  it.each([
    [10, "10 / 2000 characters", false],
    [2000, "2000 / 2000 characters", false],
    [2350, "2000 / 2000 characters", true],
  ])("a draft of %s characters", (length, text, over) => {
    expect(coreCountCaption("x".repeat(length))).toEqual({ text, over });
  });
});

describe("releaseNoteLines", () => {
  it("lists the first six non-empty lines of the notes text", () => {
    const notes = "Faster start\n\n  \nNew voices\r\nFixes 1\nFixes 2\nFixes 3\nFixes 4\nFixes 5";
    expect(releaseNoteLines(notes)).toEqual(["Faster start", "New voices", "Fixes 1", "Fixes 2", "Fixes 3", "Fixes 4"]);
  });

  it.each([[""], [null], [undefined]])("has no lines for %j", (notes) => {
    expect(releaseNoteLines(notes)).toEqual([]);
  });
});

describe("dates and times", () => {
  // 2026-12-07 21:05:00 UTC
  const moment = Date.UTC(2026, 11, 7, 21, 5) / 1000;

  it.each([
    ["UTC", "Dec 7, 2026", "21:05"],
    ["Asia/Tokyo", "Dec 8, 2026", "06:05"],
  ])("in %s", (timeZone, date, time) => {
    vi.stubEnv("TZ", timeZone);
    try {
      expect(summaryDate(moment, "en-US")).toBe(date);
      expect(activityTime(moment, "en-US")).toBe(time);
    } finally {
      vi.unstubAllEnvs();
    }
  });
});
