import { describe, expect, it } from 'vitest';
import type { Network } from '../engine/networks';
import type { NetworkStatus } from '../engine/store';
import { downloadProgress, networkButtons } from './statusBarView';

const allEmpty: Record<Network, NetworkStatus> = {
  Facebook: 'empty',
  Instagram: 'empty',
  YouTube: 'empty',
  Bluesky: 'empty',
  GoogleNews: 'empty',
  TikTok: 'empty',
  Pinterest: 'empty',
  Threads: 'empty',
  Spotify: 'empty',
};

describe('network buttons', () => {
  it('lays the networks out in three rows of three', () => {
    const rows = networkButtons(allEmpty, {});
    expect(rows.map((r) => r.map((b) => b.displayName))).toEqual([
      ['Facebook', 'Instagram', 'YouTube'],
      ['Bluesky', 'Google News', 'TikTok'],
      ['Pinterest', 'Threads', 'Spotify podcast'],
    ]);
  });

  it.each([
    { name: 'sources, before the first run', status: 'empty', count: 3, online: false, shownCount: 3 },
    { name: 'sources, connected', status: 'connected', count: 3, online: true, shownCount: 3 },
    { name: 'connected but no sources left', status: 'connected', count: 0, online: false, shownCount: 0 },
    { name: 'malformed count', status: 'connected', count: Number.NaN, online: false, shownCount: 0 },
    { name: 'negative count', status: 'connected', count: -2, online: false, shownCount: 0 },
  ] as const)('$name', ({ status, count, online, shownCount }) => {
    const youTube = networkButtons({ ...allEmpty, YouTube: status }, { YouTube: count })[0]?.[2];
    expect(youTube).toMatchObject({ network: 'YouTube', online, count: shownCount });
  });

  it('reads missing entries as no sources and not connected', () => {
    const flat = networkButtons({}, {}).flat();
    expect(flat).toHaveLength(9);
    expect(flat.every((b) => !b.online && b.count === 0)).toBe(true);
  });
});

describe('download progress', () => {
  it.each([
    { name: '7 in the run, 5 awaited', refreshing: true, total: 7, done: 2, shown: { done: 2, total: 7 } },
    { name: 'between runs', refreshing: false, total: 7, done: 7, shown: null },
    { name: 'refreshing before any source was taken', refreshing: true, total: 0, done: 0, shown: null },
    { name: 'done out of range is clamped', refreshing: true, total: 4, done: 9, shown: { done: 4, total: 4 } },
  ])('$name', ({ refreshing, total, done, shown }) => {
    expect(downloadProgress(refreshing, total, done)).toEqual(shown);
  });
});
