import { describe, expect, it } from "vitest";
import {
  brushOf, capsText, charCount, clean, ellipseRotation, faceOf, normColor, realTone, shade, specSize, strokeOf, textSize, tone,
} from "./marks";

describe("tones and colour words", () => {
  it.each([
    ["leaf", "#3E9E5C", "#53794A"],
    ["#123456", "#123456", "#123456"],
    ["green", "green", "green"],
  ])("%s resolves on a line and on a figure", (value, line, figure) => {
    expect(tone(value)).toBe(line);
    expect(realTone(value)).toBe(figure);
  });

  it("falls back to the caller's tone, else ink", () => {
    expect(tone("", "sky")).toBe("#5AA8F5");
    expect(tone(undefined)).toBe("#30333A");
  });

  it.each([
    ["Dark-Green", "leaf"], ["GOLD", "sun"], ["light_blue", "sky"], ["navy", "blue"], ["teal", "#2A9D8F"],
    ["turquoise", "#2EC4B6"], ["lilac", "lilac"], ["  #ABCDEF ", "#ABCDEF"], ["chartreuse", "chartreuse"],
  ])("colour word %s is %s", (word, expected) => {
    expect(normColor(word)).toBe(expected);
  });

  it("a figure part coloured green takes the leaf real tone", () => {
    expect(realTone(normColor("green"))).toBe("#53794A");
  });

  it("shades a six-digit hex toward black and passes anything else", () => {
    expect(shade("#FFFFFF", 0.5)).toBe("#808080");
    expect(shade("red", 0.5)).toBe("red");
    expect(shade("#FFF", 0.5)).toBe("#FFF");
  });
});

describe("mark defaults", () => {
  it("draws a request without size on 400 by 300", () => {
    expect(specSize({})).toEqual({ w: 400, h: 300 });
  });

  it("draws an unknown brush as the pen", () => {
    expect(brushOf("crayon")).toEqual({ width: 2.8, alpha: 1 });
    expect(strokeOf({ do: "line", brush: "crayon" })).toEqual({ tone: "#30333A", size: 2.8, alpha: 1 });
  });

  it("edges a filled rectangle without a tone in its shaded fill", () => {
    expect(strokeOf({ do: "rect", fill: "#FFFFFF" })).toEqual({ tone: "#ADADAD", size: 1.6, alpha: 1 });
  });

  it("uses white ink on the sky", () => {
    expect(strokeOf({ do: "line" }, "sky").tone).toBe("#FFFFFF");
  });

  it("floors text at 13 units and a ui text at 8 points", () => {
    const small = textSize({ do: "text", size: 9 }, 1);
    expect(small.size).toBe(13);
    expect(small.warning).toBeTruthy();
    expect(textSize({ do: "text", size: 4, style: "ui" }, 2)).toEqual({ size: 4 });
  });

  it("reads an ellipse rotation above 6.3 as degrees", () => {
    expect(ellipseRotation(45)).toBeCloseTo(Math.PI / 4);
    expect(ellipseRotation(0.5)).toBe(0.5);
  });

  it("sets the card face for all but ui", () => {
    expect(faceOf("title", true).family).toBe("'Barlow', sans-serif");
    expect(faceOf("ui", true).family).toContain("system-ui");
    expect(faceOf("nope", false).size).toBe(20);
  });

  it("spaces caps only in wholly Latin, Greek or Cyrillic text", () => {
    expect(capsText("ab")).toBe("A\u200AB");
    expect(capsText("a日")).toBe("A日");
  });

  it("cleans functions and symbols out of a mark", () => {
    const m = { do: "dot", at: [1, 2], f: () => 1, s: Symbol("x") };
    expect(clean(m)).toEqual({ do: "dot", at: [1, 2] });
  });
});

describe("charCount", () => {
  it.each(["", "Save", "Help is here", "مرحبا", "a😀b", "👩‍💻", "\ud800", "x\udc00y", "\ud83d\ud83d\ude00", "日本語"])("counts %j as Array.from does", (text) => {
    expect(charCount(text)).toBe(Array.from(text).length);
  });
});
