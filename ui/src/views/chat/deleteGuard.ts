// Keeps a double click on a chat's delete button from deleting two chats: after a delete the next
// row's button slides under the pointer, so a click within the double-click time of a delete
// deletes nothing. Runs on the page's one thread.

// GTK's default double-click time is 400 ms and Windows' 500 ms: the longer one covers both.
export const DOUBLE_CLICK_MS = 500;

export class DeleteGuard {
  private lastDelete = Number.NEGATIVE_INFINITY;

  constructor(
    private readonly now: () => number = () => performance.now(),
    private readonly windowMs: number = DOUBLE_CLICK_MS,
  ) {}

  // Whether a delete click now deletes; a delete that it allows starts a new window.
  allows(): boolean {
    const at = this.now();
    if (at - this.lastDelete < this.windowMs) return false;
    this.lastDelete = at;
    return true;
  }
}
