// Runs the built page application in Debian's chromium against the fake shell.
import { createReadStream, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import type { AddressInfo } from "node:net";
import { chromium, type Browser, type Page } from "playwright-core";
import { execFileSync } from "node:child_process";
import { expect } from "vitest";
import { parseDashboardPage } from "../src/views/dashboard/pageList";
import { installFakeShell, type ReplyTable } from "./fakeShell";

const uiRoot = join(__dirname, "..");
const fixtureFolder = join(uiRoot, "src", "views", "dashboard", "fixtures");

function fixture(name: string): unknown {
  return JSON.parse(readFileSync(join(fixtureFolder, `${name}.json`), "utf8"));
}

// The replies of the demo data: every page command answers its page's fixture record.
export function demoReplies(): ReplyTable {
  const replies: ReplyTable = {};
  const pages: Record<string, string[]> = {
    home: ["dashboard_home"],
    help: ["dashboard_help_get"],
    privacy: ["dashboard_privacy_get", "dashboard_privacy_pause_capture", "dashboard_privacy_set_ignore_list", "dashboard_privacy_set_startup"],
    agents: ["dashboard_agents_get", "dashboard_agents_update"],
    timeline: ["dashboard_timeline_get"],
    account: [
      "dashboard_account_get", "dashboard_account_update_provider", "dashboard_account_sign_out", "dashboard_account_save_gateway",
      "dashboard_account_send_invite", "dashboard_account_cloud_context", "dashboard_account_check_access",
    ],
    voice: ["dashboard_voice_get", "dashboard_voice_update"],
    appearance: ["dashboard_appearance_get", "dashboard_appearance_update"],
    connections: [
      "dashboard_connections_get", "dashboard_connections_add_server", "dashboard_connections_remove_server",
      "dashboard_connections_toggle_server", "dashboard_connections_toggle_skill", "dashboard_connections_github_disconnect",
      "dashboard_connections_calendar_disconnect",
    ],
    store: [
      "dashboard_store_get", "dashboard_store_install", "dashboard_store_refresh", "dashboard_store_uninstall",
      "dashboard_store_set_enabled", "dashboard_store_toggle_addon",
    ],
    updates: ["dashboard_updates_get", "dashboard_updates_check", "dashboard_updates_install", "dashboard_updates_skip", "dashboard_updates_set_github_username"],
    memory: ["dashboard_memory_get", "dashboard_memory_update", "dashboard_memory_delete", "dashboard_memory_save_core"],
    reminders: ["dashboard_reminders_get", "dashboard_reminders_cancel", "dashboard_reminders_update"],
  };
  for (const [name, commands] of Object.entries(pages)) for (const command of commands) replies[command] = fixture(name);
  replies.dashboard_account_test_provider = "Connected to Zanvel Cloud";
  replies.dashboard_account_create_token = "zt_demo_token";
  replies.dashboard_memory_dream = true;
  return replies;
}

export function withRecord(name: string, fields: Record<string, unknown>): Record<string, unknown> {
  return { ...(fixture(name) as Record<string, unknown>), ...fields };
}

// Every command of a page answers the same changed record.
export function pageReplies(name: string, fields: Record<string, unknown>): ReplyTable {
  const base = demoReplies();
  const original = JSON.stringify(fixture(name));
  const changed = withRecord(name, fields);
  for (const [command, reply] of Object.entries(base)) if (JSON.stringify(reply) === original) base[command] = changed;
  return base;
}

const MIME: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function serve(folder: string): Promise<Server> {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(folder, path === "/" ? "index.html" : path);
    if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": MIME[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function chromiumPath(): string {
  const candidates = [process.env.CHROMIUM_PATH, "/usr/bin/chromium", "/usr/lib/chromium/chromium"].filter(Boolean) as string[];
  const found = candidates.find((path) => existsSync(path));
  if (!found) throw new Error("chromium is not installed (Debian package chromium)");
  return found;
}

export type Harness = { browser: Browser; origin: string; close(): Promise<void> };

// Uses the bundle named by DASHBOARD_DIST (the build's own), else bundles into a scratch folder.
export async function startHarness(): Promise<Harness> {
  let folder = process.env.DASHBOARD_DIST;
  let scratch: string | null = null;
  if (!folder || !existsSync(join(folder, "index.html"))) {
    scratch = mkdtempSync(join(tmpdir(), "dashboard-pages-"));
    folder = scratch;
    // A separate process: the test runner's NODE_ENV would make a development bundle.
    const vite = join(uiRoot, "node_modules", ".bin", "vite");
    execFileSync(vite, ["build", "--logLevel", "error", "--outDir", scratch, "--emptyOutDir"], {
      cwd: uiRoot,
      env: { ...process.env, NODE_ENV: "production" },
      stdio: "inherit",
    });
  }
  if (!readdirSync(folder).includes("index.html")) throw new Error(`no index.html in ${folder}`);
  const server = await serve(folder);
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: ["--no-sandbox"] });
  const port = (server.address() as AddressInfo).port;
  return {
    browser,
    origin: `http://127.0.0.1:${port}`,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      if (scratch) rmSync(scratch, { recursive: true, force: true });
    },
  };
}

export type Call = { command: string; args: unknown };

export class DashboardWindow {
  readonly errors: string[] = [];

  constructor(readonly page: Page) {
    page.on("pageerror", (error) => this.errors.push(error.message));
  }

  // Without a shell (a plain browser) the page is only loaded: nothing can announce it.
  static async open(harness: Harness, options: { page?: string; appearance?: string; replies?: ReplyTable; shell?: boolean }): Promise<DashboardWindow> {
    const context = await harness.browser.newContext({ viewport: { width: 920, height: 700 } });
    const page = await context.newPage();
    const window = new DashboardWindow(page);
    if (options.shell !== false) await page.addInitScript(installFakeShell, options.replies ?? demoReplies());
    const query = new URLSearchParams({ view: "dashboard" });
    if (options.page) query.set("page", options.page);
    if (options.appearance) query.set("appearance", options.appearance);
    await page.goto(`${harness.origin}/index.html?${query}`);
    if (options.shell === false) await page.locator(".dash-root").waitFor();
    else await window.readyFor(parseDashboardPage(options.page));
    return window;
  }

  // Closes the window; a page that threw meanwhile fails the test.
  async close(): Promise<void> {
    await this.page.context().close();
    expect(this.errors).toEqual([]);
  }

  emitted(): Promise<{ event: string; payload: unknown }[]> {
    return this.page.evaluate(() => (window as unknown as { __dashEmitted: { event: string; payload: unknown }[] }).__dashEmitted);
  }

  async readyFor(page: string, count = 1): Promise<void> {
    await expect
      .poll(async () => (await this.emitted()).filter((entry) => entry.event === "dashboard-ready" && (entry.payload as { page: string }).page === page).length)
      .toBeGreaterThanOrEqual(count);
  }

  calls(): Promise<Call[]> {
    return this.page.evaluate(() => (window as unknown as { __dashCalls: Call[] }).__dashCalls);
  }

  async clearCalls(): Promise<void> {
    await this.page.evaluate(() => (window as unknown as { __dashCalls: Call[] }).__dashCalls.splice(0));
  }

  setReplies(replies: ReplyTable): Promise<void> {
    return this.page.evaluate((table) => {
      Object.assign((window as unknown as { __dashReplies: ReplyTable }).__dashReplies, table);
    }, replies);
  }

  // Answers the calls waiting at the gate `name` (a reply written as {"$gate": name, "reply": …}).
  openGate(name: string): Promise<void> {
    return this.page.evaluate((gate) => (window as unknown as { __dashOpenGate: (n: string) => void }).__dashOpenGate(gate), name);
  }

  fire(event: string, payload: unknown): Promise<void> {
    return this.page.evaluate(([name, value]) => (window as unknown as { __dashFire: (e: unknown, p: unknown) => void }).__dashFire(name, value), [event, payload]);
  }

  // Waits until exactly these commands (in this order) were sent since the last clear.
  async expectCalls(expected: [string, unknown?][]): Promise<void> {
    const wanted = expected.map(([command, args]) => ({ command, args: args ?? {} }));
    await expect.poll(() => this.calls()).toEqual(wanted);
  }

  // Runs the action and checks that it sent exactly these commands.
  async act(action: () => Promise<unknown>, expected: [string, unknown?][]): Promise<void> {
    await this.clearCalls();
    await action();
    await this.expectCalls(expected);
  }

  button(name: string, exact = true) {
    return this.page.getByRole("button", { name, exact });
  }

  switchNamed(name: string) {
    return this.page.getByRole("switch", { name, exact: true });
  }

  dialog() {
    return this.page.getByRole("dialog");
  }
}
