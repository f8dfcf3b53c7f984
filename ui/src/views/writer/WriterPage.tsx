// The writer view's frame; its page fills it in.
export function WriterPage() {
  return <div data-view="writer" />;
}
