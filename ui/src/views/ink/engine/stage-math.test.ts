import { describe, expect, it } from "vitest";
import { apply, camera, framing, partMatrix, rotation, spinAxis, stackLabels, type V3 } from "./stage-math";

const close = (a: number[], b: number[]) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i], 5));

describe("stage arithmetic", () => {
  it("frames sample points by their box", () => {
    const points: V3[] = Array.from({ length: 11 }, (_, i) => [-1 + i / 5, i / 10, 0]);
    const f = framing(points);
    close(f.centre, [0, 0.5, 0]);
    expect(f.radius).toBeCloseTo(1, 6);
    expect(f.rise).toBeCloseTo(0.75, 6);
    expect(framing([])).toEqual({ centre: [0, 0, 0], radius: 1, rise: 1 });
    expect(framing([[0, 0, 0], [0, 2, 0]]).radius).toBe(1);
  });

  it("turns right-handed about each axis", () => {
    close(apply(rotation(2, 90), [1, 0, 0]), [0, 1, 0]);
    close(apply(rotation(0, 90), [0, 1, 0]), [0, 0, 1]);
    close(apply(rotation(1, 90), [0, 0, 1]), [1, 0, 0]);
  });

  it.each([[[1, 0, 0], 0], [[0.2, 0.1, -0.9], 2], [[0, 1, 0], 1], ["x", 0], ["z", 2], ["w", 1]])("spins about %j", (axis, i) => {
    expect(spinAxis(axis)).toBe(i);
  });

  it("spins a part of period 4 by 90 degrees a second after the motion is born", () => {
    const part = { at: [0, 0, 0] as V3, born: 0, grow: 0.3 };
    const m = partMatrix(part, [{ kind: "spin", born: 2, period: 4, axis: [0, 1, 0] }], 3);
    close(apply(m, [1, 0, 0]), [0, 0, -1]);
    const early = partMatrix(part, [{ kind: "spin", born: 2, period: 4 }], 1.5);
    close(apply(early, [1, 0, 0]), [1, 0, 0]);
  });

  it("grows a part in, eased, and moves, bobs and pulses it", () => {
    const part = { at: [1, 2, 3] as V3, born: 10, grow: 1 };
    close(apply(partMatrix(part, [], 10.5), [1, 0, 0]), [1 + 0.875, 2, 3]);
    close(apply(partMatrix(part, [], 10), [1, 0, 0]), [1, 2, 3]);
    const path = partMatrix(part, [{ kind: "path", born: 10, period: 2, points: [[0, 0, 0], [4, 0, 0]] }], 11, true);
    close(apply(path, [0, 0, 0]), [2, 0, 0]);
    const bob = partMatrix(part, [{ kind: "bob", born: 10, period: 4, amount: 0.5 }], 11, true);
    close(apply(bob, [0, 0, 0]), [1, 2.5, 3]);
    const pulse = partMatrix(part, [{ kind: "pulse", born: 10, period: 4 }], 11, true);
    close(apply(pulse, [1, 0, 0]), [2.1, 2, 3]);
  });

  it("places a part in its parent's full-size transform", () => {
    const parent = { at: [5, 0, 0] as V3, rotate: [0, 0, 90] as V3, born: 0, grow: 1 };
    const child = { at: [1, 0, 0] as V3, born: 0, grow: 1, parent };
    close(apply(partMatrix(child, [], 50), [0, 0, 0]), [5, 1, 0]);
  });

  it("puts the camera far enough to hold the framing and swings it", () => {
    const f = { centre: [0, 0, 0] as V3, radius: 1, rise: 1 };
    const c = camera(f, {}, 1, 0);
    const half = Math.tan((35 * Math.PI) / 360);
    expect(c.distance).toBeCloseTo(Math.max(1 / half, 1 / half + Math.sin((15 * Math.PI) / 180)) * 1.22, 6);
    expect(c.eye[1]).toBeCloseTo(c.distance * Math.sin((15 * Math.PI) / 180), 6);
    expect(Math.atan2(c.eye[0], c.eye[2])).toBeCloseTo(-0.3, 6);
  });

  it("stacks labels at one point one line apart, the later above", () => {
    const out = stackLabels([{ x: 100, y: 50, width: 40, size: 20 }, { x: 100, y: 50, width: 40, size: 20 }, { x: 300, y: 50, width: 40, size: 20 }]);
    expect(out.map((l) => l.y)).toEqual([50, 50 - 23, 50]);
  });
});
