// When the faces of one page blink. Each face plans its next blink somewhere in a range after
// now; a blink another face already planned inside that range is taken, so that the faces of a
// page blink together and share their animation frames instead of waking the page apart.
export class BlinkPlanner {
  private planned: number[] = [];

  constructor(private readonly random: () => number = Math.random) {}

  // A blink time between t + low and t + high seconds.
  plan(t: number, low: number, high: number): number {
    this.planned = this.planned.filter((time) => time >= t);
    const shared = this.planned.find((time) => time >= t + low && time <= t + high);
    if (shared !== undefined) return shared;
    const time = t + low + (high - low) * this.random();
    this.planned.push(time);
    return time;
  }
}

// The planner of the faces shown in this page.
export const pageBlinks = new BlinkPlanner();
