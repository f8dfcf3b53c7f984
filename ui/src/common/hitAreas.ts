// The click-through areas of a transparent window (the island, the onboarding): the whole-pixel
// rectangles of the elements marked data-hit-rect="true", as the core's set_interactive takes
// them, sent only when they change.
import { invoke, isInShell } from "./bridge";

export type HitRect = { x: number; y: number; width: number; height: number };

// One marked element as measured: its bounding box, whether it lies inside another marked
// element, and whether it is shown at all.
export type MarkedBox = {
  left: number;
  top: number;
  right: number;
  bottom: number;
  nested: boolean;
  shown: boolean;
};

function contains(outer: HitRect, inner: HitRect): boolean {
  return (
    outer.x <= inner.x &&
    outer.y <= inner.y &&
    outer.x + outer.width >= inner.x + inner.width &&
    outer.y + outer.height >= inner.y + inner.height
  );
}

// The rectangles of the boxes in document order: nested, hidden, empty and covered ones left out.
export function collectRects(boxes: MarkedBox[]): HitRect[] {
  const rects: HitRect[] = [];
  for (const box of boxes) {
    if (box.nested || !box.shown) continue;
    if (box.right - box.left <= 0 || box.bottom - box.top <= 0) continue;
    const x = Math.floor(box.left);
    const y = Math.floor(box.top);
    const rect = { x, y, width: Math.ceil(box.right) - x, height: Math.ceil(box.bottom) - y };
    if (rect.width <= 0 || rect.height <= 0) continue;
    if (rects.some((kept) => contains(kept, rect))) continue;
    rects.push(rect);
  }
  return rects;
}

export function sameRects(a: HitRect[], b: HitRect[]): boolean {
  return (
    a.length === b.length &&
    a.every((r, i) => r.x === b[i].x && r.y === b[i].y && r.width === b[i].width && r.height === b[i].height)
  );
}

function measure(root: HTMLElement): MarkedBox[] {
  const marked = Array.from(root.querySelectorAll<HTMLElement>('[data-hit-rect="true"]'));
  return marked.map((element) => {
    const style = window.getComputedStyle(element);
    const box = element.getBoundingClientRect();
    return {
      left: box.left,
      top: box.top,
      right: box.right,
      bottom: box.bottom,
      nested: element.parentElement?.closest('[data-hit-rect="true"]') != null,
      shown: style.visibility !== "hidden" && style.display !== "none",
    };
  });
}

declare global {
  interface Window {
    __zanvelHitRects?: HitRect[];
  }
}

export type HitFlags = { none: boolean; suspended: boolean };

// Keeps the core told of the root's hit rectangles: none while `none` is set, nothing new while
// `suspended` is. Returns the refresh and a clean-up that disconnects the observers.
export function watchHitAreas(root: HTMLElement, flags: () => HitFlags): { refresh: () => void; stop: () => void } {
  let last: HitRect[] | null = null;
  const refresh = () => {
    const { none, suspended } = flags();
    if (suspended) return;
    const rects = none ? [] : collectRects(measure(root));
    if (last && sameRects(last, rects)) return;
    last = rects;
    window.__zanvelHitRects = rects;
    if (isInShell()) void invoke("set_interactive", { rects }).catch(() => undefined);
  };
  const resize = new ResizeObserver(refresh);
  resize.observe(root);
  const mutations = new MutationObserver(refresh);
  mutations.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-hit-rect", "style", "class"] });
  window.addEventListener("resize", refresh);
  refresh();
  return {
    refresh,
    stop: () => {
      resize.disconnect();
      mutations.disconnect();
      window.removeEventListener("resize", refresh);
    },
  };
}
