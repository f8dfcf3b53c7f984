// The onboarding tour, permission card and completion panel in chromium: what the frames show and
// send at their edges.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startHarness, type Harness } from "./harness";
import type { ReplyTable } from "./fakeShell";
import { act, button, calls, clearCalls, fire, hitReports, openOnboarding, readyFor } from "./onboardingWindow";
import { defaultOnboardingState, type OnboardingState } from "../src/views/onboarding/onboardingState";

const TOUR = { width: 556, height: 566 };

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

const open = (query: string, size: { width: number; height: number }, replies: ReplyTable | null = null) =>
  openOnboarding(harness, pages, errors, query, size, replies);

function tourState(step: string, fields: Partial<OnboardingState> = {}): OnboardingState {
  return { ...defaultOnboardingState(), stage: { kind: "tutorial", step }, ...fields };
}

const dots = (page: Page) =>
  page.locator(".onb-dot-btn").evaluateAll((nodes) => nodes.map((node) => ({ title: node.getAttribute("title"), enabled: !(node as HTMLButtonElement).disabled })));

describe("the tour frame in preview", () => {
  it("hides Back on micCheck, shows twelve dots with only the first open, and leads to the next lesson", async () => {
    const page = await open("&step=micCheck", TOUR);
    const back = page.getByRole("button", { name: "‹ Back" });
    expect(await back.isDisabled()).toBe(true);
    expect(await back.evaluate((node) => getComputedStyle(node).opacity)).toBe("0");
    const shown = await dots(page);
    expect(shown).toHaveLength(12);
    expect(shown.filter((dot) => dot.enabled).map((dot) => dot.title)).toEqual(["Mic"]);
    await page.getByTestId("tour-next").click();
    expect(await page.locator(".onb-title").first().textContent()).toBe("Can you hear me?");
    expect((await dots(page)).filter((dot) => dot.enabled).map((dot) => dot.title)).toEqual(["Mic", "Speaker"]);
  });

  it("opens on the finale with the jumper, and keeps the jumper hidden in screenshot mode", async () => {
    const page = await open("&step=finale&jumper=1", TOUR);
    expect(await page.locator(".onb-panel-tour").getAttribute("data-step")).toBe("finale");
    expect(await page.locator(".onb-jumper-pill.is-selected").textContent()).toBe("E12 Finale");
    expect(await page.getByTestId("tour-next").textContent()).toBe("You're all set");
    const clean = await open("&step=finale&jumper=1&clean=1", TOUR);
    expect(await clean.locator(".onb-jumper-bar").count()).toBe(0);
  });

  it("starts each practice box from the state's text, whatever was typed into the box before", async () => {
    const page = await open("&step=emailDraft", TOUR);
    const box = page.locator(".onb-textarea");
    await box.fill("typed into the e-mail box");
    expect(await page.getByTestId("completion-hint").textContent()).toBe("Double-tap Right Ctrl, say nothing, then tap once more to write the reply.");
    await page.getByTestId("tour-next").click();
    expect(await page.locator(".onb-textarea").inputValue()).toBe("");
    expect(await page.getByTestId("completion-hint").count()).toBe(0);
    await page.getByTestId("tour-next").click();
    expect(await page.locator(".onb-textarea").inputValue()).toBe("hey can u send me the goat pics");
  });

  it("skipping through the win-back card ends on the completion panel with the sample asks", async () => {
    const page = await open("&step=voiceHello", TOUR);
    await page.getByRole("button", { name: "Skip demo" }).click();
    expect(await page.locator(".onb-panel-tour .onb-overlay-scrim .onb-winback-card").count()).toBe(1);
    await page.getByRole("button", { name: "fine, i'll keep going" }).click();
    expect(await page.locator(".onb-winback-card").count()).toBe(0);
    await page.getByRole("button", { name: "Skip demo" }).click();
    await page.getByRole("button", { name: "nah, i'm good" }).click();
    const panel = page.locator(".onb-panel-done");
    expect(await panel.locator(".onb-subtitle").textContent()).toContain("skipped? very brave.");
    expect(await panel.locator(".onb-ask-card").allTextContents()).toHaveLength(4);
    await panel.locator(".onb-ask-card", { hasText: "Show me a heart in 3D" }).click();
    expect(await panel.locator(".onb-spoken-bubble").textContent()).toBe("“Show me a heart in 3D”");
    expect((await panel.locator(".onb-pill-val").allTextContents()).map((text) => text.trim())).toEqual(["Mint", "〰 Aoede", "▦ 11 skills"]);
    await page.getByRole("button", { name: "↺ Replay the welcome tour" }).click();
    expect(await page.locator(".onb-panel-intro").getAttribute("data-step")).toBe("whatIsZanvel");
  });
});

describe("the tour and the card in the shell", () => {
  it.each([
    ["after the tour", false],
    ["after a skipped tour", true],
  ])("the end panel %s ends the onboarding by its close button and by Escape", async (_, skippedTour) => {
    const done = { ...defaultOnboardingState(), stage: { kind: "completed" as const }, skippedTour };
    const page = await open("", { width: 516, height: 476 }, { onboarding_state: done });
    await readyFor(page, "completed");
    const close = page.getByRole("button", { name: "Close", exact: true });
    expect(await close.isVisible()).toBe(true);
    await act(page, () => close.click(), [{ type: "close" }]);
    await fire(page, done);
    await act(page, () => page.keyboard.press("Escape"), [{ type: "close" }]);
  });

  it("reports the permission card and its guide as the only parts of the window that take the pointer", async () => {
    const card = { ...defaultOnboardingState(), stage: { kind: "notchPermissions" as const }, notchCardPhase: "permissionActive", showPermissionGuide: true };
    const page = await open("", { width: 536, height: 586 }, { onboarding_state: card });
    await readyFor(page, "notchPermissions");
    const drawn = await page.locator(".onb-panel-perms, .onb-guide-strip").evaluateAll((nodes) =>
      nodes.map((node) => {
        const r = node.getBoundingClientRect();
        const x = Math.floor(r.left);
        const y = Math.floor(r.top);
        return { x, y, width: Math.ceil(r.right) - x, height: Math.ceil(r.bottom) - y };
      }),
    );
    expect(drawn).toHaveLength(2);
    await expect.poll(async () => (await hitReports(page)).at(-1)).toEqual(drawn);
  });

  it("Escape does not end the onboarding before its end", async () => {
    const page = await open("", TOUR, { onboarding_state: tourState("micCheck") });
    await readyFor(page, "micCheck");
    await clearCalls(page);
    await page.keyboard.press("Escape");
    await page.waitForTimeout(200);
    expect(await calls(page)).toEqual([]);
  });

  it("shakes once for an out-of-turn notice and not again for a second notice", async () => {
    const page = await open("", TOUR, { onboarding_state: tourState("drawDemo") });
    await readyFor(page, "drawDemo");
    await page.evaluate(() => {
      const host = window as unknown as { __shakes: number };
      host.__shakes = 0;
      new MutationObserver((records) => {
        for (const record of records) {
          const node = record.target as HTMLElement;
          if (node.classList.contains("is-shaking") && !(record.oldValue ?? "").includes("is-shaking")) host.__shakes += 1;
        }
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["class"], attributeOldValue: true });
    });
    const shakes = () => page.evaluate(() => (window as unknown as { __shakes: number }).__shakes);
    await fire(page, tourState("drawDemo", { outOfTurnNotice: "sorry, let me finish the tour first. you can send this right after!" }));
    await expect.poll(shakes).toBe(1);
    expect(await page.locator(".onb-out-of-turn").textContent()).toContain("✋ sorry, let me finish the tour first.");
    await fire(page, tourState("drawDemo", { outOfTurnNotice: "another notice" }));
    await expect.poll(() => page.locator(".onb-out-of-turn").textContent()).toContain("another notice");
    expect(await shakes()).toBe(1);
    await act(page, () => page.getByRole("button", { name: "Dismiss" }).click(), [{ type: "dismissOutOfTurn" }]);
    expect(await page.locator(".onb-panel-tour.is-shaking").count()).toBe(0);
  });

  it("sends the name line for an empty first-words field", async () => {
    const page = await open("", TOUR, { onboarding_state: tourState("voiceHello") });
    await readyFor(page, "voiceHello");
    await page.getByRole("button", { name: "Not in the mood to talk? Type" }).click();
    await act(page, () => button(page, "Send").click(), [{ type: "awaitVoiceHello", typed: "My name is friend" }]);
    await expect.poll(() => page.getByTestId("tour-failure").innerText()).toContain("I can't answer yet. Sign in or turn on local models first.");
    expect(await page.locator(".onb-success-pill").count()).toBe(0);
    expect(await page.getByTestId("tour-next").textContent()).toBe("Next →");
  });

  it("shows the first words' ✓ only beside the model's answer", async () => {
    const page = await open("", TOUR, { onboarding_state: tourState("voiceHello", { canTalk: true }) });
    await readyFor(page, "voiceHello");
    await page.getByRole("button", { name: "Not in the mood to talk? Type" }).click();
    await page.getByPlaceholder("Or type here").fill("hi");
    await act(page, () => button(page, "Send").click(), [{ type: "awaitVoiceHello", typed: "hi" }]);
    await expect.poll(() => page.locator(".onb-status-pill").textContent()).toBe("thinking…");
    expect(await page.locator(".onb-success-pill").count()).toBe(0);
    await fire(page, tourState("voiceHello", { canTalk: true, voiceHelloState: "waiting", tourFailure: { step: "voiceHello", text: "Model qwen3:8b could not be reached" } }));
    await expect.poll(() => page.getByTestId("tour-failure").innerText()).toContain("Model qwen3:8b could not be reached");
    expect(await page.locator(".onb-success-pill").count()).toBe(0);
    await fire(page, tourState("voiceHello", { canTalk: true, voiceHelloState: "done", voiceHelloReply: "Hi! I'm Zanvel.", completedTutorialSteps: ["voiceHello"] }));
    await expect.poll(() => page.locator(".onb-success-pill").textContent()).toBe("✓ nice to meet you (◠‿◠)");
    expect(await page.getByTestId("tour-failure").count()).toBe(0);
  });

  it("does not send a blank interview answer and sends a trimmed one", async () => {
    const page = await open("", TOUR, { onboarding_state: tourState("zanvelInterview") });
    await readyFor(page, "zanvelInterview");
    const field = page.getByPlaceholder("Type your answer…");
    await field.fill("   ");
    expect(await button(page, "Send").isDisabled()).toBe(true);
    await clearCalls(page);
    await field.press("Enter");
    expect(await calls(page)).toEqual([]);
    await act(page, async () => {
      await field.fill("  building things ");
      await field.press("Enter");
    }, [{ type: "submitInterview", answer: "building things" }]);
    expect(await page.locator(".onb-chat-bubble.is-user").allTextContents()).toEqual(["building things"]);
  });

  it("walks the permission card from the microphone to the tour invitation", async () => {
    const card: OnboardingState = { ...defaultOnboardingState(), stage: { kind: "notchPermissions" }, notchCardPhase: "permissionActive", showPermissionGuide: true };
    const page = await open("", { width: 536, height: 586 }, { onboarding_state: card });
    await readyFor(page, "notchPermissions");
    expect(await page.locator(".onb-guide-strip").textContent()).toContain("I'm Zanvel — allow microphone access above.");
    const grant = { type: "advancePermission", simulateGrant: true };
    await act(page, () => button(page, "Allow Microphone").click(), [grant]);
    expect(await page.locator(".onb-perm-step").textContent()).toBe("Step 2 of 3");
    expect(await page.locator(".onb-mini-pill.is-ok").allTextContents()).toEqual(["✓ Mic"]);
    await act(page, () => button(page, "Done").click(), [grant]);
    await act(page, () => button(page, "Grant Accessibility").click(), [grant]);
    await readyFor(page, "tourInvite");
    expect(await page.locator(".onb-panel-invite").count()).toBe(1);
  });

  it.each([
    ["emailDraft", "written at your cursor", "Model qwen3:8b did not return JSON (24 chars)"],
    ["dictation", "typed from your voice", "No microphone: no input device"],
    ["editText", "changed as you typed", "Zanvel returned no text."],
    ["textMode", "the composer is open in my drop", "Zanvel is still busy with the last job."],
  ])("%s shows ✓ only once its practice took place, and a failure's words with the way on", async (step, done, failure) => {
    const failed = tourState(step, { tourFailure: { step, text: failure } });
    const page = await open("", TOUR, { onboarding_state: failed });
    await readyFor(page, step);
    await expect.poll(() => page.getByTestId("tour-failure").innerText()).toContain(failure);
    expect(await page.locator(".onb-success-pill").count()).toBe(0);
    expect(await page.getByTestId("tour-next").textContent()).toBe("Next →");

    await fire(page, tourState(step, { tourFailure: { step: "drawDemo", text: "elsewhere" } }));
    await expect.poll(() => page.getByTestId("tour-failure").count()).toBe(0);

    await fire(page, tourState(step, { completedTutorialSteps: [step] }));
    await expect.poll(() => page.locator(".onb-success-pill").textContent()).toBe(`✓ ${done}`);
    expect(await page.getByTestId("tour-failure").count()).toBe(0);
    await act(page, () => page.getByTestId("tour-next").click(), [{ type: "advanceTutorial" }]);
  });
});
