// The ink view's frame; its page fills it in.
export function InkPage() {
  return <div data-view="ink" />;
}
