import { afterEach, describe, expect, it } from "vitest";
import { editEstimate, natural, penDur, setPen, stepKey } from "./timing";
import type { Mark } from "./marks";

const DEFAULTS = setPen();
afterEach(() => {
  setPen({ ...DEFAULTS });
});

describe("pen time", () => {
  it.each([[60, 0.14], [300, 0.5], [1000, 0.7]])("default settings: %i units take %f s", (len, t) => {
    expect(penDur(len)).toBeCloseTo(t);
  });

  it.each([[70, 0.3], [1400, 1.25]])("overlay settings: %i units take %f s", (len, t) => {
    setPen({ per: 1400, base: 0.25, min: 0.3, max: 1.4 });
    expect(penDur(len)).toBeCloseTo(t);
  });

  it("takes only sound settings", () => {
    const s = setPen({ per: 0, base: -0.1, wash: 0, ease: 5, bogus: 1 });
    expect(s).toMatchObject({ per: 600, base: -0.1, wash: true, ease: null });
    expect(s).not.toHaveProperty("bogus");
    expect(setPen({ wash: false }).wash).toBe(false);
  });
});

describe("timing pairs", () => {
  it.each<[string, Mark, number, number]>([
    ["circle without radius", { do: "circle", at: [0, 0] }, penDur(Math.PI * 20 * 1.06), 0.7 * penDur(Math.PI * 20 * 1.06)],
    ["20-character text", { do: "text", text: "a".repeat(20) }, 0.7, 0.413],
    ["together dot", { do: "dot", together: true }, 0.25, 0],
    ["together arrow", { do: "arrow", pts: [[0, 0], [300, 0]], together: true }, 0.66, 0],
    ["marquee frame tint", { do: "poly", pts: [], outline: false, marquee: [1, 2, 3, 4] }, 0.55, 0],
    ["relative path", { do: "path", d: "M0 0 l10 10" }, 0.4, 0.28],
    ["absolute path with exponent", { do: "path", d: "M0 0 L300 1e-5" }, 0.5, 0.35],
    ["unknown kind", { do: "sparkle" }, 0.3, 0.21],
  ])("%s", (_n, m, dur, adv) => {
    const t = natural(m);
    expect(t.dur).toBeCloseTo(dur, 3);
    expect(t.adv).toBeCloseTo(adv, 3);
  });

  it("keys steps by turn", () => {
    expect(stepKey({ do: "dot", step: 2 })).toBe(2);
    expect(stepKey({ do: "dot", step: 2, turn: 3 })).toBe("3/2");
    expect(stepKey(undefined)).toBeUndefined();
  });
});

describe("edit estimates", () => {
  const marks = (n: number) => Array.from({ length: n }, (): Mark => ({ do: "dot" }));
  it.each([
    ["erase", 11, 0.9], ["erase", 21, 0.9], ["startOver", 21, 0.7], ["erase", 0, 0.05], ["startOver", 0, 0.02],
  ] as const)("%s of %i marks takes %f s", (op, n, t) => {
    expect(editEstimate({ op }, marks(n))).toBeCloseTo(t);
  });

  it("replays recolours at the repaint pace", () => {
    expect(editEstimate({ op: "recolor" }, null)).toBe(0.6);
    const t = editEstimate({ op: "recolor" }, [{ do: "text", text: "a".repeat(20) }, { do: "text", text: "a".repeat(20) }]);
    expect(t).toBeCloseTo(0.413 * 0.55 + 0.7 * 0.55);
    expect(editEstimate({ op: "turn" }, null)).toBe(0);
  });
});
