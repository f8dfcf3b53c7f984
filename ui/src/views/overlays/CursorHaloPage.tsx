// The cursor-halo view's frame; its page fills it in.
export function CursorHaloPage() {
  return <div data-view="cursor-halo" />;
}
