// The field-face view's frame; its page fills it in.
export function FieldFacePage() {
  return <div data-view="field-face" />;
}
