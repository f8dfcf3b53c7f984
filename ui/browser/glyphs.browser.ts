// Every character the onboarding's pages write (the tray mock's emoji, each language's own name
// in its script, the summary) has a font on this machine, so that no page shows missing-glyph
// boxes: fontconfig, which both engines draw through, is asked for a font holding each one.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const onboarding = join(__dirname, "..", "src", "views", "onboarding");

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// Characters outside ASCII, less the joiners and selectors that draw nothing of their own.
function drawnCharacters(text: string): Set<string> {
  const silent = /[\u200b-\u200f\u2060\ufe00-\ufe0f]/u;
  return new Set([...text].filter((char) => char.codePointAt(0)! > 0x7f && !silent.test(char)));
}

function hasFont(char: string): boolean {
  const charset = `:charset=${char.codePointAt(0)!.toString(16)}`;
  return execFileSync("fc-list", [charset, "family"], { encoding: "utf8" }).trim() !== "";
}

describe("the onboarding's characters", () => {
  it("each have a font that holds them", () => {
    const text = sources(onboarding)
      .map((file) => readFileSync(file, "utf8"))
      .join("\n");
    const characters = drawnCharacters(text);
    for (const sample of ["🔋", "📶", "日", "한", "हि"]) expect(text).toContain(sample);
    const missing = [...characters].filter((char) => !hasFont(char));
    expect(missing).toEqual([]);
  });
});
