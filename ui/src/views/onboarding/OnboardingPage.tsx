// The onboarding view's frame; its page fills it in.
export function OnboardingPage() {
  return <div data-view="onboarding" />;
}
