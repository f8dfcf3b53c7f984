import { describe, expect, it } from "vitest";
import { agentsAddonFlag, installText, listingButton, type Listing, type StoreView } from "./storeRules";

const listing = (fields: Partial<Listing> = {}): Listing => ({
  id: "weather",
  name: "Weather",
  summary: "Forecasts on request.",
  author: "Ada",
  version: "1.2.0",
  sha256: "aa",
  ...fields,
});

const view = (fields: Partial<StoreView> = {}): StoreView => ({
  addons: [],
  installed: [],
  store: [],
  problems: {},
  storeProblem: null,
  appVersions: {},
  ...fields,
});

describe("installText", () => {
  it("is the summary and the author line when the listing asks for nothing", () => {
    expect(installText(listing())).toBe("Forecasts on request.\n\nBy Ada, version 1.2.0. It runs as code inside Zanvel.");
  });

  it("names tools, instructions, background work and every capability, unknown words unchanged", () => {
    const text = installText(listing({ tools: ["forecast", "alerts"], instructions: "Answer in Celsius.", tick: true, uses: ["screen", "input", "telepathy"] }));
    expect(text.split("\n\n")).toEqual([
      "Forecasts on request.",
      "By Ada, version 1.2.0. It runs as code inside Zanvel.",
      "Tools: forecast, alerts",
      "Tells Zanvel: Answer in Celsius.",
      "Runs in the background and can show notes.",
      "It can see your screen, use your mouse and keyboard, telepathy.",
    ]);
  });
});

describe("listingButton", () => {
  const store = listing();
  const installedAs = (fields: Partial<Listing>) => [{ listing: listing(fields), enabled: true }];

  it.each([
    ["not installed", [], "Install", false],
    ["same version and checksum", installedAs({}), "Installed", true],
    ["older version", installedAs({ version: "1.1.0" }), "Update", false],
    ["same version, new checksum", installedAs({ sha256: "bb" }), "Update", false],
  ])("an extension %s shows %s", (_case, installed, label, disabled) => {
    expect(listingButton(store, view({ installed }))).toEqual({ label, disabled });
  });

  const app = listing({ id: "notes-app", app: true, version: "2.0.0", pluginDownloads: { "linux-x86_64": {} } });
  it.each([
    ["no installed app", {}, [], "linux-x86_64", "Install"],
    ["current app, library current", { "notes-app": "2.0.0" }, [{ listing: app, enabled: true }], "linux-x86_64", "Open"],
    ["current app, library missing", { "notes-app": "2.0.0" }, [], "linux-x86_64", "Update"],
    ["current app, no library for this platform", { "notes-app": "2.0.0" }, [], "windows-x86_64", "Open"],
    ["older app", { "notes-app": "1.0.0" }, [{ listing: app, enabled: true }], "linux-x86_64", "Update"],
  ])("an app listing with %s shows %s", (_case, appVersions, installed, targetPlatform, label) => {
    expect(listingButton(app, view({ appVersions, installed, targetPlatform }))).toEqual({ label, disabled: false });
  });

  it("asks for the library of a listing without downloads only on macOS or an unknown platform", () => {
    const bundled = listing({ id: "b", app: true, version: "1.0.0", plugin: {} });
    const withApp = (targetPlatform?: string) => view({ appVersions: { b: "1.0.0" }, targetPlatform });
    expect(listingButton(bundled, withApp("linux-x86_64")).label).toBe("Open");
    expect(listingButton(bundled, withApp("macos-arm64")).label).toBe("Update");
    expect(listingButton(bundled, withApp(undefined)).label).toBe("Update");
  });

  it("never asks the companion app for a library", () => {
    const companion = listing({ id: "zanvel-agents", app: true, version: "3.0.0", plugin: {}, pluginDownloads: { "linux-x86_64": {} } });
    expect(listingButton(companion, view({ appVersions: { "zanvel-agents": "3.0.0" }, targetPlatform: "linux-x86_64" })).label).toBe("Open");
  });
});

describe("agentsAddonFlag", () => {
  it.each([
    [{ addons: [{ id: "agents", added: false }] }, false],
    [{ addons: [{ id: "other", added: true }, { id: "agents", added: true }] }, true],
    [{ addons: [{ id: "other", added: true }] }, undefined],
    [{ addons: "agents" }, undefined],
    [null, undefined],
  ])("%j gives %s", (record, flag) => {
    expect(agentsAddonFlag(record)).toBe(flag);
  });
});
