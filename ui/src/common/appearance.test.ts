import { describe, expect, it } from "vitest";
import {
  contrastRatio,
  defaultAppearanceValues,
  glassSurface,
  parseColor,
  worstGlassContrast,
  mergeAppearanceValues,
  toRgba,
  userBubbleShadow,
} from "./appearance";
import { darkPalette, lightPalette, basePalette } from "./palette";

describe("glassSurface background", () => {
  it.each([
    ["tinted", 0, "dark", "rgba(40, 40, 44, 0.84)"],
    ["tinted", 1, "dark", "rgba(40, 40, 44, 0.84)"],
    ["tinted", 0.3, "light", "rgba(250, 250, 252, 0.86)"],
    ["clear", 0, "dark", "rgba(40, 40, 44, 0.714)"],
    ["clear", 1, "dark", "rgba(40, 40, 44, 0.655)"],
    ["clear", 0.55, "dark", "rgba(40, 40, 44, 0.655)"],
    ["clear", 0.2, "dark", "rgba(40, 40, 44, 0.672)"],
    ["clear", 0, "light", "rgba(250, 250, 252, 0.9)"],
    ["clear", 1, "light", "rgba(250, 250, 252, 0.76)"],
    ["clear", 0.55, "light", "rgba(250, 250, 252, 0.823)"],
    ["clear", 1.7, "dark", "rgba(40, 40, 44, 0.655)"],
    ["clear", -3, "light", "rgba(250, 250, 252, 0.9)"],
    ["solid", 0.5, "dark", "#28282c"],
    ["solid", 0.5, "light", "#fafafc"],
    ["tinted", 0.5, "sepia", "rgba(250, 250, 252, 0.86)"],
  ])("%s at clarity %s in %s is %s", (style, clarity, appearance, background) => {
    expect(glassSurface({ style, clarity }, appearance).backgroundColor).toBe(background);
  });

  it("blurs every style but solid and takes the text colour of the appearance", () => {
    expect(glassSurface({ style: "clear", clarity: 0.5 }, "dark")).toMatchObject({
      useBlur: true,
      textColor: "rgba(255, 255, 255, 0.95)",
    });
    expect(glassSurface({ style: "solid", clarity: 0.5 }, "light")).toMatchObject({
      useBlur: false,
      textColor: "#121214",
    });
  });
});

describe("glassSurface over a desktop that is not blurred", () => {
  const styles = ["tinted", "clear"];
  const clarities = [0, 0.25, 0.5, 0.75, 1];
  const cases = ["dark", "light"].flatMap((appearance) =>
    styles.flatMap((style) => clarities.map((clarity) => [style, clarity, appearance] as const)),
  );

  it.each(cases)("%s at clarity %s in %s keeps its text at 4.5:1 over black and white", (style, clarity, appearance) => {
    const surface = glassSurface({ style, clarity }, appearance);
    const { rgb, alpha } = parseColor(surface.backgroundColor);
    expect(worstGlassContrast(rgb, alpha, surface.textColor)).toBeGreaterThanOrEqual(4.5);
  });

  it("measures contrast as WCAG does, so that a thinner surface would fail", () => {
    expect(contrastRatio([0, 0, 0], [255, 255, 255])).toBeCloseTo(21, 5);
    expect(contrastRatio([118, 118, 118], [255, 255, 255])).toBeCloseTo(4.54, 2);
    expect(worstGlassContrast([40, 40, 44], 0.504, "rgba(255, 255, 255, 0.95)")).toBeLessThan(4.5);
  });

  it("reads the colour forms of the palette", () => {
    expect(parseColor("#121214")).toEqual({ rgb: [18, 18, 20], alpha: 1 });
    expect(parseColor("rgba(255, 255, 255, 0.95)")).toEqual({ rgb: [255, 255, 255], alpha: 0.95 });
    expect(parseColor("rgb(1, 2, 3)")).toEqual({ rgb: [1, 2, 3], alpha: 1 });
  });
});

describe("glassSurface shadow", () => {
  it("writes highlight, rim and drop shadow for a frosted dark surface", () => {
    expect(glassSurface({ style: "tinted", clarity: 0.55 }, "dark").boxShadow).toBe(
      "inset 0 0.5px 0 rgba(255, 255, 255, 0.38), inset 0 0 0 0.5px rgba(255, 255, 255, 0.28), " +
        "0 4px 14px rgba(0, 0, 0, 0.32), 0 1px 3px rgba(0, 0, 0, 0.22)",
    );
  });

  it("starts with the accent ring when an accent is given", () => {
    const dark = glassSurface({ style: "clear", clarity: 0.2 }, "dark", "rgb(64, 214, 122)");
    expect(dark.boxShadow.startsWith("inset 0 0 0 0.75px rgba(64, 214, 122, 0.28), inset 0 0.5px 0")).toBe(true);
    const light = glassSurface({ style: "solid", clarity: 0.2 }, "light", "rgb(64, 214, 122)");
    expect(light.boxShadow).toBe(
      "inset 0 0 0 0.75px rgba(64, 214, 122, 0.22), inset 0 0 0 0.5px rgba(255, 255, 255, 0.85), " +
        "0 4px 12px rgba(0, 0, 0, 0.14), 0 1px 3px rgba(0, 0, 0, 0.08)",
    );
  });
});

describe("toRgba", () => {
  it.each([
    ["rgb(64, 214, 122)", 0.3, "rgba(64, 214, 122, 0.3)"],
    ["rgb(1,2,3)", 1, "rgba(1, 2, 3, 1)"],
    ["rgb( 1 , 2 , 3 )", 0.5, "rgba(1, 2, 3, 0.5)"],
    ["#ff0000", 0.5, "#ff0000"],
    ["rgba(1, 2, 3, 0.4)", 0.5, "rgba(1, 2, 3, 0.4)"],
    ["red", 0.5, "red"],
  ])("%s with alpha %s gives %s", (color, alpha, expected) => {
    expect(toRgba(color, alpha)).toBe(expected);
  });
});

describe("userBubbleShadow", () => {
  it.each([
    ["dark", "inset 0 0 0 0.5px rgba(255, 255, 255, 0.35), 0 3px 14px rgba(0, 0, 0, 0.30)"],
    ["light", "inset 0 0 0 0.5px rgba(255, 255, 255, 0.28), 0 3px 14px rgba(0, 0, 0, 0.16)"],
    ["other", "inset 0 0 0 0.5px rgba(255, 255, 255, 0.28), 0 3px 14px rgba(0, 0, 0, 0.16)"],
  ])("for %s", (appearance, shadow) => {
    expect(userBubbleShadow(appearance)).toBe(shadow);
  });
});

describe("mergeAppearanceValues", () => {
  const start = defaultAppearanceValues;

  it("takes every valid field", () => {
    const next = mergeAppearanceValues(start, {
      appearance: "light",
      glass: { style: "clear", clarity: 0.2 },
      face: { avatar: "pixel", color: "mint", mood: "sassy" },
    });
    expect(next).toEqual({
      appearance: "light",
      glass: { style: "clear", clarity: 0.2 },
      face: { avatar: "pixel", color: "mint", mood: "sassy" },
    });
  });

  it.each([
    ["an unknown appearance", { appearance: "Dark" }, start],
    ["a clarity sent as text", { glass: { style: "clear", clarity: "0.9" } }, { ...start, glass: { style: "clear", clarity: 0.55 } }],
    ["a clarity that is not finite", { glass: { clarity: Number.NaN } }, start],
    ["a clarity above 1", { glass: { clarity: 1.7 } }, { ...start, glass: { style: "tinted", clarity: 1 } }],
    ["a glass entry that is not an object", { glass: "clear" }, start],
    ["a face entry that is a list", { face: ["glow"] }, start],
    ["an unknown face colour", { face: { color: "red", mood: "calm" } }, { ...start, face: { ...start.face, mood: "calm" } }],
    ["a payload that is not an object", null, start],
  ])("keeps the previous value for %s", (_case, payload, expected) => {
    expect(mergeAppearanceValues(start, payload)).toEqual(expected);
  });
});

describe("palettes", () => {
  it("dark theme keeps the base colours except its own muted text", () => {
    expect(darkPalette.accentSystem).toBe(basePalette.accentSystem);
    expect(darkPalette.textMuted).toBe("rgba(255, 255, 255, 0.62)");
    expect(lightPalette.accentSystem).toBe("rgb(0, 122, 214)");
  });
});
