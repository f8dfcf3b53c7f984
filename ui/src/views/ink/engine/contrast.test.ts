import { describe, expect, it } from "vitest";
import {
  bandBrightness, belongsToWindow, blend, isChromatic, knockoutFor, lumaOf, MarkGround, readableColour, readableOver,
  type Box, type Ground,
} from "./contrast";
import type { Mark } from "./marks";

const flat = (v: number) => () => v;

describe("brightness and hue", () => {
  it.each([["#FFFFFF", 1], ["#000000", 0], ["blue", 0.35], ["#1F5FCC", 0.35], ["red-ish", null], ["#FFF", null]])("luma of %s", (c, v) => {
    const got = lumaOf(c);
    if (v === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(v, 3);
  });

  it.each([["#1F5FCC", true], ["#7E838D", false], ["#808080", false], ["coral", true]])("%s is chromatic: %s", (c, v) => {
    expect(isChromatic(c)).toBe(v);
  });

  it("blends a tint over a colour", () => {
    expect(blend("#FFFFFF", "#000000", 0.5)).toBe("#808080");
  });
});

describe("readable ink", () => {
  it.each<[string, number, boolean, string]>([
    ["#1F5FCC", 0.1, true, "#6d97de"],
    ["#7E838D", 0.1, true, "#C9CDD4"],
    ["#1F5FCC", 0.1, false, "#1F5FCC"],
    ["#30333A", 0.05, false, "#FFFFFF"],
    ["#30333A", 0.1, true, "#FFFFFF"],
    ["#FFFFFF", 0.9, true, "#15171C"],
    ["#FFD84D", 0.9, false, "#CCAD3E"],
    ["#FFFFFF", 0.95, false, "#15171C"],
    ["#30333A", 0.9, true, "#30333A"],
  ])("%s over %d (words %s) reads as %s", (colour, under, words, out) => {
    expect(readableOver(colour, under, words)).toBe(out);
  });

  it("shades a hue toward black on a bright ground until it differs enough", () => {
    const out = readableOver("#5AA8F5", 0.8, true);
    expect(out).not.toBe("#5AA8F5");
    expect(Math.abs(lumaOf(out)! - 0.8)).toBeGreaterThanOrEqual(0.3);
    expect(isChromatic(out)).toBe(true);
  });

  it("reads the screen in a band outside the box, by area over the strips it knows", () => {
    const probe = (x: number, y: number) => (y < 0 ? -1 : x < 0 ? 0.2 : 0.6);
    const b = bandBrightness([0, 0, 100, 20], probe)!;
    // The top strip is unknown; the bottom and left strips start left of x = 0.
    const bottom = 116 * 8, left = 8 * 20, right = 8 * 20;
    expect(b).toBeCloseTo((bottom * 0.2 + left * 0.2 + right * 0.6) / (bottom + left + right), 6);
    expect(bandBrightness([0, 0, 10, 10], flat(-1))).toBeNull();
  });

  it("keeps the colours of keys, papers and 3D marks, and follows a drawn ground before the screen", () => {
    const box: Box = [10, 10, 60, 30];
    expect(readableColour(new MarkGround({ do: "line", role: "key" }, [], box), "#30333A", flat(0.05))).toBe("#30333A");
    expect(readableColour(new MarkGround({ do: "part3d" }, [], box), "#30333A", flat(0.05))).toBe("#30333A");
    expect(readableColour(new MarkGround({ do: "line" }, [], box), "#30333A", flat(0.05))).toBe("#FFFFFF");
    expect(readableColour(new MarkGround({ do: "line" }, [], box), "#30333A", null)).toBe("#30333A");
    const card: Ground = { box: [0, 0, 200, 200], luma: 0.95, colour: "#FFFFFF", order: 1 };
    expect(readableColour(new MarkGround({ do: "line" }, [card], box), "#30333A", flat(0.05))).toBe("#30333A");
    expect(readableColour(new MarkGround({ do: "text" }, [card], box), "#FFFFFF", flat(0.05))).toBe("#15171C");
  });
});

describe("grounds and windows", () => {
  const win: Mark = { do: "window", at: [0, 0], w: 200, h: 100, inner: [10, 30, 180, 60] };
  const ground: Ground = { box: [0, 0, 200, 100], luma: 0.95, colour: "#F4F1EA", order: 1, window: win };

  it.each<[string, Box, boolean, boolean]>([
    ["tagged", [500, 500, 510, 510], true, true],
    ["mostly over", [150, 50, 250, 60], false, true],
    ["centre on it", [170, 70, 230, 120], false, true],
    ["a row just below", [20, 120, 180, 140], false, true],
    ["too far below", [20, 160, 180, 180], false, false],
    ["too tall a row", [20, 110, 180, 240], false, false],
    ["beside it", [210, 10, 260, 30], false, false],
  ])("%s", (_name, b, tagged, on) => {
    expect(belongsToWindow(b, [0, 0, 200, 100], tagged)).toBe(on);
  });

  it("gives words on a card a halo of its colour with the tints over it", () => {
    const words: Mark = { do: "text", text: "hi" };
    const box: Box = [20, 40, 60, 60];
    expect(knockoutFor(new MarkGround(words, [ground], box), [])).toBe("#F4F1EA");
    expect(knockoutFor(new MarkGround(words, [ground], box), [{ box: [0, 0, 100, 100], colour: "#000000", opacity: 0.5, order: 2 }])).toBe("#7A7975");
    expect(knockoutFor(new MarkGround(words, [ground], box), [{ box: [0, 0, 100, 100], colour: "#FFD84D", opacity: 1, order: 2 }])).toBe("#FFD84D");
    expect(knockoutFor(new MarkGround(words, [ground], box), [{ box: [0, 0, 100, 100], colour: "#000000", opacity: 1, order: 0 }])).toBe("#F4F1EA");
    expect(knockoutFor(new MarkGround({ ...words, knockout: false }, [ground], box), [])).toBeNull();
    expect(knockoutFor(new MarkGround({ ...words, role: "cheer" }, [ground], box), [])).toBeNull();
    expect(knockoutFor(new MarkGround({ do: "line" }, [ground], box), [])).toBeNull();
    expect(knockoutFor(new MarkGround(words, [ground], [300, 300, 320, 320]), [])).toBeNull();
    expect(knockoutFor(new MarkGround(words, [{ ...ground, colour: null }], box), [])).toBeNull();
  });

  it("follows a window's live box as it grows", () => {
    const grown: Mark = { ...win };
    const g: Ground = { ...ground, window: grown };
    const words: Mark = { do: "text", text: "x" };
    expect(knockoutFor(new MarkGround(words, [g], [20, 300, 60, 320]), [])).toBeNull();
    grown.h = 400;
    expect(knockoutFor(new MarkGround(words, [g], [20, 300, 60, 320]), [])).toBe("#F4F1EA");
  });
});
