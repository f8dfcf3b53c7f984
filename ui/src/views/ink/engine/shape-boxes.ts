// Boxes of drawn shapes read from their own attributes, as the page would lay them out: a shape
// waiting for its animation is not displayed, so the page has no box for it yet. A path is worked
// out when it is made of straight lines (absolute move-tos and line-tos, closed or not), as the
// drawing's strokes and fills are; other shapes by their geometry attributes. Anything else is
// not worked out here.
import type { Rect } from "./words";

// An attribute's value as a plain number, `missing` when it is absent; null when it is not one.
export function attributeNumber(v: string | null, missing: number | null): number | null {
  if (v === null) return missing;
  if (v.trim() === "") return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

// Blanks and commas part numbers; move-to, line-to and close are the letters of straight paths.
const isSpace = (c: number) => c === 32 || c === 44 || (c >= 9 && c <= 13);
const isStraight = (c: number) => c === 77 || c === 76 || c === 90 || c === 122;

// The box of the points in a list of numbers, read as x, y pairs; null when it is not such a list
// or holds letters but those of straight paths where a path's are allowed.
function pointsBox(text: string, path: boolean): Rect | null {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  let count = 0, x = 0;
  const n = text.length;
  for (let i = 0; i < n;) {
    const c = text.charCodeAt(i);
    if (isSpace(c)) {
      i++;
      continue;
    }
    if (path && isStraight(c)) {
      // A letter between the two numbers of a point is not a path's.
      if (count % 2) return null;
      i++;
      continue;
    }
    const next = numberAt(text, i);
    if (next === i) return null;
    const v = numberRead;
    if (count++ % 2 === 0) x = v;
    else {
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (v < y0) y0 = v;
      if (v > y1) y1 = v;
    }
    i = next;
  }
  if (count === 0 || count % 2) return null;
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

// Where the number written from i on ends, i when none is, with the number in numberRead. Its
// digits are read as one whole number over a power of ten, which rounds as reading the text would
// below 2^53.
let numberRead = 0;
function numberAt(text: string, i: number): number {
  const n = text.length;
  let j = i, sign = 1;
  const c = text.charCodeAt(j);
  if (c === 45 || c === 43) {
    if (c === 45) sign = -1;
    j++;
  }
  let digits = 0, whole = 0, scale = 1, point = false;
  for (; j < n; j++) {
    const d = text.charCodeAt(j);
    if (d >= 48 && d <= 57) {
      whole = whole * 10 + (d - 48);
      digits++;
      if (point) scale *= 10;
    } else if (d === 46 && !point) point = true;
    else break;
  }
  if (digits === 0) return i;
  const d = text.charCodeAt(j);
  if (d === 101 || d === 69 || digits > 15) {
    // An exponent, or more digits than whole numbers keep: read as text.
    let k = j;
    if (d === 101 || d === 69) {
      k++;
      if (text.charCodeAt(k) === 45 || text.charCodeAt(k) === 43) k++;
      while (k < n && text.charCodeAt(k) >= 48 && text.charCodeAt(k) <= 57) k++;
    }
    const v = Number(text.slice(i, k));
    if (!Number.isFinite(v)) return i;
    numberRead = v;
    return k;
  }
  numberRead = (sign * whole) / scale;
  return j;
}

// A path's first command must place its first point.
function pathBox(d: string): Rect | null {
  const start = d.trimStart();
  return start[0] === "M" ? pointsBox(start, true) : null;
}

// The box of shape e as the page lays it out, in its own coordinates; undefined when it is not
// worked out here.
export function shapeBox(e: Element): Rect | undefined {
  const a = (name: string) => attributeNumber(e.getAttribute(name), 0);
  switch (e.localName) {
    case "path":
      return pathBox(e.getAttribute("d") ?? "") ?? undefined;
    case "polyline": case "polygon":
      return pointsBox(e.getAttribute("points") ?? "", false) ?? undefined;
    case "rect": {
      const [x, y, w, h] = [a("x"), a("y"), a("width"), a("height")];
      return x !== null && y !== null && w !== null && h !== null && w >= 0 && h >= 0 ? { x, y, width: w, height: h } : undefined;
    }
    case "circle": {
      const [cx, cy, r] = [a("cx"), a("cy"), a("r")];
      return cx !== null && cy !== null && r !== null && r >= 0 ? { x: cx - r, y: cy - r, width: 2 * r, height: 2 * r } : undefined;
    }
    case "ellipse": {
      const [cx, cy, rx, ry] = [a("cx"), a("cy"), a("rx"), a("ry")];
      return cx !== null && cy !== null && rx !== null && ry !== null && rx >= 0 && ry >= 0
        ? { x: cx - rx, y: cy - ry, width: 2 * rx, height: 2 * ry } : undefined;
    }
    case "line": {
      const [x1, y1, x2, y2] = [a("x1"), a("y1"), a("x2"), a("y2")];
      if (x1 === null || y1 === null || x2 === null || y2 === null) return undefined;
      return { x: Math.min(x1, x2), y: Math.min(y1, y2), width: Math.abs(x2 - x1), height: Math.abs(y2 - y1) };
    }
    default:
      return undefined;
  }
}
