// The island view's frame; its page fills it in.
export function IslandPage() {
  return <div data-view="island" />;
}
