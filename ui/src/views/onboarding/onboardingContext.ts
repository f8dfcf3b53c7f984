// What every onboarding panel reads: the state, the action road and the accent colour.
import { createContext, useContext } from "react";
import { defaultOnboardingState, type OnboardingState } from "./onboardingState";
import type { OnboardingAction } from "./pageRules";

export type OnboardingContextValue = {
  state: OnboardingState;
  send(action: OnboardingAction): void;
  accent: string | null;
};

export const OnboardingContext = createContext<OnboardingContextValue>({
  state: defaultOnboardingState(),
  send: () => undefined,
  accent: null,
});

export function useOnboarding(): OnboardingContextValue {
  return useContext(OnboardingContext);
}
