// The confirmation card's data: the card number of the window's address and the core's answer to
// "issue_confirm_get", read strictly (anything but three strings is no card).

export type IssueCard = { repository: string; title: string; body: string };

export function cardNumberFromSearch(search: string): string {
  return new URLSearchParams(search).get("card") ?? "";
}

export function readIssueCard(value: unknown): IssueCard | null {
  if (typeof value !== "object" || value === null) return null;
  const { repository, title, body } = value as Record<string, unknown>;
  if (typeof repository !== "string" || typeof title !== "string" || typeof body !== "string") return null;
  return { repository, title, body };
}

// Escape declines, like Cancel; other keys are left to the page.
export function isDeclineKey(key: string): boolean {
  return key === "Escape";
}
