// Which marks make up the cards on a drawing (paper, photos, 3D figures and what is drawn on
// them), the test of a box sitting on a card, and which part a tap on a card hits.
import { isCardMark, pointsAtScreen, type Mark } from "./marks";
import type { Box } from "./sections";

export type CardTest = (box: Box, mark: Mark) => boolean;

const NEAR_CENTRE = 12;
const MOST_OF_IT = 0.4;

const area = (b: Box) => Math.max(0, b[2] - b[0]) * Math.max(0, b[3] - b[1]);
const centre = (b: Box): [number, number] => [(b[0] + b[2]) / 2, (b[1] + b[3]) / 2];
const overlap = (a: Box, b: Box) =>
  Math.max(0, Math.min(a[2], b[2]) - Math.max(a[0], b[0])) * Math.max(0, Math.min(a[3], b[3]) - Math.max(a[1], b[1]));
export const union = (a: Box | null, b: Box): Box =>
  a ? [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])] : [...b];

// Whether a point lies within `pad` units of a box.
export function within(b: Box, [x, y]: [number, number], pad: number): boolean {
  return x >= b[0] - pad && x <= b[2] + pad && y >= b[1] - pad && y <= b[3] + pad;
}

// A box sits on a card when its centre is near one, or (unless it points at the screen) when
// most of it lies on one.
export function sitsOn(card: Box, b: Box, m: Mark): boolean {
  if (within(card, centre(b), NEAR_CENTRE)) return true;
  if (pointsAtScreen(m)) return false;
  return overlap(card, b) >= MOST_OF_IT * Math.max(1, area(b));
}

export function onCardTest(cardBoxes: Box[] | null | undefined): CardTest | null {
  const boxes = (cardBoxes ?? []).filter((b) => Array.isArray(b) && b.length === 4 && b.every(Number.isFinite));
  if (!boxes.length) return null;
  return (b, m) => boxes.some((card) => sitsOn(card, b, m));
}

const touches = (a: Box, b: Box, gap: number) =>
  a[0] - gap <= b[2] && b[0] - gap <= a[2] && a[1] - gap <= b[3] && b[1] - gap <= a[3];

export interface CardWindow {
  index: number;
  box: Box;
  titleBar: number;
  scale: number;
  zoomed: boolean;
  title: string;
  has3D: boolean;
}

export interface Card { box: Box; marks: number[]; window: CardWindow | null }

export interface CardSource {
  visible: number[];
  mark(i: number): Mark;
  box(i: number): Box | null;
  scrolled(i: number): boolean;
  userCard(i: number): number;
  zoomed(i: number): boolean;
}

const is3d = (m: Mark) => m.stage !== undefined || m.do.endsWith("3d");

// The cards now: card marks touching within 2 units (and in the same user card) are one card,
// every other mark goes on the smallest card that holds it, a user card's marks on that card.
export function groupCards(src: CardSource): Card[] {
  const cardMarks = src.visible.filter((i) => {
    const m = src.mark(i);
    return isCardMark(m) && !is3d(m) && m.role !== "source" && src.box(i) !== null;
  });
  if (!cardMarks.length) return [];
  const root = new Map<number, number>(cardMarks.map((i) => [i, i]));
  const find = (i: number): number => (root.get(i) === i ? i : find(root.get(i)!));
  for (let a = 0; a < cardMarks.length; a++) {
    for (let b = a + 1; b < cardMarks.length; b++) {
      const i = cardMarks[a], j = cardMarks[b];
      if (src.userCard(i) !== src.userCard(j) || !touches(src.box(i)!, src.box(j)!, 2)) continue;
      root.set(find(i), find(j));
    }
  }
  const groups = new Map<number, { box: Box | null; marks: number[]; user: number }>();
  for (const i of cardMarks) {
    const key = find(i);
    const g = groups.get(key) ?? { box: null, marks: [], user: src.userCard(i) };
    g.box = union(g.box, src.box(i)!);
    g.marks.push(i);
    groups.set(key, g);
  }
  const cards = Array.from(groups.values());
  const hasWindow = (g: { marks: number[] }) => g.marks.some((k) => src.mark(k).do === "window");
  const taken = new Set(cardMarks);
  for (const i of src.visible) {
    if (taken.has(i)) continue;
    const m = src.mark(i);
    if ((is3d(m) && m.do !== "stage3d") || m.role === "tie" || src.scrolled(i)) continue;
    const user = src.userCard(i);
    if (user >= 0) {
      const own = cards.find((g) => g.user === user);
      if (own) own.marks.push(i);
      continue;
    }
    const b = src.box(i);
    if (!b) continue;
    const holders = cards.filter((g) => g.user < 0 && sitsOn(g.box!, b, m) && (m.do !== "stage3d" || hasWindow(g)));
    if (!holders.length) continue;
    holders.sort((p, q) => area(p.box!) - area(q.box!))[0].marks.push(i);
  }
  for (const g of cards) g.marks.sort((a, b) => a - b);
  return cards.map((g) => ({ box: g.box!, marks: g.marks, window: largestWindow(g.marks, src) }));
}

function largestWindow(marks: number[], src: CardSource): CardWindow | null {
  let best: CardWindow | null = null, bestArea = -1;
  const has3D = marks.some((i) => src.mark(i).do === "stage3d");
  for (const i of marks) {
    const m = src.mark(i);
    const b = src.box(i);
    if (m.do !== "window" || !b || area(b) <= bestArea) continue;
    const xf = Array.isArray(m.__xf) ? (m.__xf as number[]) : [1, 0, 0];
    const scale = Number.isFinite(xf[0]) ? xf[0] : 1;
    const header = Number(m.header);
    bestArea = area(b);
    best = {
      index: i, box: b, titleBar: (Number.isFinite(header) ? header : 0) * scale, scale, zoomed: src.zoomed(i),
      title: typeof m.title === "string" ? m.title : "", has3D,
    };
  }
  return best;
}

export interface HitPart { id: string; marks: number[] }

// The part at a card point: the one that drew the tapped element, else the one with the
// smallest box (grown by 6) around the point.
export function hitPart(parts: HitPart[], x: number, y: number, box: (marks: number[]) => Box | null, drewElement?: number): string | null {
  if (drewElement !== undefined) {
    const owner = parts.find((p) => p.marks.includes(drewElement));
    if (owner) return owner.id;
  }
  let best: string | null = null, bestArea = Infinity;
  for (const p of parts) {
    const b = box(p.marks);
    if (!b || !within(b, [x, y], 6)) continue;
    const a = (b[2] - b[0] + 12) * (b[3] - b[1] + 12);
    if (a < bestArea) {
      bestArea = a;
      best = p.id;
    }
  }
  return best;
}
