// The writer's view state inside the shell: the core's answer to "writer_state" at start and each
// "writer-state" event, normalised; outside the shell the start value stays.
import { useEffect, useState } from "react";
import { invoke, isInShell } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { defaultAppearanceValues, mergeAppearanceValues, type AppearanceValues } from "../../common/appearance";
import { readWriterState, type WriterViewState } from "./writerState";

export function useWriterState(start: WriterViewState, onEvent: (state: WriterViewState) => void = () => undefined) {
  const [state, setState] = useState(start);
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    void subscriptions.add("writer-state", (payload) => {
      const next = readWriterState(payload);
      onEvent(next);
      setState(next);
    });
    invoke("writer_state")
      .then((answer) => {
        if (subscriptions.isActive()) setState(readWriterState(answer));
      })
      .catch(() => undefined);
    return () => subscriptions.dispose();
  }, []);
  return state;
}

// The island's appearance values from "app-state", inside the shell.
export function useAppearanceValues(): AppearanceValues {
  const [values, setValues] = useState(defaultAppearanceValues);
  useEffect(() => {
    if (!isInShell()) return;
    const subscriptions = createSubscriptionSet();
    void subscriptions.add("app-state", (payload) => setValues((old) => mergeAppearanceValues(old, payload)));
    return () => subscriptions.dispose();
  }, []);
  return values;
}
