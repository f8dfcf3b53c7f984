// The one question a reply waits on at a time: shown through `show`, and settled by the user's
// answer, a cancel, a stop, a newer question or the reply's abort. Runs on the page's one thread.
import { QUESTION_CANCELLED, type PendingQuestion, type ToolResult } from "./pageTools";

export class QuestionWait {
  private settle: ((result: ToolResult) => void) | null = null;

  constructor(private readonly show: (pending: PendingQuestion | null) => void) {}

  // Shows `pending` and gives its outcome; `onSettled` runs first, whatever settles it.
  ask(pending: PendingQuestion, signal: AbortSignal, onSettled: () => void): Promise<ToolResult> {
    this.resolve(QUESTION_CANCELLED);
    if (signal.aborted) return Promise.resolve(QUESTION_CANCELLED);
    return new Promise((resolve) => {
      const onAbort = () => this.resolve(QUESTION_CANCELLED);
      signal.addEventListener("abort", onAbort, { once: true });
      this.settle = (result) => {
        signal.removeEventListener("abort", onAbort);
        onSettled();
        resolve(result);
      };
      this.show(pending);
    });
  }

  // Settles the waiting question, if any, with `result`.
  resolve(result: ToolResult): void {
    const settle = this.settle;
    if (!settle) return;
    this.settle = null;
    this.show(null);
    settle(result);
  }
}
