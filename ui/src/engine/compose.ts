// Feed composition: the one ordered timeline built from the per-source post lists.
// `composeFeed` is a pure function of its inputs (the optional log aside).

import {
  BLOCKS_SUMMARY_BATCHES,
  FIRST_SCREEN_ORDER,
  RECENT_48H_MIN_POSTS,
  RECENT_48H_MS,
  RECENT_WINDOW_MS,
  STALE_DISTANCE_MS,
} from './constants';
import { hiddenKey, networkRow, networkTable, type Network, type SourceLists } from './networks';
import type { FeedPost } from './types';

export interface ComposeInput {
  /** Source id → its posts; iteration order is the order sources were entered. */
  readonly postsBySource: ReadonlyMap<string, readonly FeedPost[]>;
  readonly sources: SourceLists;
  /** Hidden keys ("<Network>:<sourceId>"). */
  readonly hidden: ReadonlySet<string>;
  /** Source ids of the viewed custom feed; null for the all-sources feed. */
  readonly viewedFeed: ReadonlySet<string> | null;
  readonly feedLocked: boolean;
  /** True for a source added less than 24 hours ago. */
  readonly hasRecentFirstLoad: (sourceId: string) => boolean;
  /** The moment of computation (ms). */
  readonly now: number;
  /** Receives the "[RH BLOCKS]" summary line when given. */
  readonly log?: ((line: string) => void) | undefined;
  /** Formats a batch time as a local time of day for the summary line. */
  readonly timeOfDay?: ((ms: number) => string) | undefined;
}

/** One source's posts from the last 48 hours when there are at least 3 of them, else all. */
export function filterRecentWindow(posts: readonly FeedPost[], now: number): readonly FeedPost[] {
  const first = posts[0];
  if (!first || networkRow(first.network).exemptFrom48h) return posts;
  const recent = posts.filter((p) => p.publishedAt >= now - RECENT_48H_MS);
  return recent.length >= RECENT_48H_MIN_POSTS ? recent : posts;
}

function byNewest(a: FeedPost, b: FeedPost): number {
  return b.publishedAt - a.publishedAt;
}

function runQuota(network: Network): number {
  return network === 'GoogleNews' ? 3 : 1;
}

interface Group {
  readonly network: Network;
  readonly posts: FeedPost[];
  readonly order: number;
  cursor: number;
}

/** The same posts in fair network order. */
export function interleaveByNetwork(posts: readonly FeedPost[]): FeedPost[] {
  const groups: Group[] = [];
  const byNetwork = new Map<Network, Group>();
  for (const p of posts) {
    let g = byNetwork.get(p.network);
    if (!g) {
      g = { network: p.network, posts: [], order: groups.length, cursor: 0 };
      groups.push(g);
      byNetwork.set(p.network, g);
    }
    g.posts.push(p);
  }
  for (const g of groups) g.posts.sort(byNewest);

  const out: FeedPost[] = [];
  let last: FeedPost | undefined;
  let run = 0;
  const progress = (g: Group): number => (g.cursor + 0.5) / g.posts.length;
  for (;;) {
    const eligible = groups.filter(
      (g) => g.cursor < g.posts.length && (!last || g.network !== last.network || run < runQuota(g.network)),
    );
    if (eligible.length === 0) break;
    eligible.sort(
      (a, b) =>
        progress(a) - progress(b) ||
        (b.posts[b.cursor] as FeedPost).publishedAt - (a.posts[a.cursor] as FeedPost).publishedAt ||
        a.order - b.order,
    );
    let pick = eligible[0] as Group;
    if (last && eligible.length > 1 && (pick.posts[pick.cursor] as FeedPost).sourceId === last.sourceId) {
      pick = eligible[1] as Group;
    }
    const post = pick.posts[pick.cursor] as FeedPost;
    pick.cursor += 1;
    run = last && post.network === last.network ? run + 1 : 1;
    last = post;
    out.push(post);
  }
  for (const g of groups) for (let i = g.cursor; i < g.posts.length; i++) out.push(g.posts[i] as FeedPost);
  return out;
}

/** Up to four leading posts chosen by the first-screen order; the rest keep their order. */
export function mixFirstScreen(posts: readonly FeedPost[]): FeedPost[] {
  const picked: FeedPost[] = [];
  const pickedSet = new Set<FeedPost>();
  for (const network of FIRST_SCREEN_ORDER) {
    const lastPicked = picked[picked.length - 1];
    const p = posts.find(
      (q) => q.network === network && !pickedSet.has(q) && (!lastPicked || q.sourceId !== lastPicked.sourceId),
    );
    if (p) {
      picked.push(p);
      pickedSet.add(p);
    }
  }
  if (picked.length < 2) return [...posts];
  return picked.concat(posts.filter((p) => !pickedSet.has(p)));
}

/**
 * Orders posts (sorted newest first) by refresh batch, newest batch first; posts of a
 * newer batch published more than 12 hours before it go to a stale pile placed just
 * before the oldest batch.
 */
export function splitIntoBatches(
  posts: readonly FeedPost[],
  interleave: (posts: readonly FeedPost[]) => FeedPost[],
  finish: (posts: readonly FeedPost[]) => FeedPost[] = (p) => [...p],
): FeedPost[] {
  const batches = new Map<number, FeedPost[]>();
  for (const p of posts) {
    const key = p.batchAt ?? 0;
    let b = batches.get(key);
    if (!b) batches.set(key, (b = []));
    b.push(p);
  }
  const keys = [...batches.keys()].sort((a, b) => b - a);
  const oldest = keys[keys.length - 1];
  const stale: FeedPost[] = [];
  const out: FeedPost[] = [];
  for (const key of keys) {
    let batch = batches.get(key) as FeedPost[];
    if (key !== oldest && key > 0) {
      const keep: FeedPost[] = [];
      for (const p of batch) (key - p.publishedAt > STALE_DISTANCE_MS ? stale : keep).push(p);
      batch = keep;
    }
    if (batch.length === 0) continue;
    batch = [...batch].sort(byNewest);
    if (key === oldest && stale.length > 0) out.push(...interleave([...stale].sort(byNewest)));
    out.push(...finish(interleave(batch)));
  }
  return out;
}

function defaultTimeOfDay(ms: number): string {
  const d = new Date(ms);
  const two = (n: number): string => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** The "[RH BLOCKS]" line: batches of the result and their networks. */
export function blocksSummary(posts: readonly FeedPost[], timeOfDay: (ms: number) => string = defaultTimeOfDay): string {
  const batches = new Map<number, Map<Network, number>>();
  for (const p of posts) {
    const key = p.batchAt ?? 0;
    let counts = batches.get(key);
    if (!counts) batches.set(key, (counts = new Map()));
    counts.set(p.network, (counts.get(p.network) ?? 0) + 1);
  }
  const keys = [...batches.keys()].sort((a, b) => b - a).slice(0, BLOCKS_SUMMARY_BATCHES);
  const parts = keys.map((key) => {
    const counts = batches.get(key) as Map<Network, number>;
    const items = [...counts].map(([n, c]) => `${n}×${c}`).join(' ');
    return `${key === 0 ? 'stary' : timeOfDay(key)}: ${items}`;
  });
  return `[RH BLOCKS] ${batches.size} blokov → ${parts.join(' | ')}`;
}

/** The ordered timeline of the viewed feed. */
export function composeFeed(input: ComposeInput): FeedPost[] {
  const { now } = input;
  const current = new Set<string>();
  for (const row of networkTable) for (const s of input.sources[row.key]) current.add(s.id);

  const groups: FeedPost[] = [];
  for (const [sourceId, list] of input.postsBySource) {
    const first = list[0];
    if (!first || !current.has(sourceId)) continue;
    const network = first.network;
    if (input.hidden.has(hiddenKey(network, sourceId))) continue;
    if (input.feedLocked && network === 'GoogleNews') continue;
    if (input.viewedFeed && !input.viewedFeed.has(sourceId)) continue;
    let posts: readonly FeedPost[] = list;
    if (network !== 'GoogleNews' && !input.hasRecentFirstLoad(sourceId)) {
      posts = list.filter((p) => p.publishedAt >= now - RECENT_WINDOW_MS);
      if (posts.length === 0) continue;
    }
    for (const p of filterRecentWindow(posts, now)) groups.push(p);
  }
  if (groups.length === 0) return [];
  groups.sort(byNewest);
  const result = splitIntoBatches(groups, interleaveByNetwork, mixFirstScreen);
  input.log?.(blocksSummary(result, input.timeOfDay));
  return result;
}
