// The keyframes of the drawing's animation names, part of the ink page's stylesheet. Each
// animation holds its start state before its delay ("both"); a keyframe left out takes the
// element's own value, so later changes of that value (an erase, a fade) still show. Under
// reduced motion every element shows whole at once. A dot pops about the centre its own
// transform-origin names.
export const INK_MOTION_STYLE = `@keyframes pen{from{stroke-dashoffset:1}}
@keyframes fadein{from{opacity:0}}
@keyframes marquee{from{opacity:0}}
@keyframes pop{from{scale:0}}
@keyframes grow{from{scale:0}}
@keyframes swipe{from{scale:0 1}}
@keyframes write{from{clip-path:inset(-0.5em 100% -0.5em -0.5em)}to{clip-path:inset(-0.5em)}}
@keyframes set{}
@media (prefers-reduced-motion:reduce){svg *{animation:none!important}}`;
