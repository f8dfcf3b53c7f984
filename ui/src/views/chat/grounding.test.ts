import { describe, expect, it } from "vitest";
import type { ChatSource } from "./chatRecords";
import { mergeSourcesAndCitations, normalSourceUrl, readGrounding } from "./grounding";

describe("normalSourceUrl", () => {
  it.each([
    ["https://WWW.Example.com/a/?utm_medium=x&keep=1&FBCLID=2#frag", "https://example.com/a?keep=1"],
    ["https://example.com/", "https://example.com/"],
    ["https://example.com/?gclid=1", "https://example.com/"],
    ["  Not A URL  ", "not a url"],
  ])("%s becomes %s", (url, form) => {
    expect(normalSourceUrl(url)).toBe(form);
  });
});

describe("mergeSourcesAndCitations", () => {
  const source = (url: string, title: string, site: string, more: Partial<ChatSource> = {}): ChatSource => ({ url, title, site, ...more });

  it("keeps the first source of an address and fills its gaps from later ones", () => {
    const merged = mergeSourcesAndCitations(
      [
        source("https://a.test/x", "a.test", "a.test"),
        source("https://b.test", "B", "b"),
        source("https://www.a.test/x/#p", "Real title", "A site", { image: "i.png", snippet: "s" }),
        source("https://a.test/x?utm_source=q", "Other", "Other"),
      ],
      [
        { text: "one", sources: [2, 3] },
        { text: " one ", sources: [1, 9] },
        { text: "two", sources: [9] },
        { text: "  ", sources: [0] },
        { text: "three", sources: [1, 1, 0] },
      ],
    );
    expect(merged.sources).toEqual([
      { url: "https://a.test/x", title: "Real title", site: "a.test", image: "i.png", snippet: "s" },
      { url: "https://b.test", title: "B", site: "b" },
    ]);
    expect(merged.citations).toEqual([
      { text: "one", sources: [0, 1] },
      { text: "three", sources: [1, 0] },
    ]);
  });

  it("keeps a good title against a later one", () => {
    const merged = mergeSourcesAndCitations([source("https://a.test", "Good", "a"), source("https://a.test", "Later", "b")], []);
    expect(merged.sources).toEqual([source("https://a.test", "Good", "a")]);
  });
});

describe("readGrounding", () => {
  it("numbers sources after the existing ones and drops citations without a known source", () => {
    const found = readGrounding(
      {
        webSearchQueries: ["q", 3],
        groundingChunks: [{ web: { uri: "https://x.test/p" } }, { web: { title: "no uri" } }, { web: { uri: "::bad", title: "" } }],
        groundingSupports: [
          { segment: { text: "cited" }, groundingChunkIndices: [0, 1, 2, "0"] },
          { segment: { text: "lost" }, groundingChunkIndices: [1] },
          { segment: {} },
        ],
      },
      3,
    );
    expect(found.queries).toEqual(["q"]);
    expect(found.sources).toEqual([
      { url: "https://x.test/p", title: "x.test", site: "x.test" },
      { url: "::bad", title: "::bad", site: "::bad" },
    ]);
    expect(found.citations).toEqual([{ text: "cited", sources: [3, 4] }]);
  });
});
