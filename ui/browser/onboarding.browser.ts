// The onboarding page in chromium against a fake shell: a walk through the pre-sign-in steps with
// the voice preview, and the microphone meter fed by "onboarding-state".
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startHarness, type Harness } from "./harness";
import type { ReplyTable } from "./fakeShell";
import { act, button, calls, clearCalls, emitted, fire, openOnboarding, readyFor } from "./onboardingWindow";
import { defaultOnboardingState, type OnboardingState } from "../src/views/onboarding/onboardingState";

const PREVIEW_CLIP = "data:audio/mp4;base64,AAAA";

let harness: Harness;
const pages: Page[] = [];
const errors: string[] = [];

beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});
afterEach(async () => {
  for (const page of pages.splice(0)) await page.context().close();
  expect(errors.splice(0)).toEqual([]);
});

const open = (query: string, size: { width: number; height: number }, replies: ReplyTable | null) =>
  openOnboarding(harness, pages, errors, query, size, replies);

describe("the pre-sign-in walk in the shell", () => {
  it("sends each choice, plays the voice preview and arrives at readyToStart with the summary", async () => {
    const page = await open("", { width: 496, height: 476 }, { onboarding_state: defaultOnboardingState(), onboarding_voice_preview: PREVIEW_CLIP });
    await readyFor(page, "whatIsZanvel");
    expect((await calls(page)).map((call) => call.command)).toEqual(["onboarding_state"]);

    await act(page, () => button(page, "Continue").click(), [{ type: "advancePreSignIn" }]);
    await readyFor(page, "whereZanvelLives");
    await act(page, () => button(page, "Give me a home").click(), [{ type: "advancePreSignIn" }]);
    await act(page, () => button(page, "Add to desktop").click(), [{ type: "setDock", inDock: true }]);
    await readyFor(page, "whereHeardAbout");

    await act(page, () => button(page, "Other").click(), [{ type: "pickDiscovery", channel: "other", detail: "" }]);
    const field = page.getByPlaceholder("Where did you find us?");
    await field.pressSequentially("pod");
    // A state from the core that lags behind the typing does not take letters back while typing.
    await fire(page, { ...defaultOnboardingState(), stage: { kind: "preSignIn", step: "whereHeardAbout" }, pickedDiscoveryChannel: "other", otherDiscoveryDetail: "p" });
    await field.pressSequentially("cast");
    expect(await field.inputValue()).toBe("podcast");
    const last = (await calls(page)).at(-1);
    expect(last).toEqual({ command: "onboarding_action", args: { action: { type: "pickDiscovery", channel: "other", detail: "podcast" } } });
    await act(page, () => button(page, "Continue").click(), [{ type: "advancePreSignIn" }]);
    await readyFor(page, "pickLanguage");

    await act(page, () => page.locator('.onb-lang-row[data-code="sv"]').click(), [{ type: "pickAppLanguage", code: "sv" }]);
    expect(await page.locator(".onb-lang-row.is-selected .onb-lang-native").textContent()).toBe("Svenska");
    await act(page, () => button(page, "Continue").click(), [{ type: "advancePreSignIn" }]);

    await page.getByPlaceholder("Search languages...").fill("  JA ");
    expect(await page.locator(".onb-lang-row .onb-lang-native").allTextContents()).toEqual(["日本語"]);
    await act(page, () => page.locator('.onb-lang-row[data-code="ja"]').click(), [{ type: "pickVoiceLanguage", code: "ja" }]);
    await act(page, () => button(page, "Continue").click(), [{ type: "advancePreSignIn" }]);
    await readyFor(page, "openZanvel");

    await act(page, () => page.locator(".onb-avatar-btn", { hasText: "Pixel" }).click(), [{ type: "pickAppearance", avatar: "pixel", color: null }]);
    await act(page, () => page.locator(".onb-color-btn", { hasText: "Sky" }).click(), [{ type: "pickAppearance", avatar: null, color: "sky" }]);
    await act(page, () => button(page, "Bring me to life").click(), [{ type: "advancePreSignIn" }]);
    await readyFor(page, "hatched");
    expect(await page.locator("svg.onb-brand-mark").count()).toBe(1);

    await clearCalls(page);
    await page.locator(".onb-voice-ticks button", { hasText: "Puc" }).click();
    await expect.poll(() => calls(page)).toEqual([
      { command: "onboarding_action", args: { action: { type: "pickVoice", voiceId: "Puck" } } },
      { command: "onboarding_voice_preview", args: { voiceId: "Puck" } },
      { command: "onboarding_speaker_check", args: {} },
    ]);
    await expect.poll(() => page.evaluate(() => (window as unknown as { __played: unknown[] }).__played)).toEqual([{ src: PREVIEW_CLIP, volume: 0.85 }]);
    expect(await page.locator(".onb-voice-card strong").textContent()).toBe("Puck");
    await act(page, () => button(page, "Power me up").click(), [{ type: "advancePreSignIn" }]);

    await readyFor(page, "skillSelection");
    await act(page, () => page.locator('.onb-skill-card[data-skill="notion"]').click(), [{ type: "toggleSkill", skillId: "notion" }]);
    expect(await page.locator(".onb-count-pill").textContent()).toBe("10 of 25 selected");
    await act(page, () => button(page, "Continue").click(), [{ type: "advancePreSignIn" }]);
    await act(page, () => button(page, "Continue").click(), [{ type: "advancePreSignIn" }]);

    await readyFor(page, "readyToStart");
    expect((await page.locator(".onb-pill-val").allTextContents()).map((text) => text.trim())).toEqual(["Sky", "〰 Puck", "🌐 Svenska", "✦ 10 active"]);
    await act(page, () => button(page, "Install local models").click(), [{ type: "chooseModelPath", path: "local" }]);
    expect(await page.locator(".onb-waiting-line").textContent()).toBe("Finish in the dashboard. I continue when I can think.");
    expect(await page.getByRole("button", { name: "Continue" }).count()).toBe(0);
  });
});

describe("the microphone meter", () => {
  function micState(levels: number[]): OnboardingState {
    return { ...defaultOnboardingState(), stage: { kind: "tutorial", step: "micCheck" }, micLevelsHistory: levels, micConfirmed: true };
  }

  const bars = (page: Page) =>
    page.locator(".onb-mic-bar").evaluateAll((nodes) =>
      nodes.map((node) => ({ height: parseFloat((node as HTMLElement).style.height), lit: node.classList.contains("is-lit") })),
    );

  it("draws the levels of each state event, oldest first, and announces each event", async () => {
    const page = await open("", { width: 556, height: 566 }, { onboarding_state: micState(Array(18).fill(0.08)) });
    await readyFor(page, "micCheck");
    expect(await page.getByRole("meter", { name: "Microphone level meter" }).count()).toBe(1);
    const levels = [0, 0.18, 0.19, 0.72, 1, ...Array(13).fill(0.5)];
    await fire(page, micState(levels));
    await expect.poll(async () => (await bars(page)).slice(0, 5).map((bar) => Math.round(bar.height * 100) / 100)).toEqual([10.72, 14.12, 14.46, 32.48, 42]);
    expect((await bars(page)).slice(0, 5).map((bar) => bar.lit)).toEqual([false, false, true, true, true]);
    expect(await bars(page)).toHaveLength(18);
    expect(await page.locator(".onb-success-pill").textContent()).toBe("✓ loud and clear ٩(◕‿◕)۶");
    const readyCount = async () => (await emitted(page)).filter((entry) => entry.event === "onboarding-ready").length;
    const before = await readyCount();
    await fire(page, micState(levels));
    await expect.poll(readyCount).toBe(before + 1);
  });

  it("draws a state from the core and its new stamp in the task that delivers it", async () => {
    const page = await open("", { width: 556, height: 566 }, { onboarding_state: micState(Array(18).fill(0.08)) });
    await readyFor(page, "micCheck");
    const levels = [...Array(17).fill(0.08), 1];
    // Read before the delivering task ends: a render left to a later task would miss the next frame.
    const seen = await page.evaluate((state) => {
      const stamp = () => [...document.querySelectorAll<HTMLElement>(".ready-stamp > span")].map((pixel) => pixel.style.background).join();
      const before = stamp();
      (window as unknown as { __dashFire: (e: string, p: unknown) => void }).__dashFire("onboarding-state", state);
      const bars = [...document.querySelectorAll<HTMLElement>(".onb-mic-bar")];
      return { newest: parseFloat(bars[17].style.height), stampChanged: stamp() !== before };
    }, micState(levels));
    expect(seen).toEqual({ newest: 42, stampChanged: true });
  });

  it("in screenshot mode without the shell, Test mic lights the newest bar and drops the oldest", async () => {
    const page = await open("&step=micCheck&clean=1", { width: 556, height: 566 }, null);
    await button(page, "Test mic").click();
    await expect.poll(async () => {
      const all = await bars(page);
      return [all.length, Math.round(all[17].height * 100) / 100, all[17].lit];
    }).toEqual([18, 32.48, true]);
  });
});

describe("the desktop shortcut step", () => {
  it("stays with the reason when the core could not add the shortcut", async () => {
    const lost: OnboardingState = { ...defaultOnboardingState(), stage: { kind: "preSignIn", step: "zanvelGetsLost" } };
    const failure = "The desktop shortcut was not updated: create the desktop folder was not allowed";
    const page = await open("", { width: 496, height: 476 }, { onboarding_state: lost, onboarding_action: { ...lost, dockFailure: failure } });
    await readyFor(page, "zanvelGetsLost");
    expect(await page.getByRole("alert").count()).toBe(0);
    await act(page, () => button(page, "Add to desktop").click(), [{ type: "setDock", inDock: true }]);
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(failure);
    expect(await button(page, "Add to desktop").count()).toBe(1);
  });
});

describe("without a microphone", () => {
  it("the microphone step and the card's microphone step say so and what still works, the card's other steps do not", async () => {
    const note = "No microphone was found. You can still chat with Zanvel by typing, and use the writer with the keyboard.";
    const micCheck: OnboardingState = { ...defaultOnboardingState(), stage: { kind: "tutorial", step: "micCheck" } };
    const page = await open("", { width: 556, height: 566 }, { onboarding_state: micCheck });
    await readyFor(page, "micCheck");
    expect(await page.getByRole("alert").count()).toBe(0);
    await fire(page, { ...micCheck, microphoneMissing: true });
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(note);
    const card = { ...micCheck, stage: { kind: "notchPermissions" as const }, notchCardPhase: "permissionActive", microphoneMissing: true };
    await fire(page, { ...card, activePermissionStep: "microphone" });
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(note);
    for (const other of ["screenRecording", "accessibility"]) {
      await fire(page, { ...card, activePermissionStep: other });
      await expect.poll(() => page.locator(".onb-perm-step").textContent()).toBe(other === "screenRecording" ? "Step 2 of 3" : "Step 3 of 3");
      expect(await page.getByRole("alert").count()).toBe(0);
    }
  });
});

describe("without a speaker", () => {
  const note = "No speaker was found. You can still chat with Zanvel by typing and read her replies.";
  it("the speaker step says so and what still works when the test sound finds no speaker", async () => {
    const speakerCheck: OnboardingState = { ...defaultOnboardingState(), stage: { kind: "tutorial", step: "speakerCheck" } };
    const page = await open("", { width: 556, height: 566 }, { onboarding_state: speakerCheck, onboarding_speaker_test: { $reject: "No speaker was found." } });
    await readyFor(page, "speakerCheck");
    expect(await page.getByRole("alert").count()).toBe(0);
    await button(page, "Play test sound").click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(note);
    expect(await button(page, "I heard it").count()).toBe(1);
  });

  it("the voice step says so when the speaker does not open for the preview", async () => {
    const hatched: OnboardingState = { ...defaultOnboardingState(), stage: { kind: "preSignIn", step: "hatched" } };
    const replies = { onboarding_state: hatched, onboarding_voice_preview: PREVIEW_CLIP, onboarding_speaker_check: { $reject: "No speaker was found." } };
    const page = await open("", { width: 496, height: 476 }, replies);
    await readyFor(page, "hatched");
    expect(await page.getByRole("alert").count()).toBe(0);
    await button(page, "Preview").click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(note);
    await expect.poll(() => page.evaluate(() => (window as unknown as { __played: unknown[] }).__played)).toEqual([{ src: PREVIEW_CLIP, volume: 0.85 }]);
  });
});

describe("the skills step", () => {
  it("keeps a space between a long skill name and its soon badge, on screen and in its name", async () => {
    const skills: OnboardingState = {
      ...defaultOnboardingState(),
      stage: { kind: "preSignIn", step: "skillSelection" },
      unavailableSkillIds: ["ocr-and-documents"],
    };
    // The window's own size at this step.
    const page = await open("", { width: 372, height: 668 }, { onboarding_state: skills });
    await readyFor(page, "skillSelection");
    const card = page.locator('.onb-skill-card[data-skill="ocr-and-documents"]');
    const gap = await card.evaluate((node) => {
      const mark = node.querySelector(".onb-skill-mark")!.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(node.querySelector(".onb-skill-name")!.firstChild!);
      return mark.left - range.getBoundingClientRect().right;
    });
    expect(gap).toBeGreaterThanOrEqual(6);
    expect(await card.getAttribute("aria-label")).toBe(null);
    expect(await card.ariaSnapshot()).toContain('button "OCR & Documents soon Extract text from PDFs and scans"');
  });
});

describe("what the build offers", () => {
  // This machine cannot use most of the preselected skills: every count is of the usable ones.
  const unavailable = ["apple-notes", "apple-reminders", "imessage", "google-workspace", "notion", "linear", "spotify", "excalidraw"];

  it("counts the same skills on the skills step, the ready step and the end panel", async () => {
    const at = (stage: OnboardingState["stage"]): OnboardingState => ({ ...defaultOnboardingState(), stage, unavailableSkillIds: unavailable });
    const page = await open("", { width: 496, height: 476 }, { onboarding_state: at({ kind: "preSignIn", step: "skillSelection" }) });
    await readyFor(page, "skillSelection");
    expect(await page.locator(".onb-count-pill").textContent()).toBe("3 of 22 selected");
    await fire(page, at({ kind: "preSignIn", step: "readyToStart" }));
    await expect.poll(() => page.locator(".onb-summary-pill", { hasText: "Skills" }).locator(".onb-pill-val").textContent()).toBe("✦ 3 active");
    await fire(page, at({ kind: "completed" }));
    await expect.poll(() => page.locator(".onb-summary-pill", { hasText: "Skills" }).locator(".onb-pill-val").textContent()).toBe("▦ 3 skills");
  });

  it("keeps the sign-in off with the reason in a build without Zanvel Cloud", async () => {
    const reason = "This build has no Zanvel Cloud to sign in to.";
    const ready: OnboardingState = { ...defaultOnboardingState(), stage: { kind: "preSignIn", step: "readyToStart" }, signInUnavailable: reason };
    const page = await open("", { width: 496, height: 476 }, { onboarding_state: ready });
    await readyFor(page, "readyToStart");
    expect(await page.getByTestId("sign-in-unavailable").textContent()).toBe(reason);
    expect(await button(page, "Sign in with Google").isDisabled()).toBe(true);
    await act(page, () => button(page, "Use my own API key").click(), [{ type: "chooseModelPath", path: "ownKey" }]);
  });

  it("does not promise the companion app in a build that cannot install it", async () => {
    const status = "This build has no extension store configured, so Zanvel Chat cannot be installed from it.";
    const noStore: OnboardingState = {
      ...defaultOnboardingState(),
      stage: { kind: "preSignIn", step: "subagents" },
      chatAppInstallable: false,
      subagentsStatus: status,
    };
    const page = await open("", { width: 496, height: 476 }, { onboarding_state: noStore });
    await readyFor(page, "subagents");
    const text = await page.locator(".onb-panel").innerText();
    expect(text).toContain(status);
    expect(text).toContain("Not in this build");
    expect(text).not.toContain("Installs in the background");
    expect(text).not.toContain("Included by default");
    expect(await button(page, "Don't install").count()).toBe(0);
    expect(await page.locator(".onb-install-status").allTextContents()).toEqual(["Not in this build", "Included"]);
  });
});
