import { afterEach, describe, expect, it } from "vitest";
import PIECES from "./pieces.js?raw";
import { makeRunner } from "./runner";

const runner = makeRunner();
const g = globalThis as Record<string, unknown>;
const draw = (program: string) => {
  const marks = runner.runCode(PIECES + "\n" + program, 1200, 900);
  expect(marks.error).toBeNull();
  return marks;
};
const texts = (marks: ReturnType<typeof draw>) => marks.filter((m) => m.do === "text").map((m) => m.text);

afterEach(() => {
  delete g.__hideLoneSources;
  delete g.__hostDrawsWindows;
});

describe("paper", () => {
  it("returns the area under heading and subtitle", () => {
    const marks = draw("const a = paper(100, 100, 400, 300, { heading: 'Why the sky is blue', subtitle: 'light  scatters' })\ndot(a.x, a.y, 1)");
    const d = marks[marks.length - 1].at as number[];
    expect(d[0]).toBe(100);
    expect(d[1]).toBeCloseTo(187.4);
    expect(texts(marks)).toContain("light scatters");
  });

  it.each([
    ["five words become the title", "one two three four five", "one two three four five"],
    ["six words leave the bar empty", "one two three four five six", null],
  ])("%s", (_n, heading, title) => {
    const marks = draw(`paper(100, 100, 400, 300, { heading: '${heading}' })`);
    const bar = marks.filter((m) => m.do === "text" && m.style === "ui");
    expect(bar.length ? bar[0].text : null).toBe(title);
  });

  it("makes one window mark when the page paints windows", () => {
    g.__hostDrawsWindows = true;
    const marks = draw("paper(100, 100, 400, 300)");
    expect(marks).toHaveLength(1);
    expect(marks[0]).toMatchObject({ do: "window", role: "paper", inner: [100, 100, 400, 300], board: "grid", header: 28, pad: 24 });
  });
});

describe("credits", () => {
  it("draws each site once and nothing without sites", () => {
    const marks = draw("paper(100, 100, 400, 300)\nsources(100, 420, [['www.a.com', 'A'], ['https://A.com/x', 'again'], ['b.org']])\nsources(0, 0, [['', 'none']])");
    expect(texts(marks).filter((t) => ["Sources", "A", "again", "b.org"].includes(t as string))).toEqual(["Sources", "A", "b.org"]);
    expect(marks.filter((m) => m.do === "image").map((m) => m.query)).toEqual(["favicon: a.com", "favicon: b.org"]);
  });

  it("writes credits called far below a card under that card", () => {
    const marks = draw("paper(100, 100, 400, 300)\nsources(700, 880, [['a.com']])");
    const line = marks.filter((m) => m.role === "source" && m.do === "text");
    expect(line[0]).toMatchObject({ onWindow: [100, 100], sourceLine: 100 + 300 + 24 + 0.7 * 13, at: [100, 433.1] });
  });

  it("hides lone credits when asked", () => {
    g.__hideLoneSources = true;
    expect(draw("sources(100, 100, [['a.com']])")).toHaveLength(0);
  });
});

describe("photos and ties", () => {
  it("uses one article for one photo", () => {
    const marks = draw("photo(100, 100, 200, 150, 'cat', 'A cat', { from: 'https://news.io/a' })\nphoto(500, 100, 200, 150, 'dog', 'A dog', { from: 'https://news.io/a' })");
    expect(marks.filter((m) => m.do === "image").map((m) => m.query)).toEqual(["page: https://news.io/a :: cat", "dog"]);
  });

  it("ties nothing from inside the photo", () => {
    const marks = draw("const p = photo(100, 100, 200, 150, 'cat', 'A cat')\nconst t = tie([150, 150], p)\ndot(0, 0, t === null ? 1 : 2)");
    expect(marks[marks.length - 1].r).toBe(1);
  });

  it("ties a row to the box edge", () => {
    const m = draw("tie([0, 50], [100, 0, 100, 100])")[0];
    expect(m).toMatchObject({ do: "arrow", role: "tie", tieTo: [100, 0, 100, 100, 6, 8], pts: [[0, 50], [94, 50]] });
  });
});

describe("ready-made cards", () => {
  it("drops steps from the end of a long job line", () => {
    const marks = draw("jobTicket(100, 100, { title: 'Plan', steps: ['find flights.', 'compare prices', 'book the cheapest one'] })");
    const plan = texts(marks).find((t) => String(t).startsWith("I'll"));
    expect(plan).toBe("I'll find flights \u00b7 compare prices");
    expect(String(plan).length).toBeLessThanOrEqual(52);
  });

  it("keeps one step however long", () => {
    const marks = draw("jobTicket(100, 100, { steps: ['a very long first step that goes on and on and on forever', 'b'] })");
    expect(texts(marks).find((t) => String(t).startsWith("I'll"))).toBe("I'll a very long first step that goes on and on and on forever");
  });

  it("offers a hand-off button on the ticket", () => {
    const r = draw("const t = jobTicket(100, 100, { title: 'Go', handOff: { task: 'x' } })\ndot(t.button[0], t.button[1], 1)");
    expect(r.find((m) => m.role === "button" && m.do === "dot")!.payload).toBe(JSON.stringify({ text: "Go", kind: "handoff", value: { task: "x" } }));
  });

  it.each([["ab", 54], ["abc", 40], ["abcd", 40], ["abcde", 30]])("dreamMedal writes %s at %i", (big, size) => {
    const marks = draw(`dreamMedal(300, 300, '${big}')`);
    expect(marks.find((m) => m.do === "text")!.size).toBe(size);
  });
});
