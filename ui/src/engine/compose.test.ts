import { describe, expect, it } from 'vitest';
import { composeFeed, filterRecentWindow, interleaveByNetwork, mixFirstScreen, splitIntoBatches, type ComposeInput } from './compose';
import { hiddenKey, networkKey, NETWORKS, type Network, type Source } from './networks';
import { lists, seededRandom, src } from './testing/fakes';
import type { FeedPost } from './types';

const NOW = 1_700_000_000_000;
const HOUR = 3_600_000;
const DAY = 24 * HOUR;

let seq = 0;
function p(network: Network, sourceId: string, publishedAt: number, batchAt?: number): FeedPost {
  const base = { id: `p${seq++}`, network, sourceId, sourceName: sourceId, body: '', videoUrl: null, permalink: '', publishedAt };
  return batchAt === undefined ? base : { ...base, batchAt };
}

/** "IG:A:100" style labels. */
const label = (q: FeedPost): string => `${q.network}:${q.sourceId}:${q.publishedAt}`;
const labels = (qs: readonly FeedPost[]): string[] => qs.map(label);

const short: Record<string, Network> = { IG: 'Instagram', FB: 'Facebook', YT: 'YouTube', GN: 'GoogleNews', BS: 'Bluesky', PI: 'Pinterest', SP: 'Spotify' };
function parse(spec: string): FeedPost[] {
  return spec.split(' ').map((s) => {
    const [n, id, t] = s.split(':') as [string, string, string];
    return p(short[n] ?? (n as Network), id, Number(t));
  });
}
const named = (spec: string): string[] => parse(spec).map(label);

describe('interleaving and the first-screen mix: worked examples', () => {
  it.each([
    {
      name: 'four Instagram and two Facebook posts alternate while both have posts',
      input: 'IG:a:100 IG:a:90 IG:a:80 IG:a:70 FB:f:95 FB:f:60',
      interleaved: 'IG:a:100 FB:f:95 IG:a:90 FB:f:60 IG:a:80 IG:a:70',
    },
    {
      name: 'Google News runs of three, and never the same source twice while another network is eligible',
      input: 'GN:n1:100 GN:n1:99 GN:n2:98 GN:n2:97 GN:n3:96 GN:n3:95 FB:f:50',
      interleaved: 'GN:n1:100 FB:f:50 GN:n1:99 GN:n2:98 GN:n2:97 GN:n3:96 GN:n3:95',
    },
    {
      name: 'five networks, progress then newest first',
      input: 'IG:A:100 IG:A:85 IG:B:60 YT:y:99 GN:n:95 FB:f:90',
      interleaved: 'IG:A:100 YT:y:99 GN:n:95 FB:f:90 IG:A:85 IG:B:60',
      mixed: 'IG:A:100 GN:n:95 FB:f:90 IG:A:85 YT:y:99 IG:B:60',
    },
    {
      name: 'only Facebook: time order, the mix changes nothing',
      input: 'FB:a:100 FB:b:90 FB:a:80',
      interleaved: 'FB:a:100 FB:b:90 FB:a:80',
      mixed: 'FB:a:100 FB:b:90 FB:a:80',
    },
    {
      name: 'only Instagram from two sources: the mix picks another source second',
      input: 'IG:A:100 IG:A:90 IG:B:80 IG:B:70',
      interleaved: 'IG:A:100 IG:A:90 IG:B:80 IG:B:70',
      mixed: 'IG:A:100 IG:B:80 IG:A:90 IG:B:70',
    },
  ])('$name', ({ input, interleaved, mixed }) => {
    const out = interleaveByNetwork(parse(input).sort((a, b) => b.publishedAt - a.publishedAt));
    expect(labels(out)).toEqual(named(interleaved));
    if (mixed) expect(labels(mixFirstScreen(out))).toEqual(named(mixed));
  });
});

describe('batches and the stale pile', () => {
  it('without batch marks everything is the oldest batch, interleaved and mixed once', () => {
    const posts = parse('IG:A:100 YT:y:99 GN:n:95 FB:f:90 IG:A:85 IG:B:60');
    const out = splitIntoBatches(posts, interleaveByNetwork, mixFirstScreen);
    expect(labels(out)).toEqual(named('IG:A:100 GN:n:95 FB:f:90 IG:A:85 YT:y:99 IG:B:60'));
  });

  it('moves posts published over 12 hours before a newer batch into a pile before the oldest batch', () => {
    const b1 = NOW - DAY;
    const b2 = NOW;
    const posts = [
      p('Instagram', 'A', b2 - HOUR, b2),
      p('Facebook', 'F', b2 - 13 * HOUR, b2), // stale
      p('YouTube', 'Y', b2 - 12 * HOUR, b2), // exactly 12 h: stays
      p('Instagram', 'B', b2 + 1000, b2), // after the batch time: stays
      p('Bluesky', 'S', b1 - 30 * HOUR, b1), // oldest batch: never split
      p('Instagram', 'C', b1 - 2 * HOUR, b1),
    ].sort((a, b) => b.publishedAt - a.publishedAt);
    const out = splitIntoBatches(posts, interleaveByNetwork, mixFirstScreen);
    expect(out.map((q) => q.sourceId)).toEqual(['B', 'A', 'Y', 'F', 'C', 'S']);
  });

  it('every batch begins with its own first-screen mix', () => {
    const b = [NOW, NOW - DAY];
    const posts = [
      p('YouTube', 'y1', NOW - 1, b[0]),
      p('Facebook', 'f1', NOW - 2, b[0]),
      p('Instagram', 'i1', NOW - 3, b[0]),
      p('YouTube', 'y2', NOW - DAY - 1, b[1]),
      p('Facebook', 'f2', NOW - DAY - 2, b[1]),
      p('Instagram', 'i2', NOW - DAY - 3, b[1]),
    ];
    const out = splitIntoBatches(posts, interleaveByNetwork, mixFirstScreen);
    expect(out.map((q) => q.sourceId)).toEqual(['i1', 'f1', 'y1', 'i2', 'f2', 'y2']);
  });
});

function input(entries: readonly (readonly [Network, readonly Source[]])[], posts: readonly FeedPost[], extra: Partial<ComposeInput> = {}): ComposeInput {
  const bySource = new Map<string, FeedPost[]>();
  for (const q of posts) bySource.set(q.sourceId, [...(bySource.get(q.sourceId) ?? []), q]);
  return { postsBySource: bySource, sources: lists(entries), hidden: new Set(), viewedFeed: null, feedLocked: false, hasRecentFirstLoad: () => false, now: NOW, ...extra };
}

describe('composeFeed', () => {
  const sources: [Network, Source[]][] = [
    ['Facebook', [src('f')]],
    ['Instagram', [src('i')]],
    ['GoogleNews', [src('g')]],
  ];
  const posts = [p('Facebook', 'f', NOW - HOUR), p('Instagram', 'i', NOW - 2 * HOUR), p('GoogleNews', 'g', NOW - 3 * HOUR), p('YouTube', 'gone', NOW)];

  it.each([
    { name: 'the all-sources feed', extra: {}, shown: ['i', 'g', 'f'] },
    { name: 'a hidden source', extra: { hidden: new Set([hiddenKey('Instagram', 'i')]) }, shown: ['g', 'f'] },
    { name: 'a custom feed', extra: { viewedFeed: new Set(['f', 'g']) }, shown: ['g', 'f'] },
    { name: 'the feed lock drops Google News even in the pinned feed', extra: { feedLocked: true, viewedFeed: new Set(['f', 'g', 'i']) }, shown: ['i', 'f'] },
    { name: 'an empty custom feed', extra: { viewedFeed: new Set<string>() }, shown: [] },
  ])('$name', ({ extra, shown }) => {
    const out = composeFeed(input(sources, posts, extra));
    expect(out.map((q) => q.sourceId)).toEqual(shown);
  });

  it('the 7-day window: a source added an hour ago shows old posts, two days later it takes no part', () => {
    const old = [p('Instagram', 'i', NOW - 21 * DAY), p('Instagram', 'i', NOW - 22 * DAY)];
    expect(composeFeed(input([['Instagram', [src('i')]]], old, { hasRecentFirstLoad: (id) => id === 'i' }))).toHaveLength(2);
    expect(composeFeed(input([['Instagram', [src('i')]]], old))).toEqual([]);
  });

  it('Google News is never cut by the 7-day window', () => {
    const old = [p('GoogleNews', 'g', NOW - 30 * DAY)];
    expect(composeFeed(input([['GoogleNews', [src('g')]]], old))).toHaveLength(1);
  });

  it.each([
    { network: 'Facebook' as Network, recent: 2, out: 5 },
    { network: 'Facebook' as Network, recent: 3, out: 3 },
    { network: 'Pinterest' as Network, recent: 3, out: 5 },
  ])('filterRecentWindow: $network with $recent of 5 within 48 h keeps $out', ({ network, recent, out }) => {
    const list = Array.from({ length: 5 }, (_, k) => p(network, 's', k < recent ? NOW - HOUR * (k + 1) : NOW - 3 * DAY - k));
    expect(filterRecentWindow(list, NOW)).toHaveLength(out);
  });

  it('equal times keep the source order of postsBySource', () => {
    const at = NOW - HOUR;
    const out = composeFeed(input([['Facebook', [src('b'), src('a')]]], [p('Facebook', 'a', at), p('Facebook', 'b', at)]));
    expect(out.map((q) => q.sourceId)).toEqual(['a', 'b']);
  });

  it('writes the blocks line', () => {
    const lines: string[] = [];
    composeFeed(input(sources, [p('Facebook', 'f', NOW - HOUR, NOW), p('Instagram', 'i', NOW - 2 * HOUR)], { log: (l) => lines.push(l), timeOfDay: () => '12:00' }));
    expect(lines).toEqual(['[RH BLOCKS] 2 blokov → 12:00: Facebook×1 | stary: Instagram×1']);
  });
});

describe('composeFeed: properties over generated inputs', () => {
  const rand = seededRandom(20260101);
  const pick = <T>(xs: readonly T[]): T => xs[Math.floor(rand() * xs.length)] as T;

  function generate(): ComposeInput {
    const entries: [Network, Source[]][] = [];
    const posts: FeedPost[] = [];
    const batchTimes = [0, NOW - 3 * DAY, NOW - DAY, NOW - HOUR, NOW];
    const nSources = 1 + Math.floor(rand() * 25);
    const hidden = new Set<string>();
    for (let k = 0; k < nSources; k++) {
      const network = pick(NETWORKS);
      const s = src(`s${k}`);
      entries.push([network, [s]]);
      if (rand() < 0.1) hidden.add(hiddenKey(network, s.id));
      const n = Math.floor(rand() * (network === 'GoogleNews' ? 12 : 6));
      for (let j = 0; j < n; j++) {
        const age = Math.floor(rand() * 10 * DAY) - HOUR;
        const b = pick(batchTimes);
        posts.push(p(network, s.id, NOW - (rand() < 0.2 ? Math.floor(age / HOUR) * HOUR : age), b === 0 ? undefined : b));
      }
    }
    if (rand() < 0.2) posts.push(p('YouTube', 'removed', NOW - HOUR));
    const viewed = rand() < 0.3 ? new Set(entries.filter(() => rand() < 0.5).map(([, [s]]) => s!.id)) : null;
    const recentIds = new Set(entries.filter(() => rand() < 0.2).map(([, [s]]) => s!.id));
    return input(entries, posts, { hidden, viewedFeed: viewed, feedLocked: rand() < 0.2, hasRecentFirstLoad: (id) => recentIds.has(id) });
  }

  /** The posts that take part, computed directly from the rules. */
  function eligible(inp: ComposeInput): FeedPost[] {
    const current = new Set<string>();
    for (const n of NETWORKS) for (const s of inp.sources[networkKey(n)]) current.add(s.id);
    const out: FeedPost[] = [];
    for (const [id, list] of inp.postsBySource) {
      const first = list[0];
      if (!first || !current.has(id) || inp.hidden.has(hiddenKey(first.network, id))) continue;
      if (inp.feedLocked && first.network === 'GoogleNews') continue;
      if (inp.viewedFeed && !inp.viewedFeed.has(id)) continue;
      const windowed = first.network === 'GoogleNews' || inp.hasRecentFirstLoad(id) ? list : list.filter((q) => q.publishedAt >= inp.now - 7 * DAY);
      out.push(...filterRecentWindow(windowed, inp.now));
    }
    return out;
  }

  it('the output is a permutation of the eligible input', () => {
    for (let round = 0; round < 300; round++) {
      const inp = generate();
      const out = composeFeed(inp);
      const want = eligible(inp);
      expect(out.map((q) => q.id).sort()).toEqual(want.map((q) => q.id).sort());
      expect(new Set(out.map((q) => q.id)).size).toBe(out.length);
    }
  });

  it('interleaving is a permutation that keeps each network in time order', () => {
    for (let round = 0; round < 300; round++) {
      const n = Math.floor(rand() * 40);
      const posts = Array.from({ length: n }, () => p(pick(NETWORKS), pick(['a', 'b', 'c']), NOW - Math.floor(rand() * 100) * 1000)).sort(
        (a, b) => b.publishedAt - a.publishedAt,
      );
      const out = interleaveByNetwork(posts);
      expect(out.map((q) => q.id).sort()).toEqual(posts.map((q) => q.id).sort());
      for (const network of NETWORKS) {
        const times = out.filter((q) => q.network === network).map((q) => q.publishedAt);
        expect(times).toEqual([...times].sort((a, b) => b - a));
      }
      // outside the appended tail, no two posts of one non-News network in a row
      const lastNetwork = out.at(-1)?.network;
      let tail = out.length;
      while (tail > 0 && out[tail - 1]!.network === lastNetwork) tail--;
      for (let k = 1; k < tail; k++) {
        if (out[k]!.network === out[k - 1]!.network) expect(out[k]!.network).toBe('GoogleNews');
      }
    }
  });
});
