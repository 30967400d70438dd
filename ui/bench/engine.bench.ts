// Benchmarks of the refresh engine: feed composition and a whole refresh's result
// handling at 50, 200, 1,000 and 4,000 sources, and the start-up load of the posts cache for
// 200 sources whose posts carry no picture, 50 KB or 300 KB inline pictures.
//
// Run from ui/:  node bench/run.mjs

import { encodePostsEnvelope } from '../src/engine/cache';
import { composeFeed } from '../src/engine/compose';
import { BLOCKS_RESET_KEY, LAST_ACTIVE_KEY, postsKey } from '../src/engine/constants';
import { createRefreshEngine } from '../src/engine/engine';
import { emptySourceLists, hiddenKey, networkKey, type Network, type Source, type SourceLists } from '../src/engine/networks';
import { readScrapedPayload } from '../src/engine/results';
import { makeHarness, seededRandom } from '../src/engine/testing/fakes';
import type { FeedPost, ScrapedPostsPayload } from '../src/engine/types';

const NOW = 1_700_000_000_000;
const HOUR = 3_600_000;

export interface BenchRow {
  readonly name: string;
  readonly runs: number;
  readonly medianMs: number;
  readonly p95Ms: number;
}

function stats(name: string, samples: number[]): BenchRow {
  const s = [...samples].sort((a, b) => a - b);
  const median = s.length % 2 ? s[(s.length - 1) / 2]! : (s[s.length / 2 - 1]! + s[s.length / 2]!) / 2;
  const p95 = s[Math.max(0, Math.ceil(s.length * 0.95) - 1)]!;
  return { name, runs: s.length, medianMs: median, p95Ms: p95 };
}

// A realistic mix: mostly Facebook, Instagram and YouTube, some of the rest.
const MIX: readonly (readonly [Network, number])[] = [
  ['Facebook', 0.3],
  ['Instagram', 0.3],
  ['YouTube', 0.15],
  ['Bluesky', 0.08],
  ['GoogleNews', 0.02],
  ['Pinterest', 0.05],
  ['Spotify', 0.05],
  ['TikTok', 0.03],
  ['Threads', 0.02],
];

function networkAt(k: number, n: number): Network {
  let acc = 0;
  const x = (k + 0.5) / n;
  for (const [network, share] of MIX) {
    acc += share;
    if (x < acc) return network;
  }
  return 'Facebook';
}

function makeSources(n: number): { sources: SourceLists; list: [Network, Source][] } {
  const lists: Record<string, Source[]> = {};
  for (const key of Object.keys(emptySourceLists())) lists[key] = [];
  const list: [Network, Source][] = [];
  for (let k = 0; k < n; k++) {
    const network = networkAt(k, n);
    const s: Source = { id: `src-${k}`, nazov: `name${k}`, url: '', scrapeQuery: `name${k}`, deletedAt: null };
    lists[networkKey(network)]!.push(s);
    list.push([network, s]);
  }
  return { sources: lists as unknown as SourceLists, list };
}

function permalink(network: Network, name: string, n: number): string {
  switch (network) {
    case 'Facebook':
      return `https://www.facebook.com/${name}/posts/${n}`;
    case 'Instagram':
      return `https://www.instagram.com/p/C${n}x/`;
    case 'YouTube':
      return `https://www.youtube.com/watch?v=v${String(n).padStart(10, '0')}`;
    case 'Bluesky':
      return `https://bsky.app/profile/${name}.bsky.social/post/3k${n}`;
    case 'GoogleNews':
      return `https://news.google.com/rss/articles/${n}`;
    case 'Pinterest':
      return `https://www.pinterest.com/pin/${n}/`;
    case 'TikTok':
      return `https://www.tiktok.com/@${name}/video/${n}`;
    case 'Threads':
      return `https://www.threads.net/@${name}/post/C${n}`;
    case 'Spotify':
      return `https://open.spotify.com/episode/${n}`;
  }
}

function body(rand: () => number, n: number): string {
  const words = ['news', 'today', 'update', 'photo', 'video', 'event', 'team', 'city', 'new', 'week'];
  let out = `Post ${n}:`;
  const len = 20 + Math.floor(rand() * 60);
  for (let k = 0; k < len; k++) out += ` ${words[Math.floor(rand() * words.length)]}`;
  return out;
}

function feedPosts(n: number, rand: () => number): Map<string, FeedPost[]> {
  const { list } = makeSources(n);
  const map = new Map<string, FeedPost[]>();
  const batches = [NOW, NOW - 2 * HOUR, NOW - 26 * HOUR, NOW - 50 * HOUR];
  for (const [network, s] of list) {
    const posts: FeedPost[] = [];
    const count = network === 'GoogleNews' ? 30 : 5;
    for (let j = 0; j < count; j++) {
      const at = NOW - Math.floor(rand() * 96 * HOUR);
      posts.push({
        id: `scrape-${s.id}-${j}`,
        network,
        sourceId: s.id,
        sourceName: s.nazov,
        body: body(rand, j),
        videoUrl: null,
        permalink: permalink(network, s.nazov, j),
        publishedAt: at,
        batchAt: batches[Math.floor(rand() * batches.length)]!,
      });
    }
    posts.sort((a, b) => b.publishedAt - a.publishedAt);
    map.set(s.id, posts);
  }
  return map;
}

function benchCompose(n: number, runs: number): BenchRow {
  const rand = seededRandom(n);
  const { sources, list } = makeSources(n);
  const postsBySource = feedPosts(n, rand);
  const hidden = new Set(list.filter((_, k) => k % 17 === 0).map(([net, s]) => hiddenKey(net, s.id)));
  const input = { postsBySource, sources, hidden, viewedFeed: null, feedLocked: false, hasRecentFirstLoad: () => false, now: NOW };
  for (let k = 0; k < 5; k++) composeFeed(input);
  const samples: number[] = [];
  for (let k = 0; k < runs; k++) {
    const t = performance.now();
    composeFeed(input);
    samples.push(performance.now() - t);
  }
  return stats(`composeFeed, ${n} sources (${[...postsBySource.values()].reduce((a, p) => a + p.length, 0)} posts)`, samples);
}

function scrapedResult(network: Network, s: Source, round: number, rand: () => number): ScrapedPostsPayload {
  const count = network === 'GoogleNews' ? 35 : 6 + Math.floor(rand() * 4);
  const posts = [];
  for (let j = 0; j < count; j++) {
    const n = round * 3 + j; // each refresh brings three new posts per source
    posts.push({
      id: `x-${n}`,
      body: body(rand, n),
      imageUrl: `https://cdn.example/${s.id}/${n}.jpg`,
      permalink: permalink(network, s.nazov, n),
      publishedAt: new Date(NOW + round * HOUR - j * 20 * 60_000).toISOString(),
    });
  }
  const check = readScrapedPayload({ network, sourceId: s.id, posts, status: 'ok', quick: false });
  if (!check.ok) throw new Error(check.reason);
  return check.payload;
}

/** One refresh's worth of results per call, each round bringing three new posts per source. */
function prepareRefresh(n: number): () => Promise<number> {
  const rand = seededRandom(n + 1);
  const { sources, list } = makeSources(n);
  const h = makeHarness({ log: () => undefined, recordDiag: () => undefined });
  const engine = createRefreshEngine(h.deps, { refreshMark: { lastRefreshAt: 0 } });
  engine.setSources(sources, new Set());
  let round = 0;
  return async () => {
    const r = round++;
    const results = list.map(([network, s]) => scrapedResult(network, s, r, rand));
    engine.store.update(() => ({ currentBatchAt: NOW + r * HOUR }));
    h.clock.now = NOW + r * HOUR;
    const t = performance.now();
    for (const p of results) engine.handleScrapedPosts(p);
    await engine.kvIdle();
    return performance.now() - t;
  };
}

async function benchRefresh(n: number, runs: number): Promise<BenchRow> {
  const once = prepareRefresh(n);
  for (let k = 0; k < 3; k++) await once();
  const samples: number[] = [];
  for (let k = 0; k < runs; k++) samples.push(await once());
  return stats(`result handling of a whole refresh, ${n} sources`, samples);
}

/** The start-up load of a fresh engine over a filled posts cache, per call. */
function prepareStartUp(pictureBytes: number): { stored: number; once: () => Promise<number> } {
  const rand = seededRandom(pictureBytes + 7);
  const { sources, list } = makeSources(200);
  const h = makeHarness({ log: () => undefined, recordDiag: () => undefined });
  const picture = pictureBytes > 0 ? `data:image/jpeg;base64,${'Qk'.repeat(pictureBytes / 2)}` : undefined;
  let stored = 0;
  for (const [network, s] of list) {
    const posts: FeedPost[] = [];
    for (let j = 0; j < (network === 'GoogleNews' ? 30 : 5); j++) {
      posts.push({
        id: `scrape-${s.id}-${j}`,
        network,
        sourceId: s.id,
        sourceName: s.nazov,
        body: body(rand, j),
        ...(picture && network !== 'GoogleNews' ? { imageUrl: picture } : {}),
        videoUrl: null,
        permalink: permalink(network, s.nazov, j),
        publishedAt: NOW - j * HOUR,
        batchAt: NOW - HOUR,
      });
    }
    const text = encodePostsEnvelope(posts, NOW - 10 * 60_000);
    stored += text.length;
    h.native.kv.set(postsKey(s.id), text);
  }
  h.local.setItem(BLOCKS_RESET_KEY, '1');
  h.local.setItem(LAST_ACTIVE_KEY, String(NOW - 60_000));
  return {
    stored,
    once: async () => {
      const engine = createRefreshEngine(h.deps, { refreshMark: { lastRefreshAt: 0 } });
      engine.setSources(sources, new Set());
      const t = performance.now();
      await engine.startUpLoad();
      const took = performance.now() - t;
      engine.dispose();
      return took;
    },
  };
}

async function benchStartUp(pictureBytes: number, runs: number): Promise<BenchRow> {
  const { stored, once } = prepareStartUp(pictureBytes);
  await once();
  const samples: number[] = [];
  for (let k = 0; k < runs; k++) samples.push(await once());
  const label = pictureBytes === 0 ? 'no pictures' : `${pictureBytes / 1000} KB inline pictures`;
  return stats(`start-up load, 200 sources, ${label} (${(stored / 1e6).toFixed(1)} MB stored)`, samples);
}

export async function main(): Promise<BenchRow[]> {
  const rows: BenchRow[] = [];
  for (const [n, runs] of [[50, 400], [200, 200], [1000, 60]] as const) rows.push(benchCompose(n, runs));
  for (const [n, runs] of [[50, 60], [200, 30], [1000, 12], [4000, 5]] as const) rows.push(await benchRefresh(n, runs));
  for (const [bytes, runs] of [[0, 20], [50_000, 8], [300_000, 5]] as const) rows.push(await benchStartUp(bytes, runs));
  const width = Math.max(...rows.map((r) => r.name.length));
  console.log(`${'case'.padEnd(width)}  runs   median ms      p95 ms`);
  for (const r of rows) {
    console.log(`${r.name.padEnd(width)}  ${String(r.runs).padStart(4)}  ${r.medianMs.toFixed(3).padStart(10)}  ${r.p95Ms.toFixed(3).padStart(10)}`);
  }
  return rows;
}

// Under `npx vitest bench` the same cases register as vitest benchmarks (vitest
// reports mean and percentiles of its own; `node bench/run.mjs` prints median and p95).
if (import.meta.env?.VITEST) {
  const { bench, describe } = await import('vitest');
  describe('composeFeed', () => {
    for (const n of [50, 200, 1000]) {
      const rand = seededRandom(n);
      const { sources } = makeSources(n);
      const input = { postsBySource: feedPosts(n, rand), sources, hidden: new Set<string>(), viewedFeed: null, feedLocked: false, hasRecentFirstLoad: () => false, now: NOW };
      bench(`${n} sources`, () => {
        composeFeed(input);
      });
    }
  });
  describe('result handling of a whole refresh', () => {
    for (const n of [50, 200, 1000]) {
      const once = prepareRefresh(n);
      bench(`${n} sources`, async () => {
        await once();
      });
    }
  });
  describe('start-up load, 200 sources', () => {
    for (const bytes of [0, 50_000, 300_000]) {
      const { once } = prepareStartUp(bytes);
      bench(`${bytes / 1000} KB pictures`, async () => {
        await once();
      });
    }
  });
}
