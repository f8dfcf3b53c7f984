import { describe, expect, it } from "vitest";
import BRIEF_TIME_HEADER from "../../../../../core/proactive/brief_time.h?raw";
import { fallbackAccount, canSendInvite, gatewayChanged, activeOption, type AccountView } from "./accountTypes";
import { fallbackAgents } from "./AgentsPage";
import { fallbackAppearance, shownLook } from "./AppearancePage";
import { fallbackConnections } from "./ConnectionsPage";
import { fallbackHelp, helpRows } from "./HelpPage";
import { cloudTone, fallbackHome } from "./HomePage";
import { fallbackMemory } from "./MemoryPage";
import { fallbackPrivacy, withIgnoreEntry } from "./PrivacyPage";
import { BRIEF_TIMES, briefTimeRefusal, fallbackReminders, MORNING_TIMES } from "./RemindersPage";
import { fallbackStore } from "./StorePage";
import { fallbackTimeline } from "./TimelinePage";
import { fallbackUpdates } from "./UpdatesPage";
import { fallbackVoice } from "./VoicePage";

const fixtureFiles = import.meta.glob<object>("../fixtures/*.json", { eager: true, import: "default" });
const fixtures = Object.fromEntries(Object.entries(fixtureFiles).map(([path, record]) => [path.replace(/^.*\/|\.json$/g, ""), record]));
const fallbacks: Record<string, object> = {
  account: fallbackAccount,
  agents: fallbackAgents,
  appearance: fallbackAppearance,
  connections: fallbackConnections,
  help: fallbackHelp,
  home: fallbackHome,
  memory: fallbackMemory,
  privacy: fallbackPrivacy,
  reminders: fallbackReminders,
  store: fallbackStore,
  timeline: fallbackTimeline,
  updates: fallbackUpdates,
  voice: fallbackVoice,
};

describe("fixture records", () => {
  it("has one fixture per page record", () => {
    expect(Object.keys(fixtures).sort()).toEqual(Object.keys(fallbacks).sort());
  });

  // Every key a page reads is in the core's record and the other way round (the store's
  // targetPlatform may be absent, so the fallback has none).
  it.each(Object.keys(fallbacks))("%s has the keys of the page's record", (name) => {
    const fixture = fixtures[name];
    const pageKeys = Object.keys(fallbacks[name]);
    const fixtureKeys = Object.keys(fixture).filter((key) => !(name === "store" && key === "targetPlatform"));
    expect(fixtureKeys.sort()).toEqual(pageKeys.sort());
  });
});

describe("home cloud tone", () => {
  it.each([
    [{ cloudFailure: "vault sealed", cloudEnabled: true, cloudSynced: true }, "error"],
    [{ cloudFailure: null, cloudEnabled: true, cloudSynced: true }, "ok"],
    [{ cloudFailure: null, cloudEnabled: true, cloudSynced: false }, "warn"],
    [{ cloudFailure: null, cloudEnabled: false, cloudSynced: true }, "muted"],
  ])("%j is %s", (view, tone) => {
    expect(cloudTone(view)).toBe(tone);
  });
});

describe("account rules", () => {
  const account = (fields: Partial<AccountView>): AccountView => ({ ...fallbackAccount, ...fields });

  it.each([
    [{ invitesLoaded: false, invitesLeft: 3 }, false, "a@b.c", false],
    [{ invitesLoaded: true, invitesLeft: 0 }, false, "a@b.c", false],
    [{ invitesLoaded: true, invitesLeft: null }, false, "a@b.c", true],
    [{ invitesLoaded: true, invitesLeft: 2 }, true, "a@b.c", false],
    [{ invitesLoaded: true, invitesLeft: 2 }, false, "ab.c", false],
  ])("invite with %j, sending %s, address %s: %s", (fields, sending, address, allowed) => {
    expect(canSendInvite(account(fields), sending, address)).toBe(allowed);
  });

  it.each([
    ["", "", false],
    ["  ", " ", false],
    ["https://gw.example.com", "", true],
    ["", "key", true],
  ])("gateway fields %j %j differ from an unset gateway: %s", (url, key, changed) => {
    expect(gatewayChanged(account({}), url, key)).toBe(changed);
  });

  it("takes the first option when the stored back end is not offered", () => {
    expect(activeOption(account({ backend: "gone" }))?.id).toBe("cloud");
  });
});

describe("withIgnoreEntry", () => {
  it.each([
    [["Slack"], "  Discord ", ["Slack", "Discord"]],
    [["Slack"], "slack", ["Slack"]],
    [[], "mail.example.com", ["mail.example.com"]],
  ])("%j plus %j is %j", (list, entry, result) => {
    expect(withIgnoreEntry(list, entry)).toEqual(result);
  });
});

describe("help rows", () => {
  it("builds the talk line from the record's key and phrase", () => {
    const rows = helpRows({ ...fallbackHelp, talkKeyLabel: "right Ctrl", wakePhrase: "Hey Zanvel", platformLabel: "Linux" });
    expect(rows[0]).toEqual(["Talk", "Tap right Ctrl to talk, tap again to end, or hold it. Or say “Hey Zanvel”."]);
    expect(rows[3][0]).toBe("Your Linux");
    expect(rows[4][1]).toBe("Hold right Ctrl and press Esc to stop everything.");
  });
});

describe("shownLook", () => {
  it("shows unknown face values as the defaults", () => {
    expect(shownLook({ ...fallbackAppearance, avatar: "robot", eyeColor: "teal", mood: "grumpy" })).toEqual({
      avatar: "classic",
      color: "white",
      mood: "happy",
    });
    expect(shownLook({ ...fallbackAppearance, avatar: "pixel", eyeColor: "amber", mood: "calm" })).toEqual({
      avatar: "pixel",
      color: "amber",
      mood: "calm",
    });
  });
});

describe("briefTimeRefusal", () => {
  it.each([
    [true, "00:00", null], [true, "11:59", null], [true, " 07:30 ", null],
    [true, "12:00", MORNING_TIMES], [true, "17:00", MORNING_TIMES], [true, "7:30", MORNING_TIMES], [true, "+7:05", MORNING_TIMES],
    [false, "17:00", null], [false, "24:00", BRIEF_TIMES], [false, "07-30", BRIEF_TIMES], [false, "", BRIEF_TIMES],
  ])("morning %s, %j", (morning, text, refusal) => {
    expect(briefTimeRefusal(morning, text)).toBe(refusal);
  });

  it("gives the core's reasons, so that the page and the core refuse alike", () => {
    expect(BRIEF_TIME_HEADER).toContain(`kMorningTimes = "${MORNING_TIMES}"`);
    expect(BRIEF_TIME_HEADER).toContain(`kBriefTimes = "${BRIEF_TIMES}"`);
  });
});
