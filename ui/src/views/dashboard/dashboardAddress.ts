// The dashboard's appearance from its address: "light" gives the light theme, anything else dark.
export type DashboardAppearance = "dark" | "light";

export function dashboardAppearance(search: string): DashboardAppearance {
  return new URLSearchParams(search).get("appearance") === "light" ? "light" : "dark";
}
