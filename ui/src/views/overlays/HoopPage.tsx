// The hoop window's page: draws the picture the island sent through the core, nothing before
// the first one. It says "hoop-ready" as it starts listening so the core sends the last state.
import { useEffect, useState } from "react";
import { emit, isInShell } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { readHoopState, type HoopWireState } from "./hoopDraw";
import { HoopStage } from "./HoopStage";

export function HoopPage() {
  const [state, setState] = useState<HoopWireState | null>(null);
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    void subscriptions.add("hoop-state", (payload) => {
      const next = readHoopState(payload);
      if (next) setState(next);
    });
    void emit("hoop-ready", {}).catch(() => undefined);
    return () => subscriptions.dispose();
  }, []);
  return <div data-view="hoop">{state && <HoopStage state={state} />}</div>;
}
