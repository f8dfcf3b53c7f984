// Gathers streamed answer and thought text and hands it on at most once per flush interval, so a
// fast stream does not re-render the window for every piece. Runs on the page's one thread.

export type TextKind = "answer" | "thought";
export type FlushTarget = (answer: string, thought: string) => void;

export class ReplyTextBuffer {
  private answer = "";
  private thought = "";
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly intervalMs: number,
    private readonly target: FlushTarget,
  ) {}

  add(text: string, kind: TextKind): void {
    if (kind === "answer") this.answer += text;
    else this.thought += text;
    if (this.intervalMs <= 0) this.flush();
    else this.timer ??= setTimeout(() => this.flush(), this.intervalMs);
  }

  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const { answer, thought } = this;
    this.answer = "";
    this.thought = "";
    if (answer !== "" || thought !== "") this.target(answer, thought);
  }
}
