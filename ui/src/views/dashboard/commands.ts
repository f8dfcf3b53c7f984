// The dashboard's command layer: commands counted while they run, the readiness announcement
// that waits for them with its ready stamp, the navigation event and link opening.
import { emit, invoke, isInShell, listen, type Unlisten } from "../../common/bridge";

let pendingCount = 0;
let idleWaiters: (() => void)[] = [];

function settleOne(): void {
  pendingCount -= 1;
  if (pendingCount > 0) return;
  const waiters = idleWaiters;
  idleWaiters = [];
  for (const wake of waiters) wake();
}

export function pendingDashboardCommands(): number {
  return pendingCount;
}

// Sends one page command; outside the shell nothing is sent and the answer is null.
export async function invokeDashboard<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T | null> {
  if (!isInShell()) return null;
  pendingCount += 1;
  try {
    return await invoke<T>(command, args ?? {});
  } finally {
    settleOne();
  }
}

export type FrameRequest = (step: () => void) => void;

function browserFrame(): FrameRequest | null {
  return typeof requestAnimationFrame === "function" ? (step) => requestAnimationFrame(() => step()) : null;
}

function nextFrame(request: FrameRequest): Promise<void> {
  return new Promise((resolve) => request(resolve));
}

// Resolves once no command is pending, then after two drawn frames.
export async function waitForDashboardIdle(frame: FrameRequest | null = browserFrame()): Promise<void> {
  if (!isInShell()) return;
  while (pendingCount > 0) await new Promise<void>((wake) => idleWaiters.push(wake));
  if (!frame) return;
  await nextFrame(frame);
  await nextFrame(frame);
}

// The alpha of the black the page draws its ready stamp with, as the core's shots read it: enough
// to be read on the dark sidebar.
export const READY_STAMP_ALPHA = 48;

// The report names the stamp `takeStamp` draws from the next frame on, after the frames that show
// the page: once the screen shows that stamp, it shows the page.
export async function emitDashboardReady(
  page: string,
  takeStamp: () => number,
  frame?: FrameRequest | null,
): Promise<void> {
  if (!isInShell()) return;
  await waitForDashboardIdle(frame);
  await emit("dashboard-ready", { page, stamp: takeStamp() });
}

function undo(unlisten: Unlisten): void {
  void Promise.resolve()
    .then(() => unlisten())
    .catch(() => undefined);
}

// Hands every string payload of "dashboard-navigate" to the handler until the returned stop runs.
// The registration counts as a pending command until it completes.
export function onDashboardNavigate(handler: (page: string) => void): () => void {
  if (!isInShell()) return () => undefined;
  let active = true;
  let unlisten: Unlisten | null = null;
  pendingCount += 1;
  listen("dashboard-navigate", (delivery) => {
    if (active && typeof delivery.payload === "string") handler(delivery.payload);
  })
    .then(
      (stop) => {
        if (active) unlisten = stop;
        else undo(stop);
      },
      () => undefined,
    )
    .finally(settleOne);
  return () => {
    active = false;
    if (unlisten) undo(unlisten);
    unlisten = null;
  };
}

export function openDashboardUrl(url: string): void {
  if (!isInShell()) return;
  void Promise.resolve()
    .then(() => invoke("dashboard_open_url", { url }))
    .catch(() => undefined);
}
