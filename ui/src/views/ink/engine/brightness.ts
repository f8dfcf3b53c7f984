// Screen brightness under a box of the canvas, from the page's brightness grid.

export interface BrightnessGrid { cols: number; rows: number; values: number[] }

export function lumFor(grid: BrightnessGrid | null | undefined, cw: number, ch: number, x: number, y: number, w: number, h: number): number {
  if (!grid || !(grid.cols > 0) || !(grid.rows > 0) || !(cw > 0) || !(ch > 0)) return 0;
  const cs = grid.cols / cw, rs = grid.rows / ch;
  const c0 = Math.max(0, Math.floor(x * cs)), c1 = Math.min(grid.cols - 1, Math.floor((x + w) * cs));
  const r0 = Math.max(0, Math.floor(y * rs)), r1 = Math.min(grid.rows - 1, Math.floor((y + h) * rs));
  let sum = 0, n = 0;
  for (let r = r0; r <= r1; r++) {
    for (let c = c0; c <= c1; c++) {
      sum += Number(grid.values[r * grid.cols + c]) || 0;
      n++;
    }
  }
  return n ? sum / n / 255 : 0;
}

export function inkForBrightness(lum: number): string {
  return lum > 0.55 ? "#15171C" : "#FFFFFF";
}
