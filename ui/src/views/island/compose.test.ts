import { describe, expect, it } from "vitest";
import { bubbleItems, chatPlaceholder, pickerRows, projectLetters, sendStep, startsNewChat, tildePath } from "./compose";
import { DEFAULT_APP_STATE, readPrompt, type AppState, type ProjectEntry } from "./islandState";

const line = (id: string, fromUser: boolean, text: string) => ({ id, fromUser, text });
const project = (title: string, path: string): ProjectEntry => ({ title, path, iconPath: null, emoji: null, letters: null, color: null });

describe("drop chat", () => {
  it("adds the nudge as the last bubble unless an assistant line says it", () => {
    expect(bubbleItems({ chat: [line("a", true, "Hi")], nudge: " Hi " }).map((b) => b.id)).toEqual(["a", "proactive-nudge"]);
    expect(bubbleItems({ chat: [line("a", false, "Hi")], nudge: " Hi " }).map((b) => b.id)).toEqual(["a"]);
  });

  const withChat: AppState = { ...DEFAULT_APP_STATE, chat: [line("a", true, "hi")] };
  it.each([
    ["more than 60 s after a close", withChat, false, 0, 60001, true],
    ["within 60 s", withChat, false, 0, 60000, false],
    ["never closed", withChat, false, null, 99999, false],
    ["already open", withChat, true, 0, 99999, false],
    ["no lines", DEFAULT_APP_STATE, false, 0, 99999, false],
    ["a pending reply", { ...withChat, chatReplying: true }, false, 0, 99999, false],
    ["an assistant question", { ...withChat, prompts: [readPrompt({ kind: "zanvelQuestion" }, 0)] }, false, 0, 99999, false],
  ])("reopening %s starts a new chat: %s", (_name, state, wasOpen, closedAt, now, expected) => {
    expect(startsNewChat(state, wasOpen, closedAt, now)).toBe(expected);
  });

  it.each([
    [{ projectPickerOpen: true, chatReplying: true, dropChatKind: null }, "Search…"],
    [{ projectPickerOpen: false, chatReplying: true, dropChatKind: null }, "Zanvel is replying…"],
    [{ projectPickerOpen: false, chatReplying: false, dropChatKind: "complex" }, "Ask Complex"],
    [{ projectPickerOpen: false, chatReplying: false, dropChatKind: null }, "Ask Zanvel"],
  ] as const)("placeholder %#", (state, expected) => {
    expect(chatPlaceholder(state)).toBe(expected);
  });
});

describe("sending a line", () => {
  const listed = [project("Zanvel", "/home/me/zanvel")];
  it.each([
    ["no reply kind", null, null, listed, "send"],
    ["a kind and a project picked", "complex", "/home/me/zanvel", listed, "send"],
    ["a kind, no project, projects listed", "casual", null, listed, "holdForProject"],
    ["a kind, no project, none listed", "complex", null, [], "send"],
  ] as const)("%s: %s", (_name, dropChatKind, dropProjectPath, projects, expected) => {
    expect(sendStep({ dropChatKind, dropProjectPath, projects: [...projects] })).toBe(expected);
  });
});

describe("project picker", () => {
  const projects = [project("Zanvel", "/home/me/zanvel"), project("Notes", "/srv/notes")];
  it.each([
    ["", ["Zanvel", "Notes"], null],
    ["zanvel", ["Zanvel"], null],
    ["srv", ["Notes"], "srv"],
    [" New app ", [], "New app"],
  ])("query %j", (query, titles, create) => {
    const rows = pickerRows(projects, query);
    expect(rows.matches.map((p) => p.title)).toEqual(titles);
    expect(rows.createName).toBe(create);
  });

  it.each([
    ["/home/me/code/app", "~/code/app"],
    ["/Users/me", "~"],
    ["C:\\Users\\me\\src", "~\\src"],
    ["/srv/home/me", "/srv/home/me"],
    ["/Home/me/x", "/Home/me/x"],
  ])("writes %s as %s", (path, expected) => {
    expect(tildePath(path)).toBe(expected);
  });

  it.each([
    ["my new_app", "MN"],
    ["tool", "T"],
    ["  ", "NP"],
  ])("letters of %j", (name, expected) => {
    expect(projectLetters(name)).toBe(expected);
  });
});
