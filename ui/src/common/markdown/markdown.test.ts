import { createElement, Fragment } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { CodeCard } from "./CodeCard";
import { renderBubbleInline, renderInline } from "./inline";
import { MarkdownView } from "./MarkdownView";
import { parseMarkdownBlocks } from "./parseMarkdownBlocks";

const html = (text: string, props: { compact?: boolean; streaming?: boolean } = {}) =>
  renderToStaticMarkup(createElement(MarkdownView, { text, ...props }));
const inline = (text: string) => renderToStaticMarkup(createElement(Fragment, null, ...renderInline(text)));
const bubble = (text: string) => renderToStaticMarkup(createElement(Fragment, null, ...renderBubbleInline(text)));

describe("parseMarkdownBlocks", () => {
  it.each([
    ["an empty text", ""],
    ["blank lines", "\n  \n\t\n"],
  ])("gives no blocks for %s", (_what, text) => {
    expect(parseMarkdownBlocks(text)).toEqual([]);
  });

  it("takes an unclosed fence to the end, language lower-cased, lines unchanged", () => {
    expect(parseMarkdownBlocks("Intro\n```JS\nconst a = 1;\n  b();")).toEqual([
      { kind: "paragraph", text: "Intro" },
      { kind: "code", language: "js", text: "const a = 1;\n  b();" },
    ]);
    expect(parseMarkdownBlocks("```\n# not a heading\n```\nafter")).toEqual([
      { kind: "code", language: "", text: "# not a heading" },
      { kind: "paragraph", text: "after" },
    ]);
  });

  it.each([
    ["# Title", { kind: "heading", level: 1, text: "Title" }],
    ["###### six", { kind: "heading", level: 6, text: "six" }],
    ["####### seven", { kind: "paragraph", text: "####### seven" }],
    ["#word", { kind: "paragraph", text: "#word" }],
    ["---", { kind: "rule" }],
    ["  ***  ", { kind: "rule" }],
    ["- - -", { kind: "list", items: [{ marker: "•", depth: 0, checked: null, text: "- -" }] }],
    ["-*-", { kind: "paragraph", text: "-*-" }],
    ["> one\n>two\nthree", { kind: "quote", text: "one\ntwo" }],
  ])("reads %j", (text, first) => {
    expect(parseMarkdownBlocks(text)[0]).toEqual(first);
  });

  it("reads list markers, numbers, task boxes and depth", () => {
    const [list] = parseMarkdownBlocks("1) one\n2. two\n- [x] done\n* [ ] todo\n    + deep\n\tx tab");
    expect(list).toEqual({
      kind: "list",
      items: [
        { marker: "1.", depth: 0, checked: null, text: "one" },
        { marker: "2.", depth: 0, checked: null, text: "two" },
        { marker: "", depth: 0, checked: true, text: "done" },
        { marker: "", depth: 0, checked: false, text: "todo" },
        { marker: "•", depth: 2, checked: null, text: "deep\nx tab" },
      ],
    });
  });

  it("continues an item on indented lines and ends the list on an unindented one", () => {
    expect(parseMarkdownBlocks("- a\n  more\nplain\n\n- b")).toEqual([
      { kind: "list", items: [{ marker: "•", depth: 0, checked: null, text: "a\nmore" }] },
      { kind: "paragraph", text: "plain" },
      { kind: "list", items: [{ marker: "•", depth: 0, checked: null, text: "b" }] },
    ]);
  });

  it("reads a pipe table only over a separator row", () => {
    expect(parseMarkdownBlocks("| a | b |\n|:--|--:|\n| 1 | 2 |\n3 | 4 | 5\nafter")).toEqual([
      { kind: "table", rows: [["a", "b"], ["1", "2"], ["3", "4", "5"]] },
      { kind: "paragraph", text: "after" },
    ]);
    expect(parseMarkdownBlocks("a | b\nno dashes")).toEqual([{ kind: "paragraph", text: "a | b\nno dashes" }]);
    expect(parseMarkdownBlocks("a | b\n| x- |")).toEqual([{ kind: "paragraph", text: "a | b\n| x- |" }]);
  });

  it("joins paragraph lines and splits on CRLF", () => {
    expect(parseMarkdownBlocks("one\r\ntwo\r\n\r\nthree")).toEqual([
      { kind: "paragraph", text: "one\ntwo" },
      { kind: "paragraph", text: "three" },
    ]);
  });
});

describe("renderInline", () => {
  it.each([
    ["[site](https://a.test/x?y=1)", '<a class="md-link" href="https://a.test/x?y=1" target="_blank" rel="noreferrer">site</a>'],
    ["[site](/relative)", "[site](/relative)"],
    ["[x](javascript:alert(1))", "[x](javascript:alert(1))"],
    ["**b** ~~s~~ `c` *i*", "<strong>b</strong> <del>s</del> <code class=\"drop-inline-code\">c</code> <em>i</em>"],
    ["**bold *italic* text**", "*<em>bold </em>italic<em> text</em>*"],
    ["**open bold", "**open bold"],
    ["`**not bold**`", '<code class="drop-inline-code">**not bold**</code>'],
    ["a\nb", "a<br/>b"],
  ])("renders %j", (text, expected) => {
    expect(inline(text)).toBe(expected);
  });

  it("never lets model text become markup", () => {
    const hostile = '<img src=x onerror="alert(1)"> **<script>x</script>** [<b>l</b>](https://a.test/"onmouseover=)';
    const out = html(hostile);
    expect(out).not.toMatch(/<img|<script|<b>|\sonmouseover=/);
    expect(out).toContain("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;");
    expect(out).toContain("<strong>&lt;script&gt;x&lt;/script&gt;</strong>");
    expect(html("```html\n<iframe src=x></iframe>\n```")).toContain("&lt;iframe src=x&gt;&lt;/iframe&gt;");
  });

  it("formats only bold, code and italic in bubbles", () => {
    expect(bubble("**b** ~~s~~ `c` *i* [l](https://a.test)")).toBe(
      '<strong>b</strong> ~~s~~ <code class="drop-inline-code">c</code> <em>i</em> [l](https://a.test)',
    );
  });
});

describe("MarkdownView", () => {
  it("renders each block kind with its classes", () => {
    const out = html("# H\n##### Five\n\ntext\n\n- [x] done\n  1) n\n\n> q\n\n---\n\n|a|b|\n|-|-|\n|1|2|");
    expect(out).toContain('<div class="md-root">');
    expect(out).toContain('<div class="md-heading md-heading--l1" role="heading" aria-level="1">H</div>');
    expect(out).toContain('class="md-heading md-heading--l3" role="heading" aria-level="5">Five');
    expect(out).toContain('<p class="md-paragraph">text</p>');
    expect(out).toContain('<li class="md-list-item" style="padding-left:0"><span class="md-list-marker" aria-hidden="true">☑</span><span class="md-list-text">done</span></li>');
    expect(out).toContain('style="padding-left:12px"><span class="md-list-marker" aria-hidden="true">1.</span>');
    expect(out).toContain('<blockquote class="md-quote">q</blockquote>');
    expect(out).toContain('<hr class="md-rule"/>');
    expect(out).toContain('<div class="md-table-wrap"><table class="md-table"><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table></div>');
  });

  it("marks compact and streaming, and shows a partial fence as a code card", () => {
    const out = html("## Sub\n```py\nprint(1)", { compact: true, streaming: true });
    expect(out).toContain('<div class="md-root md-root--compact" data-streaming="true">');
    expect(out).toContain("md-heading--l2 md-heading--compact");
    expect(out).toContain('<div class="md-code-card md-code-card--compact">');
    expect(out).toContain('<span class="md-code-lang">py</span>');
    expect(out).toContain("<code>print(1)</code>");
    expect(html("x")).not.toContain("data-streaming");
  });

  it("labels a code card without language as code, with its copy button", () => {
    const out = renderToStaticMarkup(createElement(CodeCard, { language: "", text: "ls" }));
    expect(out).toContain('<span class="md-code-lang">code</span>');
    expect(out).toContain('aria-label="Copy code" title="Copy"');
    expect(out).toContain("<span>Copy</span>");
  });
});
