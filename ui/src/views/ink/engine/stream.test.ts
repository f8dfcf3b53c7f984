import { describe, expect, it } from "vitest";
import { Stream, type Clock, type StreamOptions } from "./stream";
import type { Mark } from "./marks";

class FakeClock implements Clock {
  t = 0;
  timers: { at: number; fn: () => void; id: number }[] = [];
  #id = 0;
  now() { return this.t; }
  setTimer(fn: () => void, ms: number) { const id = ++this.#id; this.timers.push({ at: this.t + ms / 1000, fn, id }); return id; }
  clearTimer(h: unknown) { this.timers = this.timers.filter((x) => x.id !== h); }
  advance(to: number) {
    for (;;) {
      this.timers.sort((a, b) => a.at - b.at);
      const next = this.timers[0];
      if (!next || next.at > to) break;
      this.timers.shift();
      this.t = next.at;
      next.fn();
    }
    this.t = to;
  }
}

const make = (o: StreamOptions = {}) => {
  const clock = new FakeClock();
  const drawn: number[] = [];
  const done: unknown[] = [];
  let stream: Stream;
  stream = new Stream({
    clock, layout: false, ...o,
    onDraw: (marks) => { for (const m of marks) drawn.push(stream.marks.indexOf(m)); },
    onDone: (report) => done.push(report),
  });
  return { stream, clock, drawn, done };
};

describe("stream", () => {
  it("runs complete statements only, and the same text once", () => {
    const { stream, drawn } = make();
    stream.update("dot(1, 1)\ndot(2,");
    expect(drawn).toEqual([0]);
    stream.update("dot(1, 1)\ndot(2,");
    expect(drawn).toEqual([0]);
    stream.update("dot(1, 1)\ndot(2, 2)\ndot(");
    expect(drawn).toEqual([0, 1]);
  });

  it("takes a line after the marks made before it", () => {
    const { stream } = make({ pace: "on", speech: "external" });
    stream.update("dot(1,1)\nstep(2)\ndot(2,2)\nsay('hi')\ndot(3,3)\nstep(3)\ndot(4,4)\n", true);
    expect(stream.log.marks.map((m) => m.line)).toEqual([-1, 0, 0, 0]);
    expect(stream.lines).toEqual(["hi"]);
  });

  it("finishes an unpaced program at once unless paused", () => {
    const a = make();
    a.stream.update("dot(1,1)", true);
    expect(a.done).toHaveLength(1);
    const b = make();
    b.stream.pause();
    b.stream.update("dot(1,1)", true);
    expect(b.done).toHaveLength(0);
    expect(b.drawn).toEqual([]);
    b.stream.resume();
    expect(b.drawn).toEqual([0]);
    expect(b.done).toHaveLength(1);
  });

  it("draws nothing paced with external speech until the first line starts", () => {
    const { stream, clock, drawn } = make({ pace: "on", speech: "external" });
    stream.update("say('one two')\ndot(1,1)\ndot(2,2)\n", true);
    clock.advance(5);
    expect(drawn).toEqual([]);
    stream.lineStart(0, 5);
    stream.lineEnd(0, 6);
    clock.advance(7);
    expect(drawn).toEqual([0, 1]);
    expect(stream.finished).toBe(true);
  });

  it("finishes now only when paced", () => {
    const a = make();
    a.stream.finishNow();
    expect(a.stream.rushed).toBe(false);
    const b = make({ pace: "on", speech: "external" });
    b.stream.update("say('x')\ndot(1,1)\ndot(2,2)\n", true);
    b.stream.finishNow();
    b.clock.advance(1);
    expect(b.drawn).toEqual([0, 1]);
  });

  it("makes each outlined stroke wait for the last one when sequential", () => {
    const { stream } = make({ sequential: true });
    stream.update("line([[0,0],[300,0]])\ndot(1,1)", true);
    expect(stream.log.marks[0].adv).toBeCloseTo(0.53);
    expect(stream.log.marks[1].adv).toBeCloseTo(0.06);
  });

  it("drops marks not yet drawn", () => {
    const { stream, clock } = make({ pace: "on" });
    stream.update("say('a b c d e f g h i j k l m n o')\ndot(1,1)\ndot(2,2)\ndot(3,3)\ndot(4,4)\ndot(5,5)\n;");
    let n = 0;
    while (![0, 1, 2].every((i) => stream.isReleased(i))) clock.advance((n += 0.01));
    expect(stream.isReleased(3)).toBe(false);
    expect(stream.dropPending()).toBe(3);
    expect(stream.log.marks.filter((m) => m.dropped).map((m) => m.i)).toEqual([3, 4]);
  });

  it("ignores updates after done until reopened", () => {
    const { stream, drawn } = make();
    stream.update("dot(1,1)", true);
    stream.update("dot(1,1)\ndot(2,2)\n", true);
    expect(drawn).toEqual([0]);
    stream.reopen();
    stream.update("dot(1,1)\ndot(2,2)\n", true);
    expect(drawn).toEqual([0, 1]);
  });

  it("reports a sandbox that cannot start and runs nothing", () => {
    const { stream, drawn, done } = make({ sandbox: "worker", makeSandbox: () => null });
    stream.update("dot(1,1)", true);
    expect(drawn).toEqual([]);
    expect(done).toEqual([expect.objectContaining({ errors: ["the drawing sandbox could not start"] })]);
  });

  it("nudges overlapping labelled boxes through the layout check", () => {
    const clock = new FakeClock();
    const marks: Mark[] = [];
    const s = new Stream({ clock, w: 800, h: 600, onDraw: (m) => marks.push(...m) });
    s.update("rect(100,100,100,60)\ntext(110,130,'a',{size:14})\nrect(150,100,100,60)\ntext(160,130,'b',{size:14})", true);
    expect(s.report.nudged).toBe(1);
    expect(marks[2].at).not.toEqual([150, 100]);
  });
});
