// Which replies a page may apply: each request takes the next ticket, and a reply is applied only
// when its ticket is newer than the last applied one, so a slow old reply never overwrites a newer.
export class ReplyOrder {
  private issued = 0;
  private applied = 0;

  next(): number {
    this.issued += 1;
    return this.issued;
  }

  accept(ticket: number): boolean {
    if (ticket <= this.applied) return false;
    this.applied = ticket;
    return true;
  }
}
