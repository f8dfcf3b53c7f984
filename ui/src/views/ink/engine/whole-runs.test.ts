import { describe, expect, it } from "vitest";
import { makeRunner } from "./runner";
import { runLive, runnablePrefix } from "./whole-runs";

const runner = makeRunner();

describe("running a whole program as the live drawing does", () => {
  it("keeps the marks made before a failing statement and its error", () => {
    const r = runLive(runner, "dot(10, 10)\nsay('two dots')\ndot(20, 20)\nnope()\ndot(30, 30)\n", 400, 300);
    expect(r.filter((m) => m.do === "dot").length).toBe(2);
    expect(r.error).toContain("nope");
    expect(r.says.map((s) => s.text)).toEqual(["two dots"]);
  });

  it("draws the same marks as one run of a clean program", () => {
    const code = "const a = 3\nfor (let i = 0; i < a; i++) dot(10 * i, 10)\nrect(20, 20, 50, 30)";
    const live = runLive(runner, code, 400, 300);
    expect(live.error).toBeNull();
    expect(JSON.parse(JSON.stringify(Array.from(live)))).toEqual(JSON.parse(JSON.stringify(Array.from(runner.runCode(code, 400, 300)))));
  });
});

describe("the longest runnable prefix", () => {
  it.each([
    ["a clean program whole", "dot(1, 1)\ndot(2, 2)", "dot(1, 1)\ndot(2, 2)", 2],
    ["nothing when the first statement fails", "nope()\ndot(2, 2)", "", 0],
    ["up to the failing statement", "dot(1, 1)\ndot(2, 2)\nrect(0, 0, 5, 5)\nnope()\ndot(3, 3)", "dot(1, 1)\ndot(2, 2)\nrect(0, 0, 5, 5)", 3],
    ["up to an unfinished statement", "dot(1, 1)\ndot(2, 2", "dot(1, 1)", 1],
  ])("%s", (_name, code, kept, marks) => {
    const r = runnablePrefix(runner, code, 400, 300);
    expect(r.code.trim()).toBe(kept);
    expect(r.marks).toBe(marks);
  });
});
