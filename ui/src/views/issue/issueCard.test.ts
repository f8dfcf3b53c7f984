import { describe, expect, it } from "vitest";
import { cardNumberFromSearch, isDeclineKey, readIssueCard } from "./issueCard";

describe("the confirmation card", () => {
  it.each([
    ["?view=issue&card=7", "7"],
    ["?card=12&view=issue", "12"],
    ["?view=issue", ""],
  ])("reads the card number of %j", (search, card) => {
    expect(cardNumberFromSearch(search)).toBe(card);
  });

  it("takes the core's card as it is", () => {
    const card = { repository: "acme/app", title: "Mic glitch", body: "Audio cut out\n\n### Environment" };
    expect(readIssueCard(card)).toEqual(card);
  });

  it.each([
    [null, "no card"],
    ["text", "a string"],
    [{ repository: "acme/app", title: "T" }, "no body"],
    [{ repository: "acme/app", title: 3, body: "B" }, "a number for the title"],
  ] as [unknown, string][])("shows no card for %j (%s)", (value) => {
    expect(readIssueCard(value)).toBeNull();
  });

  it.each([
    ["Escape", true],
    ["Enter", false],
    ["Esc", false],
  ])("declines on %s: %s", (key, declines) => {
    expect(isDeclineKey(key)).toBe(declines);
  });
});
