// The keyframes of the drawing's animation names, part of the ink page's stylesheet. Each
// animation holds its start state before its delay ("both"); a keyframe left out takes the
// element's own value, so later changes of that value (an erase, a fade) still show. Until an
// element gets its animation, its waiting class shows it in that animation's first keyframe
// (words waiting to be written are not displayed).
// A pen stroke's paths are hidden while its reveal waits. Under reduced motion every element shows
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
// Not displaying waiting words spares the page laying them out until their writing starts.
const WAITING_LOOK: Record<string, string> = { ...FIRST_LOOK, write: "display:none" };
const waiting = names.map((n) => `.${waitingClass(n)}{${WAITING_LOOK[n]}}`).join("") + `.${HIDDEN_INK_CLASS}{visibility:hidden}`;

export const INK_MOTION_STYLE = `${keyframes.join("\n")}
@keyframes set{}
@media (prefers-reduced-motion:no-preference){${waiting}}
@media (prefers-reduced-motion:reduce){svg *{animation:none!important}}`;
