// Where the how-to tour draws its marker and its bubble: a pure function of the
// target's box and the window's size, so every case can be checked without a page.

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export const MARKER_SIZE = 30;
const MARKER_HALF = MARKER_SIZE / 2;
const BUBBLE_MAX = 280;
const EDGE = 12;
const MARKER_EDGE = 4;
const GAP = 23;
const NO_BOX_BOTTOM = 24;
/** Above this share (in per cent) of the window's height the bubble goes below the marker. */
const UPPER_PERCENT = 55;

export interface TourPlacement {
  /** The marker's top-left corner; null when there is no target to point at. */
  readonly marker: { readonly left: number; readonly top: number } | null;
  /** The bubble: its left edge and width, and either its top or its distance from the window's bottom. */
  readonly bubble:
    | { readonly left: number; readonly width: number; readonly top: number }
    | { readonly left: number; readonly width: number; readonly bottom: number };
}

/** `value` held between `low` and `high`; `low` wins when the window is too small for both. */
const hold = (value: number, low: number, high: number): number => Math.max(low, Math.min(value, high));

export function bubbleWidth(windowWidth: number): number {
  return Math.max(0, Math.min(BUBBLE_MAX, windowWidth - 2 * EDGE));
}

export function placeTour(box: Box | null, windowWidth: number, windowHeight: number): TourPlacement {
  const width = bubbleWidth(windowWidth);
  if (box === null) {
    return { marker: null, bubble: { left: Math.max(EDGE, (windowWidth - width) / 2), width, bottom: NO_BOX_BOTTOM } };
  }
  // A wide target (a panel header) is marked right of its middle; a small one (a button) at its corner.
  const wide = box.width > 240;
  const x = wide ? box.left + box.width / 2 + 26 : box.left + box.width - 4;
  const y = wide ? box.top + box.height / 2 : box.top + 4;
  const marker = { left: hold(x - MARKER_HALF, MARKER_EDGE, windowWidth - MARKER_SIZE - MARKER_EDGE), top: y - MARKER_HALF };
  const left = hold(x - width / 2, EDGE, windowWidth - EDGE - width);
  const bubble = y < (windowHeight * UPPER_PERCENT) / 100 ? { left, width, top: y + GAP } : { left, width, bottom: windowHeight - (y - GAP) };
  return { marker, bubble };
}

/** A target too near the top (70 px) or the bottom (160 px) of the window is scrolled to the middle. */
export function needsCentering(box: Box, windowHeight: number): boolean {
  return box.top < 70 || box.top + box.height > windowHeight - 160;
}

/** Whether a box moved enough to be redrawn (half a pixel in any value). */
export function boxMoved(a: Box | null, b: Box | null): boolean {
  if (a === null || b === null) return a !== b;
  return (
    Math.abs(a.left - b.left) >= 0.5 ||
    Math.abs(a.top - b.top) >= 0.5 ||
    Math.abs(a.width - b.width) >= 0.5 ||
    Math.abs(a.height - b.height) >= 0.5
  );
}

/** An anchor counts as on screen when its box is wider than 0 and higher than 2 pixels. */
export const isVisibleBox = (box: Pick<Box, 'width' | 'height'>): boolean => box.width > 0 && box.height > 2;
