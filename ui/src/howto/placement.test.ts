// Marker and bubble placement for targets across the window, in large and small windows.
import { describe, expect, it } from 'vitest';
import { boxMoved, needsCentering, placeTour, type Box, type TourPlacement } from './placement';

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });

describe('placing the marker and the bubble', () => {
  it.each<[string, Box | null, number, number, TourPlacement]>([
    [
      'a wide panel header in a large window: right of its middle, bubble below',
      box(370, 100, 540, 52), 1280, 800,
      { marker: { left: 651, top: 111 }, bubble: { left: 526, width: 280, top: 149 } },
    ],
    [
      'a small button in a large window: at its top right corner',
      box(500, 150, 40, 40), 1280, 800,
      { marker: { left: 521, top: 139 }, bubble: { left: 396, width: 280, top: 177 } },
    ],
    [
      'a box exactly 240 wide counts as small',
      box(100, 100, 240, 40), 1280, 800,
      { marker: { left: 321, top: 89 }, bubble: { left: 196, width: 280, top: 127 } },
    ],
    [
      'a target low in the window: bubble above, held off the left edge',
      box(100, 700, 40, 40), 1280, 800,
      { marker: { left: 121, top: 689 }, bubble: { left: 12, width: 280, bottom: 119 } },
    ],
    [
      'a centre exactly at 55 % of the height counts as low',
      box(0, 436, 40, 40), 1280, 800,
      { marker: { left: 21, top: 425 }, bubble: { left: 12, width: 280, bottom: 383 } },
    ],
    [
      'a wide header in a small window: the bubble is held off the right edge',
      box(16, 80, 288, 52), 320, 480,
      { marker: { left: 171, top: 91 }, bubble: { left: 28, width: 280, top: 129 } },
    ],
    [
      'a button at the right edge of a small window, low: marker held inside',
      box(290, 300, 28, 28), 320, 480,
      { marker: { left: 286, top: 289 }, bubble: { left: 28, width: 280, bottom: 199 } },
    ],
    [
      'a very narrow window: the bubble shrinks to the window less 24',
      box(0, 10, 30, 30), 200, 300,
      { marker: { left: 11, top: -1 }, bubble: { left: 12, width: 176, top: 37 } },
    ],
    ['no target in a large window: bubble at the bottom, centred', null, 1280, 800, { marker: null, bubble: { left: 500, width: 280, bottom: 24 } }],
    ['no target in a small window', null, 200, 300, { marker: null, bubble: { left: 12, width: 176, bottom: 24 } }],
  ])('%s', (_, target, w, h, expected) => {
    expect(placeTour(target, w, h)).toEqual(expected);
  });

  it('keeps the marker and the bubble inside every window width from 100 to 1600', () => {
    for (let w = 100; w <= 1600; w += 7) {
      for (const left of [0, w / 2, w - 30]) {
        const { marker, bubble } = placeTour(box(left, 200, 30, 30), w, 600);
        expect(marker!.left).toBeGreaterThanOrEqual(4);
        expect(marker!.left + 30).toBeLessThanOrEqual(Math.max(34, w - 4) + 0.001);
        expect(bubble.left).toBeGreaterThanOrEqual(12);
        expect(bubble.left + bubble.width).toBeLessThanOrEqual(Math.max(w - 12, 12 + bubble.width));
      }
    }
  });
});

describe('scrolling the target to the middle', () => {
  it.each([
    [box(0, 69, 40, 40), 800, true],
    [box(0, 70, 40, 40), 800, false],
    [box(0, 600, 40, 40), 800, false],
    [box(0, 601, 40, 40), 800, true],
    [box(0, 100, 40, 230), 480, true],
    [box(0, 100, 40, 220), 480, false],
  ])('%j in a window %i high: %s', (b, h, expected) => {
    expect(needsCentering(b, h)).toBe(expected);
  });
});

describe('following a moving target', () => {
  it.each([
    [box(0, 0, 10, 10), box(0.4, 0.4, 10.4, 9.6), false],
    [box(0, 0, 10, 10), box(0, 0.5, 10, 10), true],
    [null, box(0, 0, 10, 10), true],
    [null, null, false],
  ])('%j to %j moved: %s', (a, b, expected) => {
    expect(boxMoved(a, b)).toBe(expected);
  });
});
