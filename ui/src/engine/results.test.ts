import { describe, expect, it } from 'vitest';
import { postsKey } from './constants';
import { createRefreshEngine, type RefreshEngine } from './engine';
import type { Network, Source } from './networks';
import { bodyHash, isValidPermalink, readScrapedPayload } from './results';
import { lists, makeHarness, payload, src, type Harness } from './testing/fakes';
import type { EngineDeps, FeedPost } from './types';

const HOUR = 3_600_000;

interface Setup extends Harness {
  engine: RefreshEngine;
  deliver(raw: Record<string, unknown>): void;
  shown(id: string): readonly FeedPost[];
}

function setup(entries: readonly (readonly [Network, readonly Source[]])[], deps: Partial<EngineDeps> = {}): Setup {
  const h = makeHarness(deps);
  const engine = createRefreshEngine(h.deps, { refreshMark: { lastRefreshAt: 0 } });
  engine.setSources(lists(entries), new Set());
  return {
    ...h,
    engine,
    deliver(raw) {
      const check = readScrapedPayload(raw);
      if (!check.ok) throw new Error(check.reason);
      engine.handleScrapedPosts(check.payload);
    },
    shown: (id) => engine.state.postsBySource.get(id) ?? [],
  };
}

const iso = (ms: number): string => new Date(ms).toISOString();
const ig = (n: number, at: number, body = `post ${n}`): Record<string, unknown> => ({
  permalink: `https://www.instagram.com/p/P${n}/`,
  body,
  publishedAt: iso(at),
});

describe('helpers', () => {
  it('bodyHash is djb2 over trimmed text, unsigned, base 36', () => {
    expect(bodyHash('abc')).toBe('3772q3');
    expect(bodyHash('  abc \n')).toBe('3772q3');
    expect(bodyHash('')).toBe((5381).toString(36));
    expect(bodyHash('x'.repeat(200) + 'tail')).toBe(bodyHash('x'.repeat(200)));
  });

  it.each<[Network, string, string, boolean]>([
    ['Facebook', 'word', 'https://www.facebook.com/word/posts/1', true],
    ['Facebook', 'word', 'https://facebook.com/word?story_fbid=2', true],
    ['Facebook', 'word', 'https://m.facebook.com/word', true],
    ['Facebook', 'word', 'https://facebook.com/Word#x', true],
    ['Facebook', 'word', 'https://facebook.com/wordy/posts/1', false],
    ['Facebook', 'word', 'https://facebook.com/other/posts/1', false],
    ['Facebook', '', 'https://facebook.com/123/posts/4', true],
    ['Facebook', '', 'https://facebook.com/story.php?id=1', true],
    ['Facebook', '', 'https://facebook.com/someone', false],
    ['Instagram', '', 'https://www.instagram.com/p/Cx1/', true],
    ['Instagram', '', 'https://www.instagram.com/reel/Cx1/', true],
    ['Instagram', '', 'https://www.instagram.com/TV/Cx1/', true],
    ['Instagram', '', 'https://www.instagram.com/someone/', false],
    ['YouTube', '', 'https://www.youtube.com/watch?v=abcdefghijk', true],
    ['YouTube', '', 'https://youtu.be/abcdefghijk', true],
    ['YouTube', '', 'https://www.youtube.com/shorts/abcdefghijk', true],
    ['YouTube', '', 'https://www.youtube.com/@chan', false],
    ['GoogleNews', '', 'https://news.google.com/rss/articles/x', true],
    ['GoogleNews', '', 'http://news.google.com/rss/articles/x', false],
    ['GoogleNews', '', 'https://example.com/?u=https://news.google.com/', false],
    ['TikTok', '', 'https://www.tiktok.com/@user/video/7123', true],
    ['TikTok', '', 'https://www.tiktok.com/@user/video/', false],
    ['TikTok', '', 'https://www.tiktok.com/@a/b/video/1', false],
    ['Threads', '', 'https://www.threads.net/@u/post/AbC_1', true],
    ['Threads', '', 'https://www.threads.com/@u/post/x', true],
    ['Threads', '', 'https://www.threads.org/@u/post/x', false],
    ['Pinterest', '', 'https://www.pinterest.co.uk/pin/123/', true],
    ['Pinterest', '', 'https://www.pinterest.com/pin/abc/', false],
    ['Bluesky', '', 'https://bsky.app/profile/a.bsky.social/post/3k', true],
    ['Bluesky', '', 'https://bsky.app/profile/a.bsky.social', false],
    ['Spotify', '', 'anything', true],
    ['Spotify', '', '   ', false],
  ])('isValidPermalink %s (name %j) %s → %s', (network, name, link, valid) => {
    expect(isValidPermalink(link, network, name)).toBe(valid);
  });

  it('checks payloads: posts must be an array of objects, bounded', () => {
    const check = readScrapedPayload({
      network: 'Bluesky',
      sourceId: 's',
      posts: [1, null, 'x', [], { body: 5, permalink: 'p', tsUnknown: 'yes' }, ...Array.from({ length: 600 }, () => ({}))],
      status: 'weird',
    });
    expect(check.ok && check.payload.posts.length).toBe(496);
    expect(check.ok && check.cut).toBe(105);
    expect(check.ok && check.payload.posts[0]).toEqual({ permalink: 'p' });
    expect(check.ok && check.payload.status).toBe('ok');
    const notArray = readScrapedPayload({ network: 'Bluesky', sourceId: 's', posts: { a: 1 } });
    expect(notArray.ok && notArray.payload.posts).toEqual([]);
  });
});

describe('handling one result', () => {
  it('builds FeedPost records with optional fields left out and videoUrl null', async () => {
    const s = setup([['Instagram', [src('i1', 'someone')]]]);
    const now = s.clock.now;
    s.deliver(
      payload('Instagram', 'i1', [
        { permalink: 'https://www.instagram.com/p/A/', body: 'hello', imageUrl: 'https://img/a.jpg', videoThumbUrl: '', videoUrl: null, authorAvatar: null, publishedAt: iso(now - HOUR) },
      ]),
    );
    expect(s.shown('i1')).toEqual([
      {
        id: 'scrape-i1-https://www.instagram.com/p/A/',
        network: 'Instagram',
        sourceId: 'i1',
        sourceName: 'someone',
        body: 'hello',
        imageUrl: 'https://img/a.jpg',
        videoUrl: null,
        permalink: 'https://www.instagram.com/p/A/',
        publishedAt: now - HOUR,
        batchAt: now,
      },
    ]);
    await s.engine.kvIdle();
    const stored = JSON.parse(s.native.kv.get(postsKey('i1')) ?? 'null') as { savedAt: number; posts: { publishedAt: string }[] };
    expect(stored.savedAt).toBe(now);
    expect(stored.posts[0]!.publishedAt).toBe(iso(now - HOUR));
    expect(stored.posts[0]!.publishedAt).toMatch(/\.\d{3}Z$/);
    expect(s.lines('Received')).toEqual(['[RH] Received 1 post(s) for "someone" (Instagram). Will display up to 5.']);
  });

  it('gives posts that share a permalink ids ending in # and their body hash', () => {
    const s = setup([['Spotify', [src('sp', 'show')]]]);
    const t = s.clock.now;
    s.deliver(
      payload('Spotify', 'sp', [
        { permalink: 'https://x/ep', body: 'one', publishedAt: iso(t - 1000) },
        { permalink: 'https://x/ep', body: 'two', publishedAt: iso(t - 2000) },
        { permalink: 'https://x/other', body: 'three', publishedAt: iso(t - 3000) },
      ]),
    );
    expect(s.shown('sp').map((p) => p.id)).toEqual([
      `scrape-sp-https://x/ep#${bodyHash('one')}`,
      `scrape-sp-https://x/ep#${bodyHash('two')}`,
      'scrape-sp-https://x/other',
    ]);
  });

  it.each([
    { network: 'Instagram' as Network, scraped: 8, kept: 5 },
    { network: 'GoogleNews' as Network, scraped: 40, kept: 30 },
  ])('keeps the newest $kept of $scraped $network posts', ({ network, scraped, kept }) => {
    const s = setup([[network, [src('s', 'de')]]]);
    const t = s.clock.now;
    const posts = Array.from({ length: scraped }, (_, i) =>
      network === 'GoogleNews'
        ? { permalink: `https://news.google.com/a/${i}`, body: `n${i}`, publishedAt: iso(t - (scraped - i) * 60_000) }
        : ig(i, t - (scraped - i) * 60_000),
    );
    s.deliver(payload(network, 's', posts));
    const shown = s.shown('s');
    expect(shown).toHaveLength(kept);
    expect(shown[0]!.publishedAt).toBe(t - 60_000);
    expect(shown.every((p, i) => i === 0 || shown[i - 1]!.publishedAt >= p.publishedAt)).toBe(true);
  });

  it('drops repeated bodies (case and trailing blanks ignored) but keeps empty bodies', () => {
    const s = setup([['Facebook', [src('f', 'page')]]]);
    const t = s.clock.now;
    const link = (n: number): string => `https://www.facebook.com/page/posts/${n}`;
    s.deliver(
      payload('Facebook', 'f', [
        { permalink: link(1), body: 'Big News Today', publishedAt: iso(t - 1000) },
        { permalink: link(2), body: 'big news today   ', publishedAt: iso(t - 2000) },
        { permalink: link(3), body: '', publishedAt: iso(t - 3000) },
        { permalink: link(4), body: '', publishedAt: iso(t - 4000) },
        { permalink: 'https://www.facebook.com/pageant/posts/5', body: 'wrong page', publishedAt: iso(t) },
      ]),
    );
    expect(s.shown('f').map((p) => p.permalink)).toEqual([link(1), link(3), link(4)]);
    expect(s.lines('Dropping')).toEqual([
      '[RH] Dropping post for "page" — invalid/missing permalink: "wrong page…"',
      '[RH] Dropping duplicate post for "page": "big news today…"',
    ]);
    expect(s.diag.at(-1)).toEqual({
      event: 'result',
      network: 'Facebook',
      source: 'page',
      status: 'ok',
      posts: 3,
      tsUnknown: 0,
      detail: 'kept raw=5 permalinkOk=4 deduped=3 final=3 new=3 newestAgeH=0',
    });
  });

  it('assigns batches: kept on rescrape, taken over by an equal body, the oldest for late old posts, else the current', () => {
    const s = setup([['Instagram', [src('i', 'who')]]]);
    const t0 = s.clock.now;
    s.engine.store.update(() => ({ currentBatchAt: 1000 }));
    s.deliver(payload('Instagram', 'i', [ig(1, t0 - 10 * HOUR), ig(2, t0 - 5 * HOUR, 'second body')]));
    expect(s.shown('i').map((p) => p.batchAt)).toEqual([1000, 1000]);
    s.engine.store.update((st) => ({
      currentBatchAt: 2000,
      postsBySource: new Map([['i', st.postsBySource.get('i')!.map((p, k) => (k === 1 ? { ...p, batchAt: 500 } : p))]]),
    }));
    s.deliver(
      payload('Instagram', 'i', [
        ig(1, t0 - 10 * HOUR), // same id: its batch (500)
        { ...ig(9, t0 - 3 * HOUR), body: 'second body' }, // new permalink, same body as post 2: batch 1000
        ig(3, t0 - 20 * HOUR), // older than the newest shown: the oldest shown batch (500)
        ig(4, t0 - HOUR), // new: the current batch
      ]),
    );
    const byLink = new Map(s.shown('i').map((p) => [p.permalink.slice(-3), p.batchAt]));
    expect(Object.fromEntries(byLink)).toEqual({ 'P1/': 500, 'P9/': 1000, 'P3/': 500, 'P4/': 2000 });
  });

  it('keeps the record of a post that came back unchanged, and only that one', () => {
    const s = setup([['Instagram', [src('i', 'who')]]]);
    const t0 = s.clock.now;
    s.deliver(payload('Instagram', 'i', [ig(1, t0 - 2 * HOUR), ig(2, t0 - 3 * HOUR)]));
    const [first, second] = s.shown('i');
    s.deliver(payload('Instagram', 'i', [ig(1, t0 - 2 * HOUR), ig(2, t0 - 3 * HOUR, 'edited')]));
    const [again, edited] = s.shown('i');
    expect(again).toBe(first);
    expect(edited).not.toBe(second);
    expect(edited!.body).toBe('edited');
  });

  it('with no current batch a new post gets the time of the result', () => {
    const s = setup([['Instagram', [src('i')]]]);
    s.deliver(payload('Instagram', 'i', [ig(1, s.clock.now - HOUR)]));
    expect(s.shown('i')[0]!.batchAt).toBe(s.clock.now);
  });

  it('times posts without a time of their own: the old time when shown before, else now minus index seconds', async () => {
    const s = setup([['Bluesky', [src('b', 'h.bsky.social')]]]);
    const link = (n: number): string => `https://bsky.app/profile/h.bsky.social/post/${n}`;
    const t0 = s.clock.now;
    s.deliver(payload('Bluesky', 'b', [{ permalink: link(1), body: 'a' }]));
    expect(s.shown('b')[0]).toMatchObject({ publishedAt: t0, tsUnknown: true });
    await s.clock.advance(HOUR);
    s.deliver(
      payload('Bluesky', 'b', [
        { permalink: link(2), body: 'b', publishedAt: null },
        { permalink: link(1), body: 'a', tsUnknown: true, publishedAt: iso(t0 + HOUR) },
        { permalink: link(3), body: 'c', publishedAt: iso(t0 - HOUR) },
        { permalink: link(4), body: 'd', publishedAt: 'not a date' },
      ]),
    );
    // dated posts first, then the undated in their order
    expect(s.shown('b').map((p) => [p.permalink.slice(-1), p.publishedAt - t0, p.tsUnknown ?? false])).toEqual([
      ['3', -HOUR, false],
      ['2', HOUR, true],
      ['1', 0, true],
      ['4', HOUR - 3000, true],
    ]);
    expect(s.diag.filter((d) => d.event === 'result').at(-2)).toMatchObject({ posts: 4, tsUnknown: 3 });
  });

  type EmptyCase = { status: string; posts: Record<string, unknown>[]; kept: boolean; write: boolean; sourceStatus?: string };
  it.each<EmptyCase>([
    { status: 'ok', posts: [], kept: true, write: false },
    { status: 'rate_limited', posts: [], kept: true, write: false },
    { status: 'private', posts: [], kept: false, write: true, sourceStatus: 'private' },
    { status: 'not_found', posts: [], kept: false, write: true, sourceStatus: 'not_found' },
    { status: 'ok', posts: [{ permalink: 'https://www.instagram.com/someone/', body: 'x' }], kept: false, write: true },
  ])('an empty final list, status $status with $posts.length raw post(s): kept $kept', async ({ status, posts, kept, write, sourceStatus }) => {
    const s = setup([['Instagram', [src('i')]]]);
    s.deliver(payload('Instagram', 'i', [ig(1, s.clock.now - HOUR)]));
    await s.engine.kvIdle();
    const writes = s.native.kvWrites.length;
    await s.clock.advance(60_000);
    s.deliver(payload('Instagram', 'i', posts, status));
    await s.engine.kvIdle();
    expect(s.shown('i')).toHaveLength(kept ? 1 : 0);
    expect(s.native.kvWrites.filter((k) => k === postsKey('i')).length - 1).toBe(write ? 1 : 0);
    expect(s.native.kvWrites.length - writes).toBe((write ? 1 : 0) + (status === 'rate_limited' ? 1 : 0));
    if (!kept) expect(JSON.parse(s.native.kv.get(postsKey('i'))!).posts).toEqual([]);
    expect(s.engine.state.lastScrapedAt.get('i')).toBe(s.clock.now);
    expect(s.engine.state.sourceStatus.get('i')).toBe(sourceStatus);
  });

  it('a later "ok" result clears the private status', () => {
    const s = setup([['Instagram', [src('i')]]]);
    s.deliver(payload('Instagram', 'i', [], 'private'));
    expect(s.engine.state.sourceStatus.get('i')).toBe('private');
    s.deliver(payload('Instagram', 'i', [ig(1, s.clock.now)]));
    expect(s.engine.state.sourceStatus.has('i')).toBe(false);
  });

  it('a result for a removed source releases its waiter and changes nothing else', async () => {
    const s = setup([['YouTube', [src('y')]]]);
    const done = s.engine.scrapeOne({ source: src('y'), network: 'YouTube' });
    s.engine.setSources(lists([]), new Set());
    s.engine.onScrapedPostsEvent(payload('YouTube', 'y', [{ permalink: 'https://youtu.be/x', body: 'b' }]));
    await done;
    expect(s.lines('Discarding')).toEqual(['[RH] Discarding late posts for removed source y (YouTube)']);
    expect(s.engine.state.postsBySource.size).toBe(0);
    expect(s.engine.state.lastScrapedAt.size).toBe(0);
  });

  it('merges results in quick succession into the latest state', () => {
    const s = setup([['Instagram', [src('a'), src('b')]]]);
    const t = s.clock.now;
    s.engine.store.update(() => ({ currentBatchAt: 111 }));
    s.deliver(payload('Instagram', 'a', [ig(1, t - HOUR)]));
    s.deliver(payload('Instagram', 'b', [ig(2, t - HOUR)]));
    s.engine.store.update(() => ({ currentBatchAt: 222 }));
    s.deliver(payload('Instagram', 'a', [ig(1, t - HOUR), ig(3, t - 2 * HOUR)]));
    expect([...s.engine.state.postsBySource.keys()]).toEqual(['a', 'b']);
    // the second result for "a" compared with the first one's posts: post 1 keeps batch 111,
    // post 3 (older than the newest shown) joins the oldest shown batch
    expect(s.shown('a').map((p) => p.batchAt)).toEqual([111, 111]);
    expect(s.shown('b')).toHaveLength(1);
  });

  it('applies writes of one key in the order they were issued', async () => {
    const h = makeHarness();
    const delays = [50, 5, 1]; // without ordering, the first write would land last
    const order: string[] = [];
    const slowSet: EngineDeps['kvSet'] = (key, value) =>
      new Promise((resolve) => {
        h.clock.setTimer(() => {
          order.push(value);
          void h.native.kvSet(key, value).then(resolve);
        }, delays.shift() ?? 0);
      });
    const engine = createRefreshEngine({ ...h.deps, kvSet: slowSet }, { refreshMark: { lastRefreshAt: 0 } });
    engine.setSources(lists([['Instagram', [src('a')]]]), new Set());
    const t = h.clock.now;
    for (const [n, age] of [[1, 3], [2, 2], [3, 1]] as const) {
      const check = readScrapedPayload(payload('Instagram', 'a', [ig(n, t - age * HOUR)]));
      if (check.ok) engine.handleScrapedPosts(check.payload);
      if (n === 1) await h.clock.advance(0); // the first write is under way
    }
    await h.clock.advance(100);
    await engine.kvIdle();
    const stored = JSON.parse(h.native.kv.get(postsKey('a'))!) as { posts: { permalink: string }[] };
    expect(stored.posts.map((p) => p.permalink)).toEqual(engine.state.postsBySource.get('a')!.map((p) => p.permalink));
    expect(order).toHaveLength(2); // the middle write was superseded before it started
  });

  it('merges a quick result with the shown posts', () => {
    const s = setup([['Instagram', [src('i')]]]);
    const t = s.clock.now;
    s.deliver(payload('Instagram', 'i', [ig(1, t - 3 * HOUR), ig(2, t - 2 * HOUR)]));
    s.deliver(payload('Instagram', 'i', [ig(3, t - HOUR)], 'ok', true));
    expect(s.shown('i').map((p) => p.permalink.slice(-3))).toEqual(['P3/', 'P2/', 'P1/']);
    expect(s.diag.filter((d) => d.event === 'result').at(-2)).toMatchObject({ detail: 'quick' });
  });

  it('names news and podcast posts by their author and caches the show name', () => {
    const names: [string, string][] = [];
    const show = '4rOoJ6Egrf8K2IrywzwOMk';
    const s = setup(
      [
        ['Spotify', [src('sp', show)]],
        ['GoogleNews', [src('gn', 'SK')]],
      ],
      { setPodcastName: (k, n) => names.push([k, n]) },
    );
    const t = s.clock.now;
    s.deliver(payload('Spotify', 'sp', [{ permalink: 'https://x/1', body: 'ep', authorName: 'The Show', publishedAt: iso(t) }]));
    s.deliver(payload('GoogleNews', 'gn', [{ permalink: 'https://news.google.com/a', body: 'n', authorName: '', publishedAt: iso(t) }]));
    expect(s.shown('sp')[0]!.sourceName).toBe('The Show');
    expect(s.shown('gn')[0]!.sourceName).toBe('Google News SK');
    expect(names).toEqual([[show, 'The Show']]);
  });

  it('logs a failed write and keeps the posts shown', async () => {
    const s = setup([['Instagram', [src('i')]]]);
    s.native.failingKvKeys.add(postsKey('i'));
    s.deliver(payload('Instagram', 'i', [ig(1, s.clock.now)]));
    await s.engine.kvIdle();
    await s.clock.advance(0);
    expect(s.logs).toContainEqual({ level: 'warn', line: '[RH CACHE] persist i failed:' });
    expect(s.shown('i')).toHaveLength(1);
  });
});
