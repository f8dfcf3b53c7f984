// The page side of the shell's page-side API: the in-shell test, command calls, event
// subscriptions and the outbound emitter with its log. Pages reach the core only through here.

export type EventDelivery<T = unknown> = { event: string; id: number; payload: T };
export type EventHandler<T = unknown> = (delivery: EventDelivery<T>) => void;
export type Unlisten = () => Promise<void> | void;

// What the shell injects into every page of its own scheme as `window.__zanvelShell`.
export interface ShellApi {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  startDragging(): Promise<void>;
  label: string;
}

export type OutboundRecord = { event: string; payload?: unknown };

export const OUTBOUND_LOG_LIMIT = 50;

type ShellHost = {
  __zanvelShell?: ShellApi;
  __zanvelOutboundLog?: OutboundRecord[];
};

function host(): ShellHost {
  return globalThis as unknown as ShellHost;
}

function shellApi(): ShellApi {
  const api = host().__zanvelShell;
  if (!api) throw new Error("the page-side API of the shell is not present");
  return api;
}

export function isInShell(): boolean {
  const api = host().__zanvelShell;
  return typeof api === "object" && api !== null;
}

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return shellApi().invoke(command, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return shellApi().listen(event, handler as EventHandler);
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return shellApi().emit(event, payload);
}

export function startDraggingWindow(): Promise<void> {
  return shellApi().startDragging();
}

// The text a page shows for a failed command: an error object's message, else the rejection
// value as a string, unchanged.
export function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// Appends the record to the window's outbound log (newest last, at most 50), then emits it when
// the shell is present. Does not wait for the emit and does not catch its failure.
export function emitOutbound(record: OutboundRecord): void {
  const target = host();
  const log = Array.isArray(target.__zanvelOutboundLog) ? target.__zanvelOutboundLog : [];
  log.push({ event: record.event, payload: record.payload });
  if (log.length > OUTBOUND_LOG_LIMIT) log.splice(0, log.length - OUTBOUND_LOG_LIMIT);
  target.__zanvelOutboundLog = log;
  if (isInShell()) void emit(record.event, record.payload);
}
