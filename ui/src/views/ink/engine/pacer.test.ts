import { describe, expect, it } from "vitest";
import { Pacer } from "./pacer";

const dot = { do: "dot" };
const nat = (adv: number, dur = adv) => ({ dur, adv });

describe("line times", () => {
  it("estimates lines back to back", () => {
    const p = new Pacer();
    p.addLine("one two three four five six seven eight nine ten eleven twelve thirteen", 0);
    p.addLine("next", 1);
    expect(p.times(0)).toEqual([0, 5]);
    expect(p.times(1)![0]).toBeCloseTo(5.25);
  });

  it("gives an empty line 0.2 s", () => {
    const p = new Pacer();
    p.addLine("", 3);
    expect(p.times(0)).toEqual([3, 3.2]);
  });

  it("holds strokes of an unreported line and everything after them", () => {
    const p = new Pacer({ speech: "external" });
    p.addLine("a", 0);
    p.addLine("b", 0);
    const a = p.add(dot, 0, 0, nat(0.1));
    const b = p.add(dot, 1, 0, nat(0.1));
    p.assign(a, 0);
    p.assign(b, 1);
    p.start(1, 0);
    p.end(1, 5);
    expect(p.due(1)).toEqual([]);
    expect(p.nextAt(1)).toBeNull();
    p.start(0, 2);
    expect(p.due(2.08).map((i) => i.i)).toEqual([0]);
  });
});

describe("fitting strokes to a line", () => {
  const closedLine = (avail: number) => {
    const p = new Pacer({ speech: "external", lead: 0, tail: 0 });
    p.addLine("x", 0);
    p.start(0, 0);
    p.end(0, avail);
    const a = p.add(dot, 0, 0, nat(0.5));
    const b = p.add(dot, 1, 0, nat(0.5, 0.5));
    p.assign(a, 0);
    p.assign(b, 0);
    p.closeAll();
    p.nextAt(0);
    return [a, b];
  };

  it.each([[2, 2, 2], [3, 2, 4]])("a closed line with %i s available: pace %i, spread %i", (avail, pace, spread) => {
    const [a, b] = closedLine(avail);
    expect(a.p).toBe(pace);
    expect(a.gap).toBeCloseTo(0.5 * spread);
    expect(b.t! + b.dur * b.p).toBeCloseTo(avail);
  });

  it("caps an open line at pace 1.3", () => {
    const p = new Pacer({ speech: "external" });
    p.addLine("x", 0);
    p.start(0, 0);
    p.end(0, 10);
    const a = p.add(dot, 0, 0, nat(0.5));
    p.assign(a, 0);
    p.nextAt(0);
    expect(a.p).toBe(1.3);
  });

  it("rushes a line with no time left", () => {
    const p = new Pacer({ speech: "external", lead: 0, tail: 0.97 });
    p.addLine("x", 0);
    p.start(0, 0);
    p.end(0, 1);
    const a = p.add(dot, 0, 0, nat(0.5));
    p.assign(a, 0);
    p.nextAt(0);
    expect(a.p).toBe(0.35);
  });

  it("finishes now quickly and in order", () => {
    const p = new Pacer({ speech: "external" });
    for (let i = 0; i < 10; i++) p.add(dot, i, 0, nat(0.5));
    p.rush();
    p.nextAt(1);
    expect(p.items.map((i) => i.t)).toEqual(p.items.map((_, k) => expect.closeTo(1 + 0.06 * k)));
    expect(p.items.every((i) => i.p === 0.35)).toBe(true);
  });

  it("keeps a released stroke's gap before the next", () => {
    const p = new Pacer();
    const a = p.add(dot, 0, 0, nat(0.3));
    const b = p.add(dot, 1, 0, nat(0.3));
    p.assign(a, -1);
    p.assign(b, -1);
    expect(p.due(4).map((i) => i.i)).toEqual([0]);
    expect(p.nextAt(4.1)).toBeCloseTo(4.3);
  });

  it("never drops a released stroke", () => {
    const p = new Pacer();
    const a = p.add(dot, 0, 0, nat(0.1));
    const b = p.add(dot, 1, 0, nat(0.1));
    p.assign(a, -1);
    p.assign(b, -1);
    p.due(0);
    expect(p.drop(() => true).map((i) => i.i)).toEqual([1]);
    expect(p.items).toHaveLength(1);
  });
});
