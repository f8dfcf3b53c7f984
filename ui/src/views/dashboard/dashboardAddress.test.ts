import { describe, expect, it } from "vitest";
import { dashboardAppearance } from "./dashboardAddress";

describe("dashboardAppearance", () => {
  it.each([
    ["?view=dashboard&appearance=light", "light"],
    ["?view=dashboard&appearance=dark", "dark"],
    ["?view=dashboard&appearance=Light", "dark"],
    ["?view=dashboard", "dark"],
  ])("%s gives %s", (search, appearance) => {
    expect(dashboardAppearance(search)).toBe(appearance);
  });
});
