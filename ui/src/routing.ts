// The view switch: the "view" value of the window's address picks the one page a window shows
// for its whole life. Compared exactly; anything else, or none, is the island.

export const ROUTED_VIEWS = [
  "chat",
  "hoop",
  "ink",
  "lasso",
  "cursor-halo",
  "writer",
  "field-face",
  "onboarding",
  "dashboard",
  "issue",
] as const;

export type ViewName = (typeof ROUTED_VIEWS)[number] | "island";

export function viewFromSearch(search: string): ViewName {
  const value = new URLSearchParams(search).get("view");
  const match = ROUTED_VIEWS.find((view) => view === value);
  return match ?? "island";
}
