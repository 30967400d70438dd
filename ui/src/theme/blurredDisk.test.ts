import { describe, expect, it } from 'vitest';
import { blurReach, blurredDiskCoverage, blurredDiskGradient } from './blurredDisk';

describe('blurred disk', () => {
  it('covers the centre as the closed form says: 1 - e^(-R²/2σ²)', () => {
    for (const [radius, sigma] of [
      [160, 80],
      [190, 80],
      [40, 10],
    ] as const) {
      expect(blurredDiskCoverage(0, radius, sigma)).toBeCloseTo(1 - Math.exp(-(radius * radius) / (2 * sigma * sigma)), 4);
    }
  });

  it('is about one half on the edge of a large disk and fades to nothing past three deviations', () => {
    expect(blurredDiskCoverage(1000, 1000, 10)).toBeCloseTo(0.5, 2);
    expect(blurredDiskCoverage(170 + blurReach(80), 170, 80)).toBeLessThan(0.001);
  });

  it('falls steadily from the centre outwards', () => {
    let last = Infinity;
    for (let d = 0; d <= 420; d += 15) {
      const v = blurredDiskCoverage(d, 170, 80);
      expect(v).toBeLessThan(last);
      expect(v).toBeGreaterThanOrEqual(0);
      last = v;
    }
  });

  it('draws the profile as a gradient from the centre to the edge of its box', () => {
    const g = blurredDiskGradient('#2fbebe', 0.4, 170, 80);
    expect(g.startsWith('radial-gradient(circle at center, ')).toBe(true);
    const stops = [...g.matchAll(/rgba\((\d+), (\d+), (\d+), ([\d.]+)\) ([\d.]+)px/g)];
    expect(stops).toHaveLength(17);
    expect(stops.every((s) => s[1] === '47' && s[2] === '190' && s[3] === '190')).toBe(true);
    expect(Number(stops[0]![4])).toBeCloseTo(0.4 * (1 - Math.exp(-(170 * 170) / (2 * 80 * 80))), 3);
    expect(Number(stops[16]![4])).toBe(0);
    expect(Number(stops[16]![5])).toBe(170 + 240);
  });
});
