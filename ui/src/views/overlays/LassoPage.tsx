// The lasso view's frame; its page fills it in.
export function LassoPage() {
  return <div data-view="lasso" />;
}
