// Each dashboard page in chromium, in both looks: what every action sends, dialogs included.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { DashboardWindow, demoReplies, pageReplies, startHarness, withRecord, type Harness } from "./harness";
import type { ReplyTable } from "./fakeShell";

let harness: Harness;
let open: DashboardWindow[] = [];
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});
afterEach(async () => {
  for (const window of open.splice(0)) await window.close();
});

describe.each(["dark", "light"])("pages in the %s look", (appearance) => {
  async function show(page: string, replies: ReplyTable = demoReplies()): Promise<DashboardWindow> {
    const window = await DashboardWindow.open(harness, { appearance, page, replies });
    open.push(window);
    return window;
  }

  describe("outside the shell", () => {
    it.each([
      ["home", ["Zanvel Cloud", "Cloud Context is off", "Set up"], ["Join TestFlight"]],
      ["account", ["Sign in to use Zanvel Cloud.", "Sign in to Zanvel Cloud above and turn on Cloud Context"], ["Share context with Zanvel Cloud", "Send Invite", "Copy Link"]],
      ["store", ["Loading the reviewed extensions…", "Share your own extension on GitHub", "Agent Sessions"], ["Working…"]],
      ["updates", ["Zanvel 0.1.0", "Automatic checks run on launch and every 4 hours.", "Click Check Now to check github.com for new releases."], ["What’s new"]],
    ])("%s shows its fallback record", async (page, shown, hidden) => {
      const window = await DashboardWindow.open(harness, { appearance, page, shell: false });
      open.push(window);
      const text = await window.page.locator(".dash-scroll").innerText();
      for (const part of shown) expect(text).toContain(part);
      for (const part of hidden) expect(text).not.toContain(part);
    });

    it("keeps Test disabled with a warn dot on the fallback account", async () => {
      const window = await DashboardWindow.open(harness, { appearance, page: "account", shell: false });
      open.push(window);
      expect(await window.button("Test").isDisabled()).toBe(true);
      expect(await window.page.locator('[data-section="Model Provider"] .dash-dot').first().getAttribute("data-tone")).toBe("warn");
      expect(await window.button("Sign in").count()).toBe(1);
    });
  });

  describe("home", () => {
    it("shows the fallback record's shape and links to the account and privacy pages", async () => {
      const window = await show("home");
      await window.act(() => window.button("Manage").click(), [["dashboard_account_get"]]);
      await window.readyFor("account");
      await window.act(() => window.page.locator('[data-nav="home"]').click(), [["dashboard_home"]]);
      await window.act(() => window.button("Permissions").click(), [["dashboard_privacy_get"]]);
      await window.act(() => window.page.locator('[data-nav="home"]').click(), [["dashboard_home"]]);
      await window.act(() => window.button("Set up").click(), [["dashboard_account_get"]]);
    });

    it("asks before sharing and fetches the record again once sharing is on", async () => {
      const window = await show("home", pageReplies("home", { signedIn: true, cloudEnabled: false }));
      await window.act(() => window.button("Enable…").click(), []);
      await expect.poll(() => window.dialog().count()).toBe(1);
      await window.act(() => window.button("Cancel").click(), []);
      expect(await window.dialog().count()).toBe(0);
      await window.button("Enable…").click();
      await window.act(() => window.button("Share Encrypted Context").click(), [
        ["dashboard_account_cloud_context", { enabled: true }],
        ["dashboard_home"],
      ]);
      expect(await window.dialog().count()).toBe(0);
      await window.act(() => window.button("Join TestFlight").click(), [["dashboard_open_url", { url: "https://testflight.apple.com/join/zanvel" }]]);
    });

    it("paints a failed cloud sync in the error colour and a permission needing a restart in warn", async () => {
      const permissions = withRecord("home", {}).permissions as { state: string }[];
      permissions[1].state = "restart";
      const window = await show("home", pageReplies("home", { signedIn: true, cloudEnabled: true, cloudFailure: "Vault sealed", cloudStatusText: "Vault sealed", permissions }));
      await expect.poll(() => window.page.locator(".dash-caption.dash-error").textContent()).toBe("Vault sealed");
      expect(await window.page.locator('[data-permission="screen"] .dash-dot').getAttribute("data-tone")).toBe("warn");
      expect(await window.button("Manage").count()).toBe(2);
    });
  });

  describe("timeline", () => {
    it("refreshes and lists the demo summary and activity", async () => {
      const window = await show("timeline");
      await expect.poll(() => window.page.locator("[data-activity]").count()).toBe(3);
      await window.act(() => window.button("Refresh").click(), [["dashboard_timeline_get"]]);
      expect(await window.page.getByText("Built the Memory dashboard views in Zed", { exact: false }).count()).toBe(1);
    });

    it("tells that no summary was written while activity exists", async () => {
      const window = await show("timeline", pageReplies("timeline", { summaries: [] }));
      await expect.poll(() => window.page.getByText("No daily summary written yet. Zanvel summarizes each completed day automatically.").count()).toBe(1);
    });
  });

  describe("account", () => {
    it("sends the provider, key and model fields one at a time and keeps keys write-only", async () => {
      const window = await show("account");
      await window.act(() => window.page.getByLabel("Provider").selectOption("gemini"), [
        ["dashboard_account_update_provider", { payload: { backend: "gemini" } }],
      ]);
      await window.setReplies({ dashboard_account_update_provider: withRecord("account", { backend: "openai", textKey: "••••9xyz" }) });
      await window.page.getByLabel("Provider").selectOption("openai");
      const key = window.page.getByLabel("API key", { exact: true });
      await expect.poll(() => key.getAttribute("placeholder")).toBe("••••9xyz");
      expect(await key.inputValue()).toBe("");
      await key.fill("sk-new-key");
      await window.act(() => window.page.getByRole("button", { name: "Save API key" }).click(), [
        ["dashboard_account_update_provider", { payload: { textKey: "sk-new-key" } }],
      ]);
      await expect.poll(() => key.inputValue()).toBe("");
      const chat = window.page.getByLabel("Chat model");
      await window.act(async () => {
        await chat.fill("gpt-5");
        await chat.blur();
      }, [["dashboard_account_update_provider", { payload: { chatModel: "gpt-5" } }]]);
      await window.act(async () => {
        await chat.focus();
        await chat.blur();
      }, []);
    });

    it("names the custom back-end's fields, saves each on Enter and says what talking needs", async () => {
      const voiceText = "Spoken conversation needs Zanvel Cloud, and this build has none. Chat works with qwen3:8b.";
      const window = await show("account", pageReplies("account", { backend: "custom", providerReady: true, voiceText }));
      const labels = window.page.locator(".dash-field-label");
      await expect.poll(() => labels.allInnerTexts()).toEqual(["Base address", "API key", "Chat model", "Fast model", "Gemini API key"]);
      expect(await window.page.locator("[data-voice-status]").innerText()).toBe(voiceText);
      const select = window.page.getByLabel("Provider");
      expect(await select.evaluate((element) => getComputedStyle(element).appearance)).toBe("none");
      const address = window.page.getByLabel("Base address");
      await window.act(async () => {
        await address.fill("http://127.0.0.1:11434/v1");
        await address.press("Enter");
      }, [["dashboard_account_update_provider", { payload: { baseUrl: "http://127.0.0.1:11434/v1" } }]]);
      const key = window.page.getByLabel("API key", { exact: true });
      await window.act(() => key.press("Enter"), []);
      await window.act(async () => {
        await key.fill("sk-local");
        await key.press("Enter");
      }, [["dashboard_account_update_provider", { payload: { textKey: "sk-local" } }]]);
    });

    it("keeps Sign in off with the reason beside it in a build without Zanvel Cloud", async () => {
      const reason = "This build has no Zanvel Cloud to sign in to.";
      const window = await show("account", pageReplies("account", { signInUnavailable: reason }));
      await expect.poll(() => window.page.locator("[data-sign-in-reason]").textContent()).toBe(reason);
      expect(await window.button("Sign in").isDisabled()).toBe(true);
      await window.act(() => window.button("Sign in").click({ force: true }), []);
    });

    it("tests the provider and shows the reply", async () => {
      const window = await show("account", pageReplies("account", { providerReady: true }));
      await window.act(() => window.button("Test").click(), [["dashboard_account_test_provider"]]);
      await expect.poll(() => window.page.locator(".dash-ok").textContent()).toBe("Connected to Zanvel Cloud");
      await window.setReplies({ dashboard_account_test_provider: { $reject: "Gateway unreachable" } });
      await window.button("Test").click();
      await expect.poll(() => window.page.locator(".dash-caption.dash-error").textContent()).toBe("Gateway unreachable");
    });

    it("signs in and saves or resets the gateway", async () => {
      const window = await show("account");
      await window.act(() => window.button("Sign in").click(), [["dashboard_account_sign_in"]]);
      expect(await window.button("Reset to Zanvel Cloud").count()).toBe(0);
      await window.page.locator("summary", { hasText: "Self-hosted Gateway" }).click();
      const save = window.button("Save Gateway");
      expect(await save.isDisabled()).toBe(true);
      await window.page.getByLabel("Gateway address").fill(" https://gw.example.com ");
      await window.act(() => save.click(), [["dashboard_account_save_gateway", { gatewayUrl: " https://gw.example.com ", firebaseApiKey: "" }]]);
      await expect.poll(() => window.page.getByText("Gateway saved.").count()).toBe(1);
      await window.setReplies({ dashboard_account_save_gateway: withRecord("account", { usingCustomGateway: true, customGatewayUrl: "https://gw.example.com" }) });
      await window.page.getByLabel("Gateway address").fill("https://gw.example.com");
      await save.click();
      await window.page.getByLabel("Gateway address").fill("");
      await window.act(() => save.click(), [["dashboard_account_save_gateway", { gatewayUrl: "", firebaseApiKey: "" }]]);
      await expect.poll(() => window.page.getByText("Using Zanvel Cloud.").count()).toBe(1);
      await window.act(() => window.button("Reset to Zanvel Cloud").click(), [["dashboard_account_save_gateway", { gatewayUrl: "", firebaseApiKey: "" }]]);
    });

    it("keeps what is typed while an earlier save is on its way", async () => {
      const window = await show("account");
      await window.page.locator("summary", { hasText: "Self-hosted Gateway" }).click();
      const address = window.page.getByLabel("Gateway address");
      const stored = withRecord("account", { usingCustomGateway: true, customGatewayUrl: "https://gw.example.com" });
      await window.setReplies({ dashboard_account_save_gateway: { $gate: "save", reply: stored } });
      await address.fill("https://gw.example.com");
      await window.act(() => window.button("Save Gateway").click(), [["dashboard_account_save_gateway", { gatewayUrl: "https://gw.example.com", firebaseApiKey: "" }]]);
      await address.fill("https://other.example.com");
      await window.openGate("save");
      await expect.poll(() => window.page.getByText("Gateway saved.").count()).toBe(1);
      expect(await address.inputValue()).toBe("https://other.example.com");
      await window.act(() => window.button("Save Gateway").click(), [["dashboard_account_save_gateway", { gatewayUrl: "https://other.example.com", firebaseApiKey: "" }]]);
    });

    it("keeps a model or key typed while its earlier save is on its way", async () => {
      const window = await show("account", pageReplies("account", { backend: "gemini" }));
      await window.page.locator("summary", { hasText: "Model Overrides" }).click();
      const model = window.page.getByLabel("Chat model");
      await window.setReplies({ dashboard_account_update_provider: { $gate: "model", reply: withRecord("account", { backend: "gemini", chatModel: "m1", fastModel: "f1" }) } });
      await model.fill("m1");
      await window.act(() => model.blur(), [["dashboard_account_update_provider", { payload: { chatModel: "m1" } }]]);
      await model.fill("m2");
      await window.openGate("model");
      await expect.poll(() => window.page.getByLabel("Fast model").inputValue()).toBe("f1");
      expect(await model.inputValue()).toBe("m2");

      const key = window.page.getByLabel("Gemini API key", { exact: true });
      await window.setReplies({ dashboard_account_update_provider: { $gate: "key", reply: withRecord("account", { backend: "gemini", geminiKey: "••••1111" }) } });
      await key.fill("AIza-1111");
      await window.act(() => window.button("Save Gemini API key").click(), [["dashboard_account_update_provider", { payload: { geminiKey: "AIza-1111" } }]]);
      await key.fill("AIza-2222");
      await window.openGate("key");
      await expect.poll(() => key.getAttribute("placeholder")).toBe("••••1111");
      expect(await key.inputValue()).toBe("AIza-2222");
    });

    it("opens the gateway block with the stored gateway and keeps what the user types", async () => {
      const window = await show("account", pageReplies("account", { usingCustomGateway: true, customGatewayUrl: "https://gw.example.com", customFirebaseApiKey: "" }));
      const address = window.page.getByLabel("Gateway address");
      await expect.poll(() => address.inputValue()).toBe("https://gw.example.com");
      expect(await address.isVisible()).toBe(true);
      await address.fill("https://other.example.com");
      await window.act(() => window.button("Sign in").click(), [["dashboard_account_sign_in"]]);
      await window.act(() => window.page.getByLabel("Provider").selectOption("cloud"), [["dashboard_account_update_provider", { payload: { backend: "cloud" } }]]);
      expect(await address.inputValue()).toBe("https://other.example.com");
      await window.act(() => window.button("Reset to Zanvel Cloud").click(), [["dashboard_account_save_gateway", { gatewayUrl: "", firebaseApiKey: "" }]]);
    });

    it("offers the own key and a new access check while waitlisted", async () => {
      const window = await show("account", pageReplies("account", { signedIn: true, waitlisted: true, email: "sam@example.com" }));
      await window.act(() => window.button("Check again").click(), [["dashboard_account_check_access"]]);
      await window.act(() => window.button("Sign Out").click(), [["dashboard_account_sign_out"]]);
      await window.act(() => window.button("Use own key").click(), [["dashboard_account_update_provider", { payload: { backend: "gemini" } }]]);
    });

    it("asks before sharing and before erasing, and the iPhone card asks too", async () => {
      const window = await show("account", pageReplies("account", { signedIn: true, email: "sam@example.com", invitesLoaded: true, invitesLeft: 2 }));
      await window.act(() => window.button("Enable…").click(), []);
      await expect.poll(() => window.dialog().count()).toBe(1);
      await window.act(() => window.button("Share Encrypted Context").click(), [["dashboard_account_cloud_context", { enabled: true }]]);
      await window.act(() => window.switchNamed("Share context with Zanvel Cloud").click(), []);
      await window.act(() => window.button("Cancel").click(), []);
      await window.setReplies({ dashboard_account_cloud_context: withRecord("account", { signedIn: true, cloudEnabled: true }) });
      await window.switchNamed("Share context with Zanvel Cloud").click();
      await window.button("Share Encrypted Context").click();
      await expect.poll(() => window.switchNamed("Share context with Zanvel Cloud").getAttribute("aria-checked")).toBe("true");
      await window.act(() => window.switchNamed("Share context with Zanvel Cloud").click(), []);
      await expect.poll(() => window.page.getByText("Turn off Cloud Context?").count()).toBe(1);
      await window.act(() => window.button("Turn Off & Erase").click(), [["dashboard_account_cloud_context", { enabled: false }]]);
    });

    it("creates tokens, switches the relay and sends invites", async () => {
      const record = { signedIn: true, cloudEnabled: true, invitesLoaded: true, invitesLeft: 1, sentInvites: [{ email: "kim@example.com", joined: true }] };
      const window = await show("account", pageReplies("account", record));
      await window.act(() => window.switchNamed("Run tasks from your iPhone automatically").click(), [
        ["dashboard_account_cloud_context", { relayAutomatic: true }],
      ]);
      await window.page.getByPlaceholder("Agent name").fill("  Claude Code ");
      await window.page.getByText("Can write").click();
      await window.act(() => window.button("Create Token").click(), [["dashboard_account_create_token", { name: "Claude Code", write: true }]]);
      await expect.poll(() => window.page.getByText("zt_demo_token").count()).toBe(1);
      expect(await window.page.getByPlaceholder("Agent name").inputValue()).toBe("");
      expect(await window.page.getByText("1 invite left").count()).toBe(1);
      const send = window.button("Send Invite");
      await window.page.getByPlaceholder("Email address").fill("noatsign");
      expect(await send.isDisabled()).toBe(true);
      await window.page.getByPlaceholder("Email address").fill(" lee@example.com ");
      await window.act(() => send.click(), [["dashboard_account_send_invite", { email: "lee@example.com" }]]);
      await expect.poll(() => window.page.getByText("Invite sent to lee@example.com").count()).toBe(1);
    });

    it("has no key field for a back end that signs in through vek", async () => {
      const window = await show("account", pageReplies("account", { backend: "vekChatGPT" }));
      await expect.poll(() => window.page.getByLabel("Chat model").count()).toBe(1);
      expect(await window.page.getByLabel("API key", { exact: true }).count()).toBe(0);
      expect(await window.page.getByLabel("Gemini API key", { exact: true }).count()).toBe(1);
    });
  });

  describe("connections", () => {
    it("adds a server through its dialog with the arguments split", async () => {
      const window = await show("connections");
      await window.act(() => window.button("+ Add Server").click(), []);
      const add = window.dialog().getByRole("button", { name: "Add Server" });
      expect(await add.isDisabled()).toBe(true);
      await window.page.getByPlaceholder("Name (e.g. filesystem)").fill(" files ");
      await window.page.getByPlaceholder("Command (e.g. npx)").fill(" npx ");
      await window.page.getByPlaceholder("Arguments (space-separated)").fill("  -y   @scope/server    ~/Docs ");
      await window.setReplies({ dashboard_connections_add_server: { $reject: "A server named files exists" } });
      const server = { name: "files", command: "npx", args: ["-y", "@scope/server", "~/Docs"], env: {}, enabled: true };
      await window.act(() => add.click(), [["dashboard_connections_add_server", { server }]]);
      await expect.poll(() => window.page.locator(".dash-error").first().textContent()).toBe("A server named files exists");
      expect(await window.dialog().count()).toBe(1);
      await window.setReplies({ dashboard_connections_add_server: withRecord("connections", {}) });
      await window.act(() => add.click(), [["dashboard_connections_add_server", { server }]]);
      await expect.poll(() => window.dialog().count()).toBe(0);
      expect(await window.button("Dismiss").count()).toBe(0);
    });

    it("switches and removes servers and skills", async () => {
      const window = await show("connections");
      await expect.poll(() => window.page.locator("[data-server]").count()).toBe(3);
      expect(await window.page.locator('[data-server="filesystem"]').innerText()).toContain("Ready · 11 tools");
      await window.act(() => window.switchNamed("Enable postgres").click(), [["dashboard_connections_toggle_server", { name: "postgres", enabled: true }]]);
      await window.act(() => window.page.locator('[data-server="github"]').getByRole("button", { name: "Remove" }).click(), [
        ["dashboard_connections_remove_server", { name: "github" }],
      ]);
      await window.act(() => window.switchNamed("Enable Notion").click(), [["dashboard_connections_toggle_skill", { id: "notion", enabled: true }]]);
      expect(await window.switchNamed("Enable iMessage").isDisabled()).toBe(true);
    });

    it("gives the setup hint only to a skill that needs its setup", async () => {
      const window = await show("connections");
      await expect.poll(() => window.page.locator('[data-skill="obsidian"]').innerText()).toContain("Ready");
      expect(await window.page.locator('[data-skill="obsidian"]').innerText()).not.toContain("Install Obsidian");
      const blender = await window.page.locator('[data-skill="blender"]').innerText();
      expect(blender).toContain("Needs setup");
      expect(blender).toContain("Install Blender and ensure the blender binary is available.");
    });

    it("shows an enabled server without a status as enabled", async () => {
      const window = await show("connections", pageReplies("connections", { statuses: {} }));
      await expect.poll(() => window.page.locator('[data-server="github"]').innerText()).toContain("Enabled");
      expect(await window.page.locator('[data-server="postgres"]').innerText()).toContain("Disabled");
    });

    it("saves a GitHub token, refetches, and links to the token page", async () => {
      const window = await show("connections");
      const token = window.page.getByPlaceholder("Personal access token");
      await token.fill("ghp_abc");
      await window.act(() => window.button("Save").click(), [["dashboard_connections_github_save", { token: "ghp_abc" }], ["dashboard_connections_get"]]);
      await expect.poll(() => token.inputValue()).toBe("");
      const offline = "Could not reach GitHub: Could not resolve host: api.github.com";
      await window.setReplies({ dashboard_connections_github_save: offline });
      await token.fill("ghp_bad");
      await window.act(() => window.button("Save").click(), [["dashboard_connections_github_save", { token: "ghp_bad" }], ["dashboard_connections_get"]]);
      // The failure stands under the token field, not in a banner at the top of the page.
      const row = window.page.locator('[data-connection="github"]');
      await expect.poll(() => row.getByRole("alert").textContent()).toBe(offline);
      expect(await window.page.getByText(offline).count()).toBe(1);
      expect(await window.button("Dismiss").count()).toBe(0);
      expect(await token.inputValue()).toBe("ghp_bad");
      await window.act(() => window.button("Get a token").click(), [
        ["dashboard_open_url", { url: "https://github.com/settings/personal-access-tokens/new" }],
      ]);
    });

    it("connects and disconnects calendars and a stored GitHub token", async () => {
      const record = {
        calendarRows: [{ email: "sam@example.com", domain: null }, { email: null, domain: "example.org" }],
        github: { login: "sam", source: "keychain", error: null },
      };
      const window = await show("connections", pageReplies("connections", record));
      await window.act(() => window.page.locator('[data-calendar="sam@example.com"]').getByRole("button", { name: "Disconnect" }).click(), [
        ["dashboard_connections_calendar_disconnect", { email: "sam@example.com" }],
      ]);
      await window.act(() => window.button("Connect").click(), [["dashboard_connections_calendar_connect", { domain: "example.org" }], ["dashboard_connections_get"]]);
      expect(await window.page.getByPlaceholder("Personal access token").count()).toBe(0);
      await window.act(() => window.page.locator(".dash-row", { hasText: "Connected · sam" }).getByRole("button", { name: "Disconnect" }).last().click(), [
        ["dashboard_connections_github_disconnect"],
      ]);
    });
  });

  describe("memory", () => {
    it("searches, clears and saves core.md", async () => {
      const window = await show("memory");
      const core = window.page.getByLabel("Core memory");
      await expect.poll(() => core.inputValue()).toContain("Prefers concise answers");
      await window.act(() => window.page.getByPlaceholder("Search notes and people…").fill("chrome"), [["dashboard_memory_get", { query: "chrome" }]]);
      await window.act(() => window.button("Clear").click(), [["dashboard_memory_get", { query: "" }]]);
      await core.fill("- Lives in Porto.");
      await window.act(() => window.button("Save").first().click(), [["dashboard_memory_save_core", { core: "- Lives in Porto.", query: "" }]]);
      await expect.poll(() => window.page.locator(".dash-ok", { hasText: "Saved" }).count()).toBe(1);
    });

    it("asks before saving a core.md over the limit", async () => {
      const window = await show("memory");
      const long = "x".repeat(2350);
      await window.page.getByLabel("Core memory").fill(long);
      expect(await window.page.getByText("2000 / 2000 characters").getAttribute("class")).toContain("dash-warn");
      await window.act(() => window.button("Save").first().click(), []);
      await window.act(() => window.button("Cancel").click(), []);
      await window.button("Save").first().click();
      await window.act(() => window.button("Save Anyway").click(), [["dashboard_memory_save_core", { core: long, query: "" }]]);
    });

    it("edits, deletes after asking and shrinks", async () => {
      const window = await show("memory");
      const note = window.page.locator('[data-note="notes/uses-google-chrome.md"]');
      await note.getByRole("button", { name: "Edit" }).click();
      const save = note.getByRole("button", { name: "Save" });
      expect(await save.isDisabled()).toBe(true);
      await note.getByLabel("Note text").fill("  Uses Google Chrome as the main browser with vertical tabs.  ");
      expect(await save.isDisabled()).toBe(true);
      await note.getByLabel("Note text").fill("Uses Firefox.");
      await window.act(() => save.click(), [["dashboard_memory_update", { id: "notes/uses-google-chrome.md", text: "Uses Firefox.", query: "" }]]);
      await expect.poll(() => note.getByLabel("Note text").count()).toBe(0);
      await window.act(() => note.getByRole("button", { name: "Delete" }).click(), []);
      await expect.poll(() => window.page.getByText("Delete this memory?").count()).toBe(1);
      await window.act(() => window.dialog().getByRole("button", { name: "Delete" }).click(), [
        ["dashboard_memory_delete", { id: "notes/uses-google-chrome.md", query: "" }],
      ]);
      await window.act(() => window.button("Shrink Memory").click(), [["dashboard_memory_dream"], ["dashboard_memory_get", { query: "" }]]);
      await expect.poll(() => window.page.getByText("Consolidated").count()).toBe(1);
      await window.act(() => window.button("Open Memory Folder").click(), [["dashboard_memory_open_folder"]]);
    });

    it("tells when no note matches and hides an empty history", async () => {
      const window = await show("memory");
      expect(await window.page.locator('[data-section="Git History"]').count()).toBe(1);
      await window.setReplies({ dashboard_memory_get: withRecord("memory", { items: [], commits: [] }) });
      await window.page.getByPlaceholder("Search notes and people…").fill("zebra");
      await expect.poll(() => window.page.getByText("No notes match “zebra”.").count()).toBe(1);
      expect(await window.page.locator('[data-section="Git History"]').count()).toBe(0);
    });

    it("drops a search reply that arrives after a newer one", async () => {
      const window = await show("memory");
      await window.page.evaluate(() => {
        const host = window as unknown as { __zanvelShell: { invoke: (c: string, a: { query?: string }) => Promise<unknown> }; __dashReplies: Record<string, unknown> };
        const original = host.__zanvelShell.invoke;
        host.__zanvelShell.invoke = (command, args) => {
          const reply = original(command, args);
          if (args?.query !== "slow") return reply;
          return reply.then(
            (record) =>
              new Promise((resolve) =>
                setTimeout(() => {
                  resolve({ ...(record as object), items: [] });
                  (window as unknown as { __slowAnswered: boolean }).__slowAnswered = true;
                }, 300),
              ),
          );
        };
      });
      const search = window.page.getByPlaceholder("Search notes and people…");
      await search.fill("slow");
      await search.fill("");
      await expect.poll(() => window.page.evaluate(() => (window as unknown as { __slowAnswered?: boolean }).__slowAnswered === true)).toBe(true);
      await window.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      expect(await window.page.locator("[data-note]").count()).toBe(3);
    });
  });

  describe("reminders", () => {
    it("switches the briefs and sends the time fields on leaving them", async () => {
      const record = { reminders: [{ id: "r1", text: "Stand up", at: 1798450000, repeat: "daily", everyMinutes: 30, prompt: true }] };
      const window = await show("reminders", pageReplies("reminders", record));
      await expect.poll(() => window.page.locator('[data-reminder="r1"]').innerText()).toContain("Every 30m");
      await window.act(() => window.switchNamed("Evening wrap").click(), [["dashboard_reminders_update", { payload: { eveningWrap: true } }]]);
      await window.act(() => window.switchNamed("Nudges").click(), [["dashboard_reminders_update", { payload: { nudges: false } }]]);
      const morning = window.page.getByLabel("Morning brief time");
      await window.act(async () => {
        await morning.fill("07:30");
        await morning.blur();
      }, [["dashboard_reminders_update", { payload: { morningTime: "07:30" } }]]);
      await expect.poll(() => morning.inputValue()).toBe("08:45");
      await window.act(async () => {
        await morning.focus();
        await morning.blur();
      }, [["dashboard_reminders_update", { payload: { morningTime: "08:45" } }]]);
      expect(await window.page.getByLabel("Evening wrap time").isDisabled()).toBe(true);
      await window.act(() => window.button("Cancel").click(), [["dashboard_reminders_cancel", { id: "r1" }]]);
    });

    it("saves a brief's time on Enter and refuses a morning time after noon with its reason", async () => {
      const window = await show("reminders", pageReplies("reminders", { eveningWrap: true }));
      const morning = window.page.getByLabel("Morning brief time");
      await expect.poll(() => morning.inputValue()).toBe("08:45");
      expect(await window.page.locator("#morning-time-note").innerText()).toBe("Before noon, 00:00 to 11:59");
      await window.act(async () => {
        await morning.fill("17:00");
        await morning.press("Enter");
      }, []);
      expect(await window.page.locator("#morning-time-note").innerText()).toBe("The morning brief runs before noon: use a time from 00:00 to 11:59.");
      expect(await morning.getAttribute("aria-invalid")).toBe("true");
      await window.act(async () => {
        await morning.fill("07:15");
        await morning.press("Enter");
      }, [["dashboard_reminders_update", { payload: { morningTime: "07:15" } }]]);
      const evening = window.page.getByLabel("Evening wrap time");
      await window.act(async () => {
        await evening.fill("17:00");
        await evening.press("Enter");
      }, [["dashboard_reminders_update", { payload: { eveningTime: "17:00" } }]]);
    });
  });

  describe("without a microphone", () => {
    const sentence = "No microphone was found. You can still chat with Zanvel by typing, and use the writer with the keyboard.";
    const missing = (page: string) => {
      const rows = (withRecord(page, {}) as { permissions: { id: string; state: string }[] }).permissions;
      return { permissions: rows.map((row) => (row.id === "microphone" ? { ...row, state: "missing" } : row)) };
    };

    it("the privacy page says so on the microphone's row", async () => {
      const window = await show("privacy", pageReplies("privacy", missing("privacy")));
      const row = window.page.locator('[data-permission="microphone"]');
      await expect.poll(() => row.innerText()).toContain("Not found");
      expect(await row.innerText()).toContain(sentence);
      expect(await row.innerText()).not.toContain("Not working");
    });

    it("the home page says so under the permissions", async () => {
      const window = await show("home", pageReplies("home", missing("home")));
      await expect.poll(() => window.page.locator('[data-note="microphone"]').innerText()).toBe(sentence);
    });

    it("the voice page says so at the wake word, and nothing while one is found", async () => {
      const window = await show("voice", pageReplies("voice", { microphone: "missing" }));
      await expect.poll(() => window.page.locator('[data-note="microphone"]').innerText()).toBe(
        "No microphone was found. The wake word needs one. You can still chat with Zanvel by typing, and use the writer with the keyboard.",
      );
      const found = await show("voice");
      await expect.poll(() => found.page.getByLabel("Wake phrase").inputValue()).not.toBe("");
      expect(await found.page.locator('[data-note="microphone"]').count()).toBe(0);
    });
  });

  describe("privacy", () => {
    it("pauses and resumes capture", async () => {
      const window = await show("privacy");
      await window.act(() => window.button("15 min").click(), [["dashboard_privacy_pause_capture", { minutes: 15 }]]);
      await window.act(() => window.button("1 hour").click(), [["dashboard_privacy_pause_capture", { minutes: 60 }]]);
      await window.act(() => window.button("Until I resume").click(), [["dashboard_privacy_pause_capture", { minutes: null }]]);
      await window.setReplies({ dashboard_privacy_get: withRecord("privacy", { capturePaused: true }) });
      await window.act(() => window.button("Refresh").click(), [["dashboard_privacy_get"]]);
      await window.act(() => window.button("Resume").click(), [["dashboard_privacy_pause_capture", { minutes: 0 }]]);
    });

    it("edits the ignore list and the start-up settings one at a time", async () => {
      const window = await show("privacy", pageReplies("privacy", { ignoreList: ["Slack", "mail.google.com", "Slack"] }));
      const field = window.page.getByLabel("Ignore entry");
      await field.fill(" slack ");
      await window.act(() => window.button("Add").click(), [["dashboard_privacy_set_ignore_list", { entries: ["Slack", "mail.google.com", "Slack"] }]]);
      expect(await field.inputValue()).toBe("");
      await field.fill("Discord");
      await window.act(() => window.button("Add").click(), [["dashboard_privacy_set_ignore_list", { entries: ["Slack", "mail.google.com", "Slack", "Discord"] }]]);
      await window.act(() => window.page.locator('[data-ignore="Slack"]').first().getByRole("button", { name: "Remove" }).click(), [
        ["dashboard_privacy_set_ignore_list", { entries: ["mail.google.com"] }],
      ]);
      await window.act(() => window.switchNamed("Desktop shortcut").click(), [["dashboard_privacy_set_startup", { showInDock: true }]]);
      await window.act(() => window.switchNamed("Launch at Login").click(), [["dashboard_privacy_set_startup", { launchAtLogin: false }]]);
    });

    it("shows a desktop shortcut that could not be added under the switches and leaves the switch off", async () => {
      const failure = "The desktop shortcut was not updated: create the desktop folder was not allowed";
      const window = await show("privacy", { ...demoReplies(), dashboard_privacy_set_startup: { $reject: failure } });
      const shortcut = window.switchNamed("Desktop shortcut");
      await window.act(() => shortcut.click(), [["dashboard_privacy_set_startup", { showInDock: true }]]);
      await expect.poll(() => window.page.locator('[data-section="Startup"]').getByRole("alert").textContent()).toBe(failure);
      expect(await shortcut.getAttribute("aria-checked")).toBe("false");
      await window.setReplies({ dashboard_privacy_set_startup: withRecord("privacy", { showInDock: true }) });
      await window.act(() => shortcut.click(), [["dashboard_privacy_set_startup", { showInDock: true }]]);
      await expect.poll(() => window.page.locator('[data-section="Startup"]').getByRole("alert").count()).toBe(0);
    });
  });

  describe("voice", () => {
    it("sends each setting and the writer prompts", async () => {
      const window = await show("voice");
      await window.act(() => window.page.locator('[data-voice="Puck"]').click(), [["dashboard_voice_update", { payload: { voice: "Puck" } }]]);
      await window.act(() => window.button("Parakeet").click(), [["dashboard_voice_update", { payload: { speechEngine: "parakeet" } }]]);
      await window.act(() => window.switchNamed("Offer notes during calls").click(), [["dashboard_voice_update", { payload: { meetingNotes: false } }]]);
      const phrase = window.page.getByLabel("Wake phrase");
      const savePhrase = window.page.locator(".dash-row", { has: phrase }).getByRole("button", { name: "Save" });
      await phrase.fill("  Hey Zanvel ");
      expect(await savePhrase.isDisabled()).toBe(true);
      await phrase.fill("Hello Zanvel");
      await window.act(() => savePhrase.click(), [["dashboard_voice_update", { payload: { wakePhrase: "Hello Zanvel" } }]]);
      expect(await window.page.getByText("Saved. Zanvel now listens for", { exact: false }).count()).toBe(1);
      const reset = window.button("Reset to Default");
      expect(await reset.isDisabled()).toBe(true);
      await window.page.getByLabel("From context rules").fill("- be brief");
      expect(await reset.isDisabled()).toBe(false);
      const rules = withRecord("voice", {});
      await window.act(() => window.page.locator(".dash-row", { has: reset }).getByRole("button", { name: "Save" }).click(), [
        ["dashboard_voice_update", { payload: { writerTapRules: "- be brief", writerEditRules: rules.writerEditRules } }],
      ]);
      await window.page.getByLabel("From context rules").fill("- be brief");
      await window.act(() => reset.click(), [["dashboard_voice_update", { payload: { resetWriterRules: true } }]]);
      await window.act(() => window.switchNamed("Listen for a wake word").click(), [["dashboard_voice_update", { payload: { wakeWord: false } }]]);
    });

    it("keeps typed text when another setting changes", async () => {
      const window = await show("voice");
      const phrase = window.page.getByLabel("Wake phrase");
      await phrase.fill("Hello there");
      await window.page.getByLabel("Edit bar rules").fill("- keep it short");
      await window.act(() => window.switchNamed("Offer notes during calls").click(), [["dashboard_voice_update", { payload: { meetingNotes: false } }]]);
      await window.act(() => window.page.locator('[data-voice="Kore"]').click(), [["dashboard_voice_update", { payload: { voice: "Kore" } }]]);
      expect(await phrase.inputValue()).toBe("Hello there");
      expect(await window.page.getByLabel("Edit bar rules").inputValue()).toBe("- keep it short");
    });

    it("disables the phrase while the wake word is off", async () => {
      const window = await show("voice", pageReplies("voice", { wakeWord: false, voices: ["Aoede", "Zephyr"] }));
      await expect.poll(() => window.page.getByLabel("Wake phrase").isDisabled()).toBe(true);
      expect(await window.page.locator('[data-voice="Zephyr"] .dash-caption').count()).toBe(0);
    });
  });

  describe("appearance", () => {
    it("sends one field per choice and takes the colour scheme from the reply", async () => {
      const window = await show("appearance");
      await window.act(() => window.page.locator('[data-avatar="pixel"]').click(), [["dashboard_appearance_update", { payload: { avatar: "pixel" } }]]);
      await window.act(() => window.button("Mint").click(), [["dashboard_appearance_update", { payload: { eyeColor: "mint" } }]]);
      await window.act(() => window.button("Calm").click(), [["dashboard_appearance_update", { payload: { mood: "calm" } }]]);
      await window.act(() => window.switchNamed("Eyes beside text fields").click(), [["dashboard_appearance_update", { payload: { besideFields: false } }]]);
      await window.act(() => window.button("Clear").click(), [["dashboard_appearance_update", { payload: { glassStyle: "clear" } }]]);
      await window.act(() => window.page.getByLabel("See-through").fill("0.8"), [["dashboard_appearance_update", { payload: { glassClarity: 0.8 } }]]);
      const flipped = appearance === "dark" ? "light" : "dark";
      await window.setReplies({ dashboard_appearance_update: withRecord("appearance", { appearance: flipped }) });
      await window.page.locator('[data-avatar="glow"]').click();
      await expect.poll(() => window.page.locator(".dash-root").getAttribute("data-appearance")).toBe(flipped);
    });

    it("dims the see-through controls for the solid style", async () => {
      const window = await show("appearance", pageReplies("appearance", { glassStyle: "solid", glassClarity: 0.555, eyeColor: "teal" }));
      await expect.poll(() => window.page.getByLabel("See-through").isDisabled()).toBe(true);
      expect(await window.page.getByText("56%").count()).toBe(1);
      expect(await window.page.locator(".dash-swatch--selected").getAttribute("aria-label")).toBe("White");
    });
  });

  describe("agents", () => {
    it("sends the folder on leaving it and the idle choice directly", async () => {
      const window = await show("agents", pageReplies("agents", { idleThresholdSeconds: 90 }));
      await expect.poll(() => window.page.locator(".dash-segmented .active").count()).toBe(0);
      const folder = window.page.getByLabel("Developer copy");
      await window.act(async () => {
        await folder.focus();
        await folder.blur();
      }, [["dashboard_agents_update", { deskPath: "~/projects/zanvel-chat" }]]);
      await window.act(() => window.button("5 min").click(), [["dashboard_agents_update", { idleThresholdSeconds: 300 }]]);
    });

    it("lists sessions with their folder when untitled", async () => {
      const sessions = [
        { id: "s1", agent: "claude", title: "", cwd: "/home/sam/zanvel", surface: "tmux", state: "working", paneId: "" },
        { id: "s2", agent: "codex", title: "Fix tests", cwd: "/tmp", surface: "kitty", state: "idle", paneId: "%3" },
      ];
      const window = await show("agents", pageReplies("agents", { sessions }));
      await expect.poll(() => window.page.locator('[data-session="s1"]').innerText()).toBe("claude · /home/sam/zanvel\ntmux · working");
      expect(await window.page.locator('[data-session="s2"]').innerText()).toBe("codex · Fix tests\nkitty · idle · %3");
    });
  });

  describe("store", () => {
    const listing = (id: string, fields: Record<string, unknown> = {}) => ({
      id, name: id.toUpperCase(), summary: `${id} summary`, author: "Ada", version: "1.0.0", sha256: "aa", tools: [], instructions: "", tick: false, uses: [], ...fields,
    });
    const storeRecord = {
      store: [listing("zanvel-agents", { app: true, version: "2.0.0" }), listing("weather", { uses: ["screen"] }), listing("notes-app", { app: true })],
      installed: [{ listing: listing("clock"), enabled: true }],
    };

    it("fetches the cached record and a refresh at once, and installs by id after asking", async () => {
      const window = await DashboardWindow.open(harness, { appearance, page: "store", replies: pageReplies("store", storeRecord) });
      open.push(window);
      const calls = (await window.calls()).map((call) => call.command);
      expect(calls.filter((command) => command.startsWith("dashboard_store_"))).toEqual(["dashboard_store_get", "dashboard_store_refresh", "dashboard_store_get"]);
      await window.act(() => window.page.locator('[data-listing="weather"]').getByRole("button", { name: "Install" }).click(), []);
      await expect.poll(() => window.dialog().innerText()).toContain("It can see your screen.");
      await window.act(() => window.button("Cancel").click(), []);
      await window.page.locator('[data-listing="weather"]').getByRole("button", { name: "Install" }).click();
      await window.act(() => window.dialog().getByRole("button", { name: "Install" }).click(), [["dashboard_store_install", { id: "weather" }]]);
      await window.act(() => window.page.locator('[data-listing="notes-app"]').getByRole("button", { name: "Install" }).click(), []);
      await window.act(() => window.dialog().getByRole("button", { name: "Install" }).click(), [["dashboard_store_install", { id: "notes-app" }]]);
      await window.act(() => window.page.locator('[data-builtin="zanvel-chat"]').getByRole("button", { name: "Install" }).click(), [
        ["dashboard_store_install", { id: "zanvel-agents" }],
      ]);
    });

    it("shows a failed install in the banner", async () => {
      const replies = pageReplies("store", storeRecord);
      replies.dashboard_store_install = { $reject: "checksum mismatch" };
      const window = await show("store", replies);
      await window.page.locator('[data-listing="weather"]').getByRole("button", { name: "Install" }).click();
      await window.dialog().getByRole("button", { name: "Install" }).click();
      await expect.poll(() => window.page.getByText("checksum mismatch").count()).toBe(1);
      await window.act(() => window.button("Dismiss").click(), []);
      expect(await window.page.getByText("checksum mismatch").count()).toBe(0);
    });

    it("opens apps by id, switches add-ons and installed extensions", async () => {
      const window = await show("store", pageReplies("store", { ...storeRecord, appVersions: { "zanvel-agents": "2.0.0" } }));
      await window.act(() => window.page.locator('[data-builtin="zanvel-chat"]').getByRole("button", { name: "Open" }).click(), [
        ["dashboard_store_open_app", { id: "zanvel-agents" }],
      ]);
      await window.act(() => window.page.locator('[data-addon="agents"]').getByRole("button", { name: "Remove" }).click(), [
        ["dashboard_store_toggle_addon", { id: "agents", added: false }],
      ]);
      await window.act(() => window.switchNamed("Enable CLOCK").click(), [["dashboard_store_set_enabled", { id: "clock", enabled: false }]]);
      await window.act(() => window.page.locator('[data-installed="clock"]').getByRole("button", { name: "Remove" }).click(), [["dashboard_store_uninstall", { id: "clock" }]]);
      await window.act(() => window.button("Refresh").click(), [["dashboard_store_refresh"]]);
      await window.act(() => window.button("Share your own extension on GitHub").click(), [["dashboard_open_url", { url: "https://github.com/zanvel/extensions" }]]);
    });

    it("shows a listing's problem only among the installed and a missing companion app as not installable", async () => {
      const record = { store: [listing("clock", { version: "2.0.0" })], installed: [{ listing: listing("clock"), enabled: true }], problems: { clock: "failed to load" } };
      const window = await show("store", pageReplies("store", record));
      await expect.poll(() => window.page.locator('[data-installed="clock"]').innerText()).toContain("failed to load");
      expect(await window.page.locator('[data-listing="clock"]').innerText()).not.toContain("failed to load");
      expect(await window.page.locator('[data-listing="clock"]').getByRole("button", { name: "Update" }).count()).toBe(1);
      expect(await window.page.locator('[data-builtin="zanvel-chat"]').getByRole("button", { name: "Install" }).isDisabled()).toBe(true);
    });

    it("hides the agents page once the add-on is removed", async () => {
      const window = await show("store");
      await window.setReplies({ dashboard_store_toggle_addon: withRecord("store", { addons: [{ id: "agents", name: "Agent Sessions", summary: "", added: false }] }) });
      await window.page.locator('[data-addon="agents"]').getByRole("button", { name: "Remove" }).click();
      await expect.poll(() => window.page.locator('[data-nav="agents"]').count()).toBe(0);
    });
  });

  describe("updates", () => {
    const offer = { hasActionableUpdate: true, available: { version: "0.2.0", build: 42, notes: "One\n\nTwo\nThree\nFour\nFive\nSix\nSeven", url: "", size: 1 } };

    it("shows one state and no check in a build where updates are not available", async () => {
      const unavailable = "Updates are not available in this build: it carries no release key to check releases with.";
      const window = await show("updates", pageReplies("updates", { unavailable }));
      await expect.poll(() => window.page.locator("[data-updates-unavailable]").innerText()).toBe(unavailable);
      const text = await window.page.locator(".dash-scroll").innerText();
      expect(text).toContain("No automatic checks in this build.");
      expect(text).not.toContain("Click Check Now");
      expect(await window.page.locator(".dash-error").count()).toBe(0);
      expect(await window.button("Check Now").isDisabled()).toBe(true);
    });

    it("checks, skips and keeps the user name field", async () => {
      const window = await show("updates", pageReplies("updates", offer));
      await expect.poll(() => window.page.locator(".dash-tile .dash-caption").count()).toBe(7);
      await window.act(() => window.button("Check Now").click(), [["dashboard_updates_check"]]);
      // Every record taken resets the field: the user types once the skip's record is in.
      await window.setReplies({ dashboard_updates_skip: withRecord("updates", { ...offer, githubUsername: "monalisa" }) });
      await window.act(() => window.button("Skip Build").click(), [["dashboard_updates_skip"]]);
      const name = window.page.getByLabel("GitHub username");
      await expect.poll(() => name.inputValue()).toBe("monalisa");
      await window.act(async () => {
        await name.fill("octo");
        await name.blur();
      }, [["dashboard_updates_set_github_username", { username: "octo" }]]);
      await window.act(() => window.button("Open CLA.md on GitHub").click(), [["dashboard_open_url", { url: "https://github.com/zanvel/zanvel/blob/main/CLA.md" }]]);
    });

    it("shows only the error beside a status, and a local build's commit", async () => {
      const window = await show("updates", pageReplies("updates", { channel: "local", shortCommit: "abc1234", errorMessage: "Download failed", statusMessage: "Downloading…", lastChecked: "just now" }));
      const text = () => window.page.locator('[data-section="Current Build"]').innerText();
      await expect.poll(text).toContain("Download failed");
      expect(await text()).not.toContain("Downloading…");
      expect(await text()).toContain("Local build");
      expect(await text()).toContain("abc1234");
      expect(await text()).toContain("Last checked just now.");
      // The last check failed, so it did not find the build up to date.
      expect(await window.page.locator('[data-section="Release Updates"]').innerText()).toContain("Click Check Now to check github.com for new releases.");
    });

    it("says the build is the latest only after a check that succeeded", async () => {
      const window = await show("updates", pageReplies("updates", { lastChecked: "just now", statusMessage: "You're running the latest release of Zanvel." }));
      await expect.poll(() => window.page.locator('[data-section="Release Updates"]').innerText()).toContain("You're running the latest release of Zanvel.");
    });

    it("polls while an install runs", async () => {
      const replies = pageReplies("updates", offer);
      replies.dashboard_updates_install = { $hold: true };
      const window = await show("updates", replies);
      await window.clearCalls();
      await window.button("Install Update").click();
      await expect.poll(async () => (await window.calls()).filter((call) => call.command === "dashboard_updates_get").length).toBeGreaterThanOrEqual(2);
      const calls = await window.calls();
      expect(calls[0].command).toBe("dashboard_updates_install");
      expect(await window.button("Installing…").isDisabled()).toBe(true);
    });

    it("keeps a user name being typed while an install's polls come in, and sends it on leaving", async () => {
      const replies = pageReplies("updates", { ...offer, githubUsername: "monalisa" });
      replies.dashboard_updates_install = { $hold: true };
      const window = await show("updates", replies);
      const name = window.page.getByLabel("GitHub username");
      await expect.poll(() => name.inputValue()).toBe("monalisa");
      await window.button("Install Update").click();
      await name.fill("octo");
      await window.clearCalls();
      await expect.poll(async () => (await window.calls()).filter((call) => call.command === "dashboard_updates_get").length).toBeGreaterThanOrEqual(2);
      expect(await name.inputValue()).toBe("octo");
      await window.act(() => name.blur(), [["dashboard_updates_set_github_username", { username: "octo" }]]);
    });
  });

  describe("help", () => {
    it("replays the onboarding and quits", async () => {
      const window = await show("help");
      await expect.poll(() => window.page.getByText("Your Linux").count()).toBe(1);
      await window.act(() => window.button("Replay Onboarding").click(), [["dashboard_help_action", { action: "replayOnboarding" }]]);
      await window.act(() => window.button("Quit Zanvel").click(), [["dashboard_help_action", { action: "quit" }]]);
    });
  });
});
