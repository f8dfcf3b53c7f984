import { afterEach, describe, expect, it } from "vitest";
import { fadeFor, ScrollFollower, showingIn, type ScrollArea } from "./scroll";
import { groupCards, hitPart, onCardTest, type CardSource } from "./card-groups";
import { markBox, type Box } from "./sections";
import type { Mark } from "./marks";
import type { Transform } from "./surface";

const g = globalThis as Record<string, unknown>;
afterEach(() => { delete g.__canvasUnitPoints; });

// A drawn card without a document: boxes come from the marks' data and transforms.
function card(marks: Mark[]) {
  const placed: Record<number, Transform> = {};
  const faded: Record<number, number> = {};
  const erased: number[] = [];
  const later: (() => void)[] = [];
  const follower = new ScrollFollower({
    visible: () => marks.map((_, i) => i).filter((i) => marks[i].__erased !== true),
    mark: (i) => marks[i],
    drawn: () => true,
    measured: (i) => markBox(marks[i]),
    place: (i, xf) => { placed[i] = xf; },
    fade: (i, o) => { faded[i] = o; },
    erase: (ms) => { for (const i of ms) { marks[i].__erased = true; erased.push(i); } },
    cardTest: () => onCardTest(marks.filter((m) => m.role === "paper").map((m) => markBox(m)!)),
    later: (fn) => { later.push(fn); },
  });
  const shift = (i: number) => (marks[i].__xf as Transform | undefined)?.slice(1) ?? [0, 0];
  return { follower, placed, faded, erased, later, shift };
}

const ring: Mark = { do: "ellipse", role: "ring", at: [200, 300], rx: 40, ry: 20 };
const paper: Mark = { do: "rect", role: "paper", at: [700, 100], w: 300, h: 400 };

describe("how strongly a mark shows in its area", () => {
  const area = (region: Box | null, lost = false): ScrollArea => ({ id: "a", x: 0, y: 0, region, lost });
  it.each([
    ["40 % inside", [0, 0, 100, 100], [60, 0, 160, 100], 0.2],
    ["80 % inside", [0, 0, 100, 100], [20, 0, 120, 100], 1],
    ["all inside", [0, 0, 100, 100], [10, 10, 90, 90], 1],
    ["30 % inside", [0, 0, 100, 100], [70, 0, 170, 100], 0],
    ["outside", [0, 0, 100, 100], [200, 0, 300, 100], 0],
    ["a flat line on the region", [0, 0, 100, 100], [20, 50, 60, 50], 1],
  ] as [string, Box, Box, number][])("%s", (_name, region, box, opacity) => {
    expect(showingIn(area(region), box)).toBe(opacity);
  });

  it("shows whole without a region and not at all when the page is lost", () => {
    expect(showingIn(area(null), [0, 0, 10, 10])).toBe(1);
    expect(showingIn(area(null, true), [0, 0, 10, 10])).toBe(0);
    expect(fadeFor(0.56)).toBe(0.5);
  });
});

describe("following a scroll", () => {
  it("moves a ring with its page and leaves a paper card where it is", () => {
    const c = card([{ ...ring }, { ...paper }]);
    expect(c.follower.scrollScreenMarks("page", 0, -100, [0, 0, 1280, 800])).toEqual({ moved: 1, riding: 1, hidden: 0 });
    expect(c.shift(0)).toEqual([0, -100]);
    expect(c.placed[0]).toEqual([1, 0, -100]);
    expect(c.shift(1)).toEqual([0, 0]);
    c.follower.scrollScreenMarks("page", 0, -150, null);
    expect(c.shift(0)).toEqual([0, -150]);
  });

  it("fades a ring leaving the region and erases it when its lost page is forgotten", () => {
    const c = card([{ ...ring }, { do: "line", role: "underline", pts: [[100, 700], [300, 700]] }]);
    const r = c.follower.scrollScreenMarks("page", 0, -310, [0, 0, 1280, 800]);
    expect(r).toMatchObject({ riding: 2, hidden: 1 });
    expect(c.faded[0]).toBe(0);
    c.follower.scrollScreenMarks("page", 0, -310, null, { lost: true });
    expect(c.follower.forgetScrollArea("page")).toEqual({ dropped: 2 });
    const d = card([{ ...ring }, { do: "line", role: "underline", pts: [[100, 700], [300, 700]] }]);
    d.follower.scrollScreenMarks("page", 0, -310, [0, 0, 1280, 800]);
    expect(d.follower.forgetScrollArea("page")).toEqual({ dropped: 1 });
    expect(d.erased).toEqual([0]);
    expect(d.shift(1)).toEqual([0, -310]);
  });

  it.each([
    ["50 points away rides with its ring", 50, 1],
    ["80 points away rides on its own", 80, 0.5],
  ])("a name pill %s", (_name, gapPoints, pillOpacity) => {
    g.__canvasUnitPoints = 0.5;
    const top = 300 - 20 - gapPoints / 0.5 - 20;
    const pill = markAt({ do: "text", role: "label" }, [180, top, 220, top + 20]);
    const c = card([{ ...ring }, pill]);
    c.follower.scrollScreenMarks("page", 0, 0, [0, top + 5, 1280, 800]);
    c.follower.scrollScreenMarks("page", 0, -40, null);
    expect(c.shift(0)).toEqual([0, -40]);
    expect(c.follower.ownerOf(1)).toBe(pillOpacity === 1 ? 0 : null);
    expect(c.follower.records.get(1)?.opacity ?? 1).toBe(pillOpacity === 1 ? 1 : 0);
  });

  it("lands a mark of this turn 30 units further along when the page had scrolled", () => {
    const late: Mark = { do: "ellipse", role: "ring", at: [400, 300], rx: 30, ry: 20 };
    const marks: Mark[] = [{ ...ring }, late];
    const c = card(marks);
    c.follower.scrollScreenMarks("page", 0, 0, [0, 0, 1280, 800]);
    c.follower.newScrollTurn(1);
    c.follower.scrollScreenMarks("page", 0, -30, null);
    c.follower.scrollBeforeDraw(late, 1);
    expect(c.shift(1)).toEqual([0, -30]);
    c.follower.scrollScreenMarks("page", 0, -50, null);
    expect(c.shift(1)).toEqual([0, -50]);
    expect(c.shift(0)).toEqual([0, -50]);
  });

  it("hands a highlighted row to a list that starts scrolling inside the page, moved once", () => {
    const row: Mark = { do: "highlight", at: [100, 400], w: 200, h: 20 };
    const c = card([{ ...ring }, row]);
    c.follower.scrollScreenMarks("page", 0, -10, [0, 0, 1280, 800]);
    expect(c.shift(1)).toEqual([0, -10]);
    c.follower.scrollScreenMarks("list", 0, -20, [50, 300, 500, 600], { sx: 0, sy: 0 });
    expect(c.shift(1)).toEqual([0, -30]);
    expect(c.follower.records.get(1)?.area).toBe("list");
    c.follower.scrollScreenMarks("page", 0, -60, null);
    expect(c.shift(1)).toEqual([0, -30]);
    expect(c.shift(0)).toEqual([0, -60]);
  });

  it("passes over what stays put, cards and marks sitting on them", () => {
    const c = card([
      { ...paper }, { do: "text", at: [720, 150], text: "note", w: 60, h: 20 },
      { do: "rect", role: "button", at: [10, 10], w: 80, h: 30 }, { do: "window", at: [0, 0], w: 100, h: 100 },
    ]);
    expect(c.follower.scrollScreenMarks("page", 0, -100, null)).toEqual({ moved: 0, riding: 0, hidden: 0 });
    expect(c.follower.knownOnCard(1)).toBe(true);
  });
});

function markAt(m: Mark, b: Box): Mark {
  return { ...m, do: "rect", at: [b[0], b[1]], w: b[2] - b[0], h: b[3] - b[1] };
}

describe("cards", () => {
  const source = (marks: Mark[], user: Record<number, number> = {}): CardSource => ({
    visible: marks.map((_, i) => i), mark: (i) => marks[i], box: (i) => markBox(marks[i]), scrolled: () => false,
    userCard: (i) => user[i] ?? -1, zoomed: () => false,
  });
  const sheet = (x: number): Mark => ({ do: "rect", role: "paper", at: [x, 100], w: 200, h: 200 });

  it("tests boxes for sitting on a card by their centre or, unless they point, by most of their area", () => {
    expect(onCardTest([])).toBeNull();
    const test = onCardTest([[100, 100, 300, 300]])!;
    expect(test([305, 200, 315, 210], { do: "dot" })).toBe(true);
    expect(test([200, 120, 440, 180], { do: "text" })).toBe(true);
    expect(test([200, 120, 440, 180], { do: "ellipse", role: "ring" })).toBe(false);
    expect(test([400, 400, 500, 500], { do: "text" })).toBe(false);
  });

  it("joins overlapping sheets into one card until the user has dragged one", () => {
    const marks = [sheet(100), sheet(250), { do: "text", at: [150, 150], text: "a", w: 20, h: 10 } as Mark];
    const one = groupCards(source(marks));
    expect(one.map((c) => c.marks)).toEqual([[0, 1, 2]]);
    expect(one[0].box).toEqual([100, 100, 450, 300]);
    const two = groupCards(source(marks, { 1: 0 }));
    expect(two.map((c) => c.marks)).toEqual([[0, 2], [1]]);
  });

  it("gives a card its largest window and finds the smallest part at a point", () => {
    const marks: Mark[] = [sheet(100), { do: "window", at: [110, 110], w: 150, h: 150, header: 20, title: "Plan" }, { do: "window", at: [120, 120], w: 20, h: 20 }];
    const [c] = groupCards(source(marks));
    expect(c.window).toMatchObject({ index: 1, titleBar: 20, scale: 1, zoomed: false, title: "Plan", has3D: false });
    const parts = [{ id: "p1", marks: [0] }, { id: "p2", marks: [2] }];
    const box = (ms: number[]) => markBox(marks[ms[0]]);
    expect(hitPart(parts, 125, 125, box)).toBe("p2");
    expect(hitPart(parts, 290, 290, box)).toBe("p1");
    expect(hitPart(parts, 125, 125, box, 0)).toBe("p1");
    expect(hitPart(parts, 900, 900, box)).toBeNull();
  });
});
