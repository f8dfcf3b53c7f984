import { describe, expect, it } from "vitest";
import { ROUTED_VIEWS, viewFromSearch } from "./routing";

describe("viewFromSearch", () => {
  it.each(ROUTED_VIEWS.map((view) => [view]))("routes view=%s to its page", (view) => {
    expect(viewFromSearch(`?view=${view}`)).toBe(view);
  });

  it.each([
    ["", "no query"],
    ["?page=store", "no view value"],
    ["?view=Chat", "a capital letter"],
    ["?view=island", "the island's own name"],
    ["?view=head-7", "a head window"],
    ["?view=chat%20", "a trailing blank"],
    ["?view=", "an empty value"],
  ])("falls back to the island for %j (%s)", (search) => {
    expect(viewFromSearch(search)).toBe("island");
  });

  it("reads the view beside other parameters, first value winning", () => {
    expect(viewFromSearch("?page=store&view=dashboard&appearance=light")).toBe("dashboard");
    expect(viewFromSearch("?view=writer&view=chat")).toBe("writer");
  });
});
