// The ink overlay's page: a transparent, click-through drawing element over the whole window,
// booted and fed by the ink host.
import { useEffect } from "react";
import { emitOutbound, isInShell } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { createInkHost } from "./inkHost";

export function InkPage() {
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    const host = createInkHost({
      doc: document,
      win: window,
      globals: window as unknown as Record<string, unknown>,
      emit: (event, payload) => emitOutbound({ event, payload }),
      listen: (event, handler) => subscriptions.add(event, handler),
      fetchText: (path) => fetch(path),
      drawing: () => document.getElementById("stage"),
    });
    void host.boot();
    return () => {
      host.unmount();
      subscriptions.dispose();
    };
  }, []);
  return (
    <div data-view="ink">
      <div id="stage" style={{ position: "fixed", inset: 0, background: "transparent", pointerEvents: "none" }} />
    </div>
  );
}
