// The composer: a growing text area that sends on Enter, and the send or stop button. Renders
// again only when one of its props changed.
import { forwardRef, memo, useCallback, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { Icon } from "../../common/Icon";
import { isSendKey } from "./chatView";

type Props = {
  text: string;
  replying: boolean;
  onText: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
};

const MIN_HEIGHT = 34;
const MAX_HEIGHT = 140;

// Grows the text area with its text between the two heights. It scrolls only once its text is
// taller than that: the height leaves out the borders, so a text area that may always scroll would
// scroll by them, and WebKitGTK redraws its scroll bar at every frame while a reply streams.
function useAutoHeight(text: string) {
  const area = useRef<HTMLTextAreaElement | null>(null);
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, element.scrollHeight))}px`;
    element.style.overflowY = element.scrollHeight > MAX_HEIGHT ? "auto" : "hidden";
  }, [text]);
  return area;
}

export const ChatComposer = memo(forwardRef<HTMLTextAreaElement, Props>(function ChatComposer({ text, replying, onText, onSend, onStop }, ref) {
  const ready = text.trim() !== "";
  const area = useAutoHeight(text);
  const setRefs = useCallback(
    (element: HTMLTextAreaElement | null) => {
      area.current = element;
      if (typeof ref === "function") ref(element);
      else if (ref) ref.current = element;
    },
    [area, ref],
  );
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const key = { key: event.key, shiftKey: event.shiftKey, isComposing: event.nativeEvent.isComposing, keyCode: event.keyCode };
    if (!isSendKey(key)) return;
    event.preventDefault();
    onSend();
  };
  return (
    <div className="chat-composer-bar">
      <textarea
        ref={setRefs}
        className="chat-composer-input"
        rows={1}
        placeholder="Message Zanvel…"
        aria-label="Message Zanvel"
        value={text}
        onChange={(event) => onText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {replying ? (
        <button type="button" className="chat-stop-btn" aria-label="Stop" data-tooltip="Stop" onClick={onStop}>
          <Icon kind="stop" size={12} lineWidth={2} />
        </button>
      ) : (
        <button
          type="button"
          className={ready ? "drop-send-btn drop-send-btn--ready" : "drop-send-btn"}
          aria-label="Send"
          title="Send"
          disabled={!ready}
          onClick={onSend}
        >
          <Icon kind="sendArrow" size={14} lineWidth={2} />
        </button>
      )}
    </div>
  );
}));
