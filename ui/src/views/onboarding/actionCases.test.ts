// The action cases shared with the core: the page's step rules give every expected key.
import { describe, expect, it } from "vitest";
import { applyPageRule, type OnboardingAction } from "./pageRules";
import { defaultOnboardingState, type OnboardingState } from "./onboardingState";

type ActionCase = {
  name: string;
  state?: Record<string, unknown>;
  before?: OnboardingAction[];
  action: OnboardingAction;
  expect: Record<string, unknown>;
};

const tables = import.meta.glob<{ cases: ActionCase[] }>("../../../../testing/onboarding/action_cases.json", { eager: true, import: "default" });
const table = Object.values(tables)[0] ?? { cases: [] };

function startState(patch: Record<string, unknown> = {}): OnboardingState {
  const state = defaultOnboardingState() as unknown as Record<string, unknown>;
  for (const key of Object.keys(patch)) {
    expect(state, `no state key ${key}`).toHaveProperty(key);
    state[key] = patch[key];
  }
  return state as unknown as OnboardingState;
}

describe("shared action cases", () => {
  it("holds cases", () => {
    expect(table.cases.length).toBeGreaterThan(0);
  });

  it.each(table.cases.map((entry) => [entry.name, entry] as const))("%s", (_name, entry) => {
    const state = [...(entry.before ?? []), entry.action].reduce(applyPageRule, startState(entry.state));
    const after = state as unknown as Record<string, unknown>;
    for (const [key, value] of Object.entries(entry.expect)) expect(after[key], key).toEqual(value);
  });
});
