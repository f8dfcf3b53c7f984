import { describe, expect, it } from "vitest";
import { RevisedFiles } from "./revisedFiles";

describe("RevisedFiles", () => {
  type Step = (files: RevisedFiles) => void;
  // Each case: the steps after a start of "a.json" = "one", and whether a.json's revision differs.
  it.each<[string, Step, boolean]>([
    ["the same text set again", (f) => f.set("a.json", "one"), false],
    ["an equal text made anew", (f) => f.set("a.json", ["o", "n", "e"].join("")), false],
    ["another text of the same length", (f) => f.set("a.json", "two"), true],
    ["deleted and set again with the same text", (f) => (f.delete("a.json"), f.set("a.json", "one")), true],
    ["cleared and set again", (f) => (f.clear(), f.set("a.json", "one")), true],
    ["another file changed", (f) => f.set("b.json", "other"), false],
  ])("%s", (_name, step, changes) => {
    const files = new RevisedFiles([["a.json", "one"]]);
    const before = files.revision("a.json");
    step(files);
    expect(files.revision("a.json") !== before).toBe(changes);
  });

  it("has no revision for a file it does not hold, and numbers every file apart", () => {
    const files = new RevisedFiles([["a.json", "x"]]);
    files.set("b.json", "x");
    expect(files.revision("missing.json")).toBeUndefined();
    expect(files.revision("a.json")).not.toBe(files.revision("b.json"));
    files.delete("a.json");
    expect(files.revision("a.json")).toBeUndefined();
  });
});
