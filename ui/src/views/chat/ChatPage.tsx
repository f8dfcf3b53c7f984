// The chat view's frame; its page fills it in.
export function ChatPage() {
  return <div data-view="chat" />;
}
