// Drawn elements get their animation when its start comes, not when they are drawn: until then
// each shows its animation's first keyframe through the shared rule of its waiting class, so the
// style of a draw resolves no animations beyond one a pass. One timer gives what is due within
// LEAD seconds its animation, started where the page started the pass's first one, and sleeps
// while nothing waits.
import { fixed2 } from "./geometry";
import { waitingClass } from "./motion-style";

const LEAD = 0.25;

// The start the page gave the pass an element was drawn in: on the surface clock, and as the
// page's animation timeline time when the page has one.
interface PassStart { at: number; timeline: number | null }

// What is told when an element gets its animation and when that has run to its end (a cancelled
// one tells nothing).
export interface Watch { started(): void; ended(): void }

interface Planned {
  style: string; name: string; dur: number; timing: string; delay: number; pass: PassStart | null; watch?: Watch;
}

// A pass's first element, which carries its own animation from the start, and the rest.
interface Pass { leader: Element; waiting: Planned[] }

export class WaitingMotions {
  readonly #planned = new Map<Element, Planned>();
  #pass: Pass | null = null;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #wakeAt = Infinity;

  constructor(private readonly now: () => number) {}

  // Element e runs animation `name` for `dur` seconds, `delay` seconds after the pass drawing it
  // starts showing; `style` is the rest of its inline style, and `watch` is told when it gets its
  // animation and when that ends. The pass's first element gets its animation at once: the page
  // starts it as it started every element's, and the rest follow it.
  plan(e: Element, name: string, dur: number, timing: string, delay: number, style = "", watch?: Watch) {
    const p: Planned = { style, name, dur, timing, delay, pass: null, watch };
    if (!this.#pass) {
      this.#give(e, p, delay);
      this.#pass = { leader: e, waiting: [] };
      return;
    }
    this.#planned.set(e, p);
    this.#pass.waiting.push(p);
    e.setAttribute("class", waitingClass(name));
    if (style) e.setAttribute("style", style);
  }

  // Element e runs its animation from the moment it is drawn.
  startNow(e: Element, name: string, dur: number, timing: string, delay: number, style = "") {
    this.#give(e, { style, name, dur, timing, delay, pass: null }, delay);
  }

  // The pass has put its elements into the page: the rest start when the page starts its first.
  // The page starts it in its next frame, so its animation is asked for as that frame begins,
  // when the page works out the style it has to anyway, not at once, which would make it work
  // out the style of the whole pass in the middle of the task that drew it.
  stamp() {
    const pass = this.#pass;
    this.#pass = null;
    if (!pass?.waiting.length) return;
    const started = (at: PassStart) => {
      for (const p of pass.waiting) p.pass = at;
      this.#run();
    };
    const follow = () => {
      const [lead] = typeof pass.leader.getAnimations === "function" ? pass.leader.getAnimations() : [];
      if (!lead) {
        setTimeout(() => started({ at: this.now(), timeline: null }), 0);
        return;
      }
      lead.ready.then(() => {
        const timeline = pass.leader.ownerDocument.timeline.currentTime, begun = lead.startTime;
        if (timeline === null || begun === null) return started({ at: this.now(), timeline: null });
        started({ at: this.now() - (Number(timeline) - Number(begun)) / 1000, timeline: Number(begun) });
      }, () => started({ at: this.now(), timeline: null }));
    };
    const view = pass.leader.ownerDocument.defaultView;
    if (view && typeof view.requestAnimationFrame === "function") view.requestAnimationFrame(follow);
    else follow();
  }

  // The animation e runs, or will run, as its inline style writes it.
  animationOf(e: Element): string {
    const p = this.#planned.get(e);
    return p ? this.#animation(p, p.delay) : /animation:([^;]*)/.exec(e.getAttribute("style") ?? "")?.[1] ?? "";
  }

  // Shows e as it is at once, without the animation it has or was to get.
  stop(e: Element) {
    if (this.#planned.delete(e)) e.removeAttribute("class");
    (e as SVGElement).style.animation = "none";
  }

  #animation(p: Planned, delay: number) {
    return `${p.name} ${fixed2(p.dur)}s ${p.timing} ${fixed2(delay)}s both`;
  }

  #give(e: Element, p: Planned, delay: number) {
    e.setAttribute("style", p.style + "animation:" + this.#animation(p, delay));
    const watch = p.watch;
    if (!watch) return;
    e.addEventListener("animationend", () => watch.ended(), { once: true });
    watch.started();
  }

  #arm() {
    let next = Infinity;
    for (const p of this.#planned.values()) if (p.pass && p.pass.at + p.delay < next) next = p.pass.at + p.delay;
    if (next === Infinity) return;
    const at = next - LEAD;
    if (this.#timer !== null && this.#wakeAt <= at) return;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#wakeAt = at;
    this.#timer = setTimeout(() => this.#run(), Math.max(0, (at - this.now()) * 1000));
  }

  // Gives what is due its animation. On a page with a timeline each keeps its delay and takes its
  // pass's start time, so it runs exactly when it would have; else its delay counts from now.
  #run() {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.#wakeAt = Infinity;
    const t = this.now();
    const timed: [Element, number][] = [];
    for (const [e, p] of this.#planned) {
      if (!p.pass || !(p.pass.at + p.delay <= t + LEAD)) continue;
      this.#planned.delete(e);
      e.removeAttribute("class");
      const timeline = p.pass.timeline;
      this.#give(e, p, timeline === null ? p.pass.at + p.delay - t : p.delay);
      if (timeline !== null) timed.push([e, timeline]);
    }
    for (const [e, timeline] of timed) for (const a of e.getAnimations()) a.startTime = timeline;
    this.#arm();
  }
}
