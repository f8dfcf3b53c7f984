import { describe, expect, it } from "vitest";
import { ReplyOrder } from "./replyOrder";

describe("ReplyOrder", () => {
  // Tickets are issued 1..n in send order; each case lists the order the replies arrive in and
  // which of them are applied.
  it.each([
    [[1, 2, 3], [true, true, true]],
    [[2, 1], [true, false]],
    [[3, 1, 2], [true, false, false]],
    [[1, 3, 2], [true, true, false]],
  ])("replies arriving as %j are applied as %j", (arrivals, applied) => {
    const order = new ReplyOrder();
    const tickets = arrivals.map(() => order.next());
    expect(tickets).toEqual([...tickets].sort((a, b) => a - b));
    expect(arrivals.map((ticket) => order.accept(ticket))).toEqual(applied);
  });

  it("applies a ticket only once", () => {
    const order = new ReplyOrder();
    const ticket = order.next();
    expect(order.accept(ticket)).toBe(true);
    expect(order.accept(ticket)).toBe(false);
  });
});
