// The keyframes of the drawing's animation names, part of the ink page's stylesheet. Each
// animation holds its start state before its delay ("both"); a keyframe left out takes the
// element's own value, so later changes of that value (an erase, a fade) still show. Until an
// element gets its animation, its waiting class shows it in that animation's first keyframe, which
// for all but a reveal path shows nothing, so the waiting class does not display it at all.
// A pen stroke's paths are not displayed while its reveal waits. Under reduced motion every element shows
// whole at once. A dot pops about the centre its own transform-origin names.
const FIRST_LOOK: Record<string, string> = {
  pen: "stroke-dashoffset:1",
  fadein: "opacity:0",
  marquee: "opacity:0",
  pop: "scale:0",
  grow: "scale:0",
  swipe: "scale:0 1",
  write: "clip-path:inset(-0.5em 100% -0.5em -0.5em)",
};
const LAST_LOOK: Record<string, string> = { write: "clip-path:inset(-0.5em)" };

export const waitingClass = (name: string) => `ink-wait-${name}`;
// A pen stroke's paths before their reveal starts.
export const HIDDEN_INK_CLASS = "ink-wait-ink";

const names = Object.keys(FIRST_LOOK);
const keyframes = names.map((n) => `@keyframes ${n}{from{${FIRST_LOOK[n]}}${LAST_LOOK[n] ? `to{${LAST_LOOK[n]}}` : ""}}`);
// What a first keyframe shows is nothing but for a reveal path's, inside its stroke's mask: not
// displaying the rest spares the page laying it out until its animation starts.
const waitingLook = (name: string) => (name === "pen" ? FIRST_LOOK[name] : "display:none");
const waiting = names.map((n) => `.${waitingClass(n)}{${waitingLook(n)}}`).join("") + `.${HIDDEN_INK_CLASS}{display:none}`;
// Whatever waits for its animation.
export const WAITING_SELECTOR = '[class^="ink-wait-"]';

export const INK_MOTION_STYLE = `${keyframes.join("\n")}
@keyframes set{}
@media (prefers-reduced-motion:no-preference){${waiting}}
@media (prefers-reduced-motion:reduce){svg *{animation:none!important}}`;
