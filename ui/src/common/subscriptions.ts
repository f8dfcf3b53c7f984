// Event subscriptions that follow a component's life: made in a mount effect, undone at
// clean-up, also when a registration completes only after the clean-up ran.
import { listen, type EventHandler, type Unlisten } from "./bridge";

export type ListenFn = (event: string, handler: EventHandler) => Promise<Unlisten>;

export type SubscriptionSet = {
  // Starts one subscription; its handler runs only while the set is active.
  add<T>(event: string, handler: (payload: T) => void): Promise<void>;
  isActive(): boolean;
  // Stops every handler and undoes every subscription, now or when its registration completes.
  dispose(): void;
};

function callUnlisten(unlisten: Unlisten): void {
  void Promise.resolve()
    .then(() => unlisten())
    .catch(() => undefined);
}

export function createSubscriptionSet(listenFn: ListenFn = listen): SubscriptionSet {
  let active = true;
  const unlistens: Unlisten[] = [];

  return {
    async add<T>(event: string, handler: (payload: T) => void): Promise<void> {
      if (!active) return;
      const unlisten = await listenFn(event, (delivery) => {
        if (active) handler(delivery.payload as T);
      });
      if (active) unlistens.push(unlisten);
      else callUnlisten(unlisten);
    },
    isActive: () => active,
    dispose(): void {
      if (!active) return;
      active = false;
      for (const unlisten of unlistens.splice(0)) callUnlisten(unlisten);
    },
  };
}
