import { describe, expect, it } from "vitest";
import { makeRunner } from "./runner";
import { dropUndrawn } from "./render";

describe("replaying a drawing", () => {
  it("drops what a new turn dropped, keeping the turn marks", () => {
    const marks = Array.from(makeRunner().runCode("dot(1, 1)\ndot(2, 2)\ndot(3, 3)\n__turn(2, 1)\ndot(4, 4)", 400, 300));
    dropUndrawn(marks);
    expect(marks.map((m) => m.__dropped === true)).toEqual([false, true, true, false, false]);
    expect(marks[1]).toMatchObject({ __skip: true, __erased: true });
  });

  it("leaves a turn without a keep index alone", () => {
    const marks = Array.from(makeRunner().runCode("dot(1, 1)\n__turn()\ndot(2, 2)", 400, 300));
    dropUndrawn(marks);
    expect(marks.some((m) => m.__dropped)).toBe(false);
  });
});
