// A line of island text laid out whole: the lines it breaks into within a width, and how wide
// the widest is, so that the drop can be sized to the text rather than the text cut to the drop.
export type TextWidth = (text: string, fontSize: number) => number;

export type FittedText = { lines: string[]; width: number };

// Splits a word wider than `max` into pieces that fit.
function pieces(word: string, max: number, measure: (text: string) => number): string[] {
  const out: string[] = [];
  let piece = "";
  for (const char of word) {
    if (piece !== "" && measure(piece + char) > max) {
      out.push(piece);
      piece = "";
    }
    piece += char;
  }
  if (piece !== "") out.push(piece);
  return out;
}

// Greedy breaking at spaces; `width` is the widest line, rounded up.
export function fitText(text: string, fontSize: number, max: number, textWidth: TextWidth): FittedText {
  const measure = (part: string) => textWidth(part, fontSize);
  const words = text.trim().split(/\s+/).filter((word) => word !== "").flatMap((word) => pieces(word, max, measure));
  const lines: string[] = [];
  for (const word of words) {
    const last = lines.length - 1;
    if (last >= 0 && measure(`${lines[last]} ${word}`) <= max) lines[last] = `${lines[last]} ${word}`;
    else lines.push(word);
  }
  const width = lines.reduce((widest, line) => Math.max(widest, Math.ceil(measure(line))), 0);
  return { lines, width };
}

let context: CanvasRenderingContext2D | null = null;

// The page's own measure: the island's font at `fontSize` on a canvas.
export const pageTextWidth: TextWidth = (text, fontSize) => {
  context ??= document.createElement("canvas").getContext("2d");
  if (!context) return text.length * fontSize;
  context.font = `${fontSize}px ${getComputedStyle(document.body).fontFamily}`;
  return context.measureText(text).width;
};
