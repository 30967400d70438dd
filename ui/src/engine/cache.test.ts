import { describe, expect, it } from 'vitest';
import { BLOCKS_RESET_KEY, COOLDOWN_KEY, LAST_ACTIVE_KEY, postsKey } from './constants';
import { decodeCooldowns, decodePostsEnvelope, encodePostsEnvelope } from './cache';
import { createRefreshEngine, type RefreshEngine } from './engine';
import { hasRecentFirstLoad, markFirstLoad, timeSinceActive } from './marks';
import type { Network, Source } from './networks';
import { lists, makeHarness, MemoryStorage, payload, src, type Harness } from './testing/fakes';
import type { EngineDeps, FeedPost } from './types';

const HOUR = 3_600_000;
const MIN = 60_000;

function post(sourceId: string, network: Network, n: number, at: number, batchAt?: number): FeedPost {
  const base = {
    id: `scrape-${sourceId}-${n}`,
    network,
    sourceId,
    sourceName: sourceId,
    body: `b${n}`,
    videoUrl: null,
    permalink: `https://www.facebook.com/${sourceId}/posts/${n}`,
    publishedAt: at,
  };
  return batchAt === undefined ? base : { ...base, batchAt };
}

interface Setup extends Harness {
  engine: RefreshEngine;
}

function setup(deps: Partial<EngineDeps> = {}): Setup {
  const h = makeHarness(deps);
  const engine = createRefreshEngine(h.deps, { refreshMark: { lastRefreshAt: 0 } });
  return { ...h, engine };
}

describe('envelopes', () => {
  it('round-trips posts with ISO times and omitted optional fields', () => {
    const p = post('a', 'Facebook', 1, Date.UTC(2026, 0, 2, 3, 4, 5, 6), 99);
    const text = encodePostsEnvelope([p], 123);
    expect(text).toContain('"publishedAt":"2026-01-02T03:04:05.006Z"');
    expect(text).not.toContain('imageUrl');
    const read = decodePostsEnvelope(text);
    expect(read).toEqual({ kind: 'ok', envelope: { savedAt: 123, posts: [p] }, dropped: 0 });
  });

  it.each([
    { text: 'not json', kind: 'json' },
    { text: 'null', kind: 'malformed' },
    { text: '{"savedAt":"1","posts":[]}', kind: 'malformed' },
    { text: '{"savedAt":1,"posts":{}}', kind: 'malformed' },
  ])('rejects $text as $kind', ({ text, kind }) => {
    expect(decodePostsEnvelope(text).kind).toBe(kind);
  });

  it('drops malformed posts one by one', () => {
    const good = JSON.parse(encodePostsEnvelope([post('a', 'Facebook', 1, 1000)], 5)) as { posts: unknown[] };
    const text = JSON.stringify({
      savedAt: 5,
      posts: [null, 7, { id: 'x' }, { id: 'y', network: 'Myspace', sourceId: 'a', publishedAt: '2026-01-01T00:00:00.000Z' }, { id: 'z', network: 'Facebook', sourceId: 'a', publishedAt: 'soon' }, ...good.posts, { ...(good.posts[0] as object), body: 3, imageUrl: 4 }],
    });
    const read = decodePostsEnvelope(text);
    expect(read.kind === 'ok' && read.dropped).toBe(5);
    expect(read.kind === 'ok' && read.envelope.posts.map((p) => p.body)).toEqual(['b1', '']);
  });

  it('keeps cooldown entries only under the nine wire names and still running', () => {
    const now = 10_000;
    const read = decodeCooldowns(
      JSON.stringify({ savedAt: 1, cooldowns: { Instagram: 20_000, instagram: 20_000, Foo: 20_000, Facebook: 9_000, Bluesky: 'x' } }),
      now,
    );
    expect(read.kind === 'ok' && [...read.map]).toEqual([['Instagram', 20_000]]);
    expect(decodeCooldowns('{"savedAt":1}', now).kind).toBe('malformed');
    expect(decodeCooldowns('{', now).kind).toBe('json');
  });
});

describe('start-up load', () => {
  const sources = lists([
    ['Facebook', [src('fresh', 'fresh'), src('empty', 'empty'), src('none', 'none'), src('bad', 'bad')]],
    ['YouTube', [src('yt', 'yt')]],
  ]);

  it('hydrates envelopes, sets last-scraped times, loads cooldowns and starts the source-arrival run', async () => {
    const s = setup();
    const t = s.clock.now;
    s.local.setItem(BLOCKS_RESET_KEY, '1');
    s.local.setItem(LAST_ACTIVE_KEY, String(t - 10 * MIN));
    s.native.kv.set(postsKey('fresh'), encodePostsEnvelope([post('fresh', 'Facebook', 1, t - HOUR, 5)], t - 10 * MIN));
    s.native.kv.set(postsKey('empty'), encodePostsEnvelope([], t - 10 * MIN));
    s.native.kv.set(postsKey('bad'), JSON.stringify({ savedAt: 'yesterday', posts: [] }));
    s.native.kv.set(postsKey('yt'), '{');
    s.native.kv.set(COOLDOWN_KEY, JSON.stringify({ savedAt: t, cooldowns: { YouTube: t + 30 * MIN, Threads: t - 1 } }));
    s.engine.setSources(sources, new Set());
    await s.engine.start();
    await s.clock.advance(0);
    expect(s.lines('[RH CACHE]')).toEqual([
      '[RH CACHE] load bad: malformed envelope, discarding',
      '[RH CACHE] load yt: JSON.parse failed:',
      '[RH CACHE] hydrated 1/5 sources from disk',
    ]);
    expect(s.lines('[RH COOLDOWN] loaded')).toEqual(['[RH COOLDOWN] loaded 1 from disk']);
    expect(s.engine.state.postsBySource.get('fresh')).toHaveLength(1);
    expect(s.engine.state.lastScrapedAt.get('fresh')).toBe(t - 10 * MIN);
    expect(s.engine.state.cooldownUntil.get('YouTube')).toBe(t + 30 * MIN);
    expect(s.lines('Source-arrival')).toEqual(['[RH] Source-arrival refresh — first scrape-able sources']);
    // saved 10 minutes ago: not due for Facebook; the empty envelope's source is due at once
    expect(s.lines('Refresh started')).toEqual(['[RH] Refresh started — 3/5 profile(s) to scrape (throttle-skipped 2).']);
    expect([...s.engine.state.scrapingIds]).toEqual(['empty', 'none', 'bad']);
    expect(s.diag).toContainEqual({ event: 'skip_cooldown', network: 'YouTube', source: 'yt', detail: '30min left' });
    // the wake timer fires 5 s after the cooldown ends
    await s.clock.advance(30 * MIN + 5000);
    expect(s.lines('pauza skončila')).toHaveLength(1);
  });

  it('forces the source-arrival run after a long pause, or when no mark exists', async () => {
    const s = setup();
    s.local.setItem(BLOCKS_RESET_KEY, '1');
    s.native.kv.set(postsKey('fresh'), encodePostsEnvelope([post('fresh', 'Facebook', 1, s.clock.now)], s.clock.now - MIN));
    s.engine.setSources(lists([['Facebook', [src('fresh')]]]), new Set());
    await s.engine.start();
    await s.clock.advance(0);
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['fresh']);
  });

  it('resets stored batch marks once, keeping each envelope\'s savedAt', async () => {
    const s = setup();
    const t = s.clock.now;
    s.native.kv.set(postsKey('fresh'), encodePostsEnvelope([post('fresh', 'Facebook', 1, t - HOUR, 5), post('fresh', 'Facebook', 2, t - HOUR)], t - 7));
    s.engine.setSources(lists([['Facebook', [src('fresh')]]]), new Set());
    await s.engine.start();
    await s.clock.advance(0);
    await s.engine.kvIdle();
    expect(s.engine.state.postsBySource.get('fresh')!.map((p) => p.batchAt)).toEqual([undefined, undefined]);
    const stored = JSON.parse(s.native.kv.get(postsKey('fresh'))!) as { savedAt: number; posts: FeedPost[] };
    expect(stored.savedAt).toBe(t - 7);
    expect(stored.posts.some((p) => 'batchAt' in p)).toBe(false);
    expect(s.local.getItem(BLOCKS_RESET_KEY)).toBe('1');
  });

  it('lets a result that arrived first win over the cache', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    const h = makeHarness();
    const slowGet: EngineDeps['kvGet'] = async (key) => {
      await gate;
      return h.native.kvGet(key);
    };
    const engine = createRefreshEngine({ ...h.deps, kvGet: slowGet }, { refreshMark: { lastRefreshAt: 0 } });
    const t = h.clock.now;
    h.local.setItem(BLOCKS_RESET_KEY, '1');
    h.native.kv.set(postsKey('a'), encodePostsEnvelope([post('a', 'Facebook', 1, t - HOUR)], t - 3 * HOUR));
    engine.setSources(lists([['Facebook', [src('a')]]]), new Set());
    await engine.start();
    engine.handleScrapedPosts({
      network: 'Facebook',
      sourceId: 'a',
      status: 'ok',
      quick: false,
      posts: [{ permalink: 'https://www.facebook.com/a/posts/9', body: 'new', publishedAt: new Date(t).toISOString() }],
    });
    release();
    await h.clock.advance(0);
    expect(engine.state.postsBySource.get('a')!.map((p) => p.body)).toEqual(['new']);
    expect(engine.state.lastScrapedAt.get('a')).toBe(t);
  });

  it('runs again after the cloud sync completed and the sources changed', async () => {
    const s = setup();
    s.local.setItem(BLOCKS_RESET_KEY, '1');
    s.engine.noteSession('user-1', false);
    s.engine.setSources(lists([['YouTube', [src('a')]]]), new Set());
    await s.engine.start();
    await s.clock.advance(0);
    s.engine.setSources(lists([['YouTube', [src('a'), src('b')]]]), new Set());
    await s.clock.advance(0);
    expect(s.lines('hydrated')).toHaveLength(1);
    s.engine.noteSession('user-1', true);
    s.engine.setSources(lists([['YouTube', [src('a'), src('b'), src('c')]]]), new Set());
    await s.clock.advance(0);
    expect(s.lines('hydrated')).toEqual(['[RH CACHE] hydrated 0/1 sources from disk', '[RH CACHE] hydrated 0/3 sources from disk']);
    expect(s.lines('takeover')).toHaveLength(1);
  });

  it('a failing kv_get is a warning and the source starts empty', async () => {
    const s = setup({
      kvGet: async () => {
        throw 'kv_get /x: denied';
      },
    });
    s.engine.setSources(lists([['YouTube', [src('a')]]]), new Set());
    await s.engine.start();
    await s.clock.advance(0);
    expect(s.lines('failed')).toEqual(['[RH CACHE] load a kv_get failed:', '[RH COOLDOWN] load kv_get failed:']);
    expect(s.lines('hydrated')).toEqual(['[RH CACHE] hydrated 0/1 sources from disk']);
  });

  it('removing a source removes its envelope and shown state', async () => {
    const s = setup();
    s.engine.setSources(lists([['Facebook', [src('a')]]]), new Set());
    s.engine.handleScrapedPosts({ network: 'Facebook', sourceId: 'a', status: 'private', quick: false, posts: [] });
    await s.engine.kvIdle();
    expect(s.native.kv.has(postsKey('a'))).toBe(true);
    s.engine.forgetSource('a');
    await s.engine.kvIdle();
    expect(s.native.kv.has(postsKey('a'))).toBe(false);
    expect(s.engine.state.sourceStatus.size).toBe(0);
  });
});

describe('marks', () => {
  it.each([
    { stored: null, since: Infinity },
    { stored: 'garbage', since: Infinity },
    { stored: '0', since: Infinity },
    { stored: '-5', since: Infinity },
    { stored: '1000', since: 4000 },
  ])('timeSinceActive with $stored is $since', ({ stored, since }) => {
    const local = new MemoryStorage();
    if (stored !== null) local.setItem(LAST_ACTIVE_KEY, stored);
    expect(timeSinceActive(local, 5000)).toBe(since);
  });

  it('first-load marks count for 24 hours and old ones are pruned on the next mark', () => {
    const local = new MemoryStorage();
    markFirstLoad(local, 'a', 0);
    expect(hasRecentFirstLoad(local, 'a', 86_399_999)).toBe(true);
    expect(hasRecentFirstLoad(local, 'a', 86_400_000)).toBe(false);
    markFirstLoad(local, 'b', 86_400_000);
    expect(JSON.parse(local.getItem('rh-first-load-v1')!)).toEqual({ b: 86_400_000 });
    local.setItem('rh-first-load-v1', '[1,2]');
    expect(hasRecentFirstLoad(local, 'b', 86_400_000)).toBe(false);
    expect(hasRecentFirstLoad(undefined, 'b', 0)).toBe(false);
  });

  it('an added source connects its network, takes a fresh batch and stops its spinner after 30 s', async () => {
    const s = setup();
    const source: Source = src('new', 'Some Page', 'somepage');
    s.engine.setSources(lists([['Facebook', [source]]]), new Set());
    await s.engine.scrapeAddedSource('Facebook', source);
    expect(s.native.calls.at(-1)).toMatchObject({ cmd: 'rh_scrape_profile', args: { network: 'Facebook', profileName: 'somepage', sourceId: 'new' } });
    expect(s.engine.state).toMatchObject({ currentBatchAt: s.clock.now });
    expect(s.engine.state.networkStatus.Facebook).toBe('connected');
    expect(s.engine.state.scrapingIds.has('new')).toBe(true);
    expect(s.lines('Adding')).toEqual(['[RH] Adding "Some Page" (Facebook) → triggering scrape...']);
    await s.clock.advance(30_000);
    expect(s.engine.state.scrapingIds.has('new')).toBe(false);
    // its result still arrives and is handled after the spinner stopped
    s.engine.onScrapedPostsEvent(payload('Facebook', 'new', [], 'not_found'));
    expect(s.engine.state.sourceStatus.get('new')).toBe('not_found');
  });
});
