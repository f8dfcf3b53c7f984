// The ready stamp a page draws with each ready report, 1 to 31 in turn, in the frames that show
// what it reports: the window's top-left row of five pixels, bit i of the stamp darkening pixel i
// with black at the page's alpha. The core reads it back from the window's or the screen's pixels.
export const READY_STAMP_COUNT = 31;
export const READY_STAMP_BITS = 5;

export function nextReadyStamp(stamp: number): number {
  return (stamp % READY_STAMP_COUNT) + 1;
}

// The colour of each pixel of the stamp's row, from the left; `alpha` from 0 to 255.
export function readyStampPixels(stamp: number, alpha: number): string[] {
  return Array.from({ length: READY_STAMP_BITS }, (_, bit) =>
    (stamp >> bit) & 1 ? `rgba(0, 0, 0, ${alpha / 255})` : "transparent",
  );
}
