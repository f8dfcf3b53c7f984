import { describe, expect, it } from "vitest";
import { allPrompts, DEFAULT_APP_STATE, mergeAppState, readIslandCommand } from "./islandState";

describe("mergeAppState", () => {
  it.each([
    ["takes valid fields", { phase: "speaking", caption: "Hi" }, { phase: "speaking", caption: "Hi" }],
    ["keeps a phase outside the seven", { phase: "dancing" }, {}],
    ["clamps a level above 1", { micLevel: 1.7, outLevel: -2 }, { micLevel: 1, outLevel: 0 }],
    ["keeps a level given as text", { micLevel: "0.4" }, {}],
    ["keeps the kind on another text", { dropChatKind: "other" }, {}],
    ["reads a light appearance and face", { appearance: "light", face: { color: "amber", mood: "odd" } }, { appearance: "light", face: { avatar: "classic", color: "amber", mood: "happy" } }],
    ["keeps lists given as non-lists", { prompts: "x", chat: 3 }, {}],
  ])("%s", (_name, payload, changed) => {
    const start = { ...DEFAULT_APP_STATE, dropChatKind: "casual" as const };
    expect(mergeAppState(start, payload)).toEqual({ ...start, ...changed });
  });

  it("clears the reply kind and the project path on an explicit null", () => {
    const start = { ...DEFAULT_APP_STATE, dropChatKind: "complex" as const, dropProjectPath: "/p" };
    const merged = mergeAppState(start, { dropChatKind: null, dropProjectPath: null });
    expect([merged.dropChatKind, merged.dropProjectPath]).toEqual([null, null]);
  });

  it("repairs list items by their defaults and skips the unreadable", () => {
    const merged = mergeAppState(DEFAULT_APP_STATE, {
      chat: [{ text: "hi" }, 5, { id: "b", fromUser: true, text: "yo" }],
      projects: [{ title: "No path" }, { path: "/home/me/app/" }, { path: "C:\\work\\tool", title: "Tool" }],
      prompts: [{ kind: "strange", questions: [{ options: [{ label: "" }, { label: "A" }] }, "q"] }],
      runningAgents: [{ progress: 3 }],
    });
    expect(merged.chat).toEqual([{ id: "chat-0", fromUser: false, text: "hi" }, { id: "b", fromUser: true, text: "yo" }]);
    expect(merged.projects.map((p) => [p.title, p.path])).toEqual([["app", "/home/me/app/"], ["Tool", "C:\\work\\tool"]]);
    expect(merged.prompts[0]).toMatchObject({ id: "prompt-0", kind: "agentFinished" });
    expect(merged.prompts[0].questions).toEqual([{ id: "q-0", header: "", question: "", options: [{ label: "A", description: "" }], multiSelect: false }]);
    expect(merged.runningAgents[0]).toMatchObject({ id: "job-0", step: "Working…", progress: 1, canSteer: false });
  });

  it("ignores a payload that is no object", () => {
    expect(mergeAppState(DEFAULT_APP_STATE, "app-state")).toBe(DEFAULT_APP_STATE);
  });

  it("orders prompts newest first across both lists", () => {
    const state = mergeAppState(DEFAULT_APP_STATE, {
      prompts: [{ id: "old", createdAt: "2026-01-01" }],
      localAgentPrompts: [{ id: "new", createdAt: "2026-02-01" }],
    });
    expect(allPrompts(state).map((p) => p.id)).toEqual(["new", "old"]);
  });
});

describe("readIslandCommand", () => {
  it.each([
    // What app/island writes: snake_case fields.
    ['{"type":"closeCompose","dismiss_viewed_finished":true}', { type: "closeCompose", dismissViewedFinished: true }],
    ['{"type":"openCompose","focus":false,"for_prompt":true,"prompt_id":"p1"}', { type: "openCompose", focus: false, forPrompt: true, promptId: "p1" }],
    ['{"type":"openPrompt","prompt_id":"p2"}', { type: "openPrompt", focus: true, promptId: "p2" }],
    // camelCase is read too.
    ['{"type":"closeCompose","dismissViewedFinished":true}', { type: "closeCompose", dismissViewedFinished: true }],
    ['{"type":"openCompose","forPrompt":true,"promptId":"p3","draft":"hi"}', { type: "openCompose", focus: true, forPrompt: true, promptId: "p3", draft: "hi" }],
    ['{"type":"closeCompose"}', { type: "closeCompose", dismissViewedFinished: false }],
    ['{"type":"openCompose"}', { type: "openCompose", focus: true, forPrompt: false, promptId: null }],
    ['{"type":"wave"}', null],
    ['{"type":3}', null],
    ['"closeCompose"', null],
  ])("%s", (json, expected) => {
    expect(readIslandCommand(JSON.parse(json))).toEqual(expected);
  });
});
