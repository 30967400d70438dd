// The watch digest: which posts become items, their texts and pictures, the inline
// picture budget, and when the command is sent again.
import { describe, expect, it, vi } from 'vitest';
import type { Network } from '../engine/networks';
import type { FeedPost } from '../engine/types';
import { buildWatchItems, createWatchSync, thumbnailSize, truncateText } from './watchSync';

const post = (id: string, more: Partial<FeedPost> = {}): FeedPost => ({
  id,
  network: 'Bluesky',
  sourceId: 's',
  sourceName: 'Someone',
  body: `Body of ${id}`,
  videoUrl: null,
  permalink: `https://bsky.app/p/${id}`,
  publishedAt: 1_700_000_000_000,
  ...more,
});

const deps = (makeThumbnail = vi.fn(async (d: string) => `thumb:${d.length}`)) => ({ makeThumbnail, thumbs: new Map<string, string>() });

describe('shortening', () => {
  it.each([
    ['  a \n\t b  ', 10, 'a b'],
    ['x'.repeat(140), 140, 'x'.repeat(140)],
    ['x'.repeat(200), 140, `${'x'.repeat(139)}…`],
    [`${'x'.repeat(138)} yyy`, 140, `${'x'.repeat(138)}…`],
  ])('%j to %i', (text, n, expected) => {
    expect(truncateText(text, n)).toBe(expected);
  });
});

describe('the digest', () => {
  it('maps networks, shortens the body twice and skips posts without text', async () => {
    const body = 'b'.repeat(200);
    const nets: [Network, string][] = [
      ['GoogleNews', 'GOOGLE_NEWS'],
      ['YouTube', 'YOUTUBE'],
      ['Spotify', 'PODCAST'],
      ['Instagram', 'INSTAGRAM'],
      ['Facebook', 'FACEBOOK'],
      ['Bluesky', 'OTHER'],
      ['TikTok', 'OTHER'],
    ];
    const posts = [post('empty', { body: '   ' }), ...nets.map(([network], i) => post(`p${i}`, { network, body }))];
    const items = await buildWatchItems(posts, deps());
    expect(items.map((i) => i.source)).toEqual(nets.map(([, s]) => s));
    expect(items[0]).toEqual({
      id: 'p0',
      source: 'GOOGLE_NEWS',
      sourceName: 'Someone',
      title: `${'b'.repeat(139)}…`,
      snippet: body,
      publishedAt: 1_700_000_000_000,
      permalink: 'https://bsky.app/p/p0',
      imageUrl: '',
      audioUrl: '',
    });
  });

  it('keeps 20 items at most', async () => {
    const items = await buildWatchItems(Array.from({ length: 30 }, (_, i) => post(`p${i}`)), deps());
    expect(items.map((i) => i.id)).toEqual(Array.from({ length: 20 }, (_, i) => `p${i}`));
  });

  it.each([
    ['an http picture as it is', { imageUrl: 'http://x.test/a.jpg' }, 'http://x.test/a.jpg'],
    ['the video thumbnail when there is no picture', { videoThumbUrl: 'https://x.test/t.jpg' }, 'https://x.test/t.jpg'],
    ['no picture for another scheme', { imageUrl: 'ftp://x.test/a.jpg' }, ''],
    ['a thumbnail of an inline picture', { imageUrl: 'data:image/png;base64,AAAA' }, 'thumb:26'],
  ])('uses %s', async (_, more, expected) => {
    const [item] = await buildWatchItems([post('p', more)], deps());
    expect(item!.imageUrl).toBe(expected);
  });

  it.each([
    ['https://cdn.test/e.mp3', 'https://cdn.test/e.mp3'],
    ['ftp://cdn.test/e.mp3', ''],
    ['javascript:alert(1)', ''],
  ])('audio %s is sent as %j', async (audioUrl, expected) => {
    const [item] = await buildWatchItems([post('p', { audioUrl })], deps());
    expect(item!.audioUrl).toBe(expected);
  });

  it('fits inline thumbnails into 70,000 characters and makes each post\'s only once', async () => {
    const make = vi.fn(async () => `data:image/jpeg;base64,${'A'.repeat(30_000 - 23)}`);
    const d = deps(make);
    const posts = ['a', 'b', 'c'].map((id) => post(id, { imageUrl: `data:image/png;base64,${id}` }));
    const items = await buildWatchItems(posts, d);
    expect(items.map((i) => i.imageUrl.length)).toEqual([30_000, 30_000, 0]);
    await buildWatchItems(posts, d);
    expect(make).toHaveBeenCalledTimes(3);
  });

  it('keeps a failed thumbnail as nothing and does not try it again', async () => {
    const make = vi.fn(async () => {
      throw new Error('decode');
    });
    const d = deps(make);
    const p = [post('a', { imageUrl: 'data:image/png;base64,zz' })];
    expect((await buildWatchItems(p, d))[0]!.imageUrl).toBe('');
    await buildWatchItems(p, d);
    expect(make).toHaveBeenCalledTimes(1);
  });

  it.each([
    [3000, 2000, { w: 200, h: 133 }],
    [120, 80, { w: 120, h: 80 }],
    [4000, 1, { w: 200, h: 1 }],
  ])('a %i × %i picture gets a thumbnail of %j', (w, h, size) => {
    expect(thumbnailSize(w, h)).toEqual(size);
  });
});

describe('sending', () => {
  it('sends the first digest even when empty, the same one once, and again after a failure', async () => {
    const invoke = vi.fn(async (_cmd: string, _args: Record<string, unknown>) => null);
    const log = { log: vi.fn() };
    const sync = createWatchSync({ ...deps(), invoke, log });
    await sync([]);
    expect(invoke).toHaveBeenLastCalledWith('rh_watch_sync', { itemsJson: '[]' });
    const timeline = [post('a'), post('b', { body: '' })];
    await sync(timeline);
    await sync(timeline);
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(JSON.parse(invoke.mock.calls[1]![1].itemsJson as string).map((i: { id: string }) => i.id)).toEqual(['a']);

    invoke.mockRejectedValueOnce('unsupported');
    await sync([post('c')]);
    expect(log.log).toHaveBeenCalledWith('[RH] watch sync skipped:', 'unsupported');
    await sync([post('c')]);
    expect(invoke).toHaveBeenCalledTimes(4);
  });
});
