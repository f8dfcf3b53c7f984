// The hoop view's frame; its page fills it in.
export function HoopPage() {
  return <div data-view="hoop" />;
}
