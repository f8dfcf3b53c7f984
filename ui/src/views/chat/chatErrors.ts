// The two errors of a reply: a failure with the text the window shows, and a cancellation, which
// is never shown.

export class ChatHttpError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ChatHttpError";
  }
}

export function abortError(): Error {
  const error = new Error("Aborted");
  error.name = "AbortError";
  return error;
}

export function isAbortError(reason: unknown): boolean {
  return reason instanceof Error && reason.name === "AbortError";
}
