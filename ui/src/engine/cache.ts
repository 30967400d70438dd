// The posts cache and the cooldown envelope in the native key-value store, with
// writes of one key applied in the order they were issued.

import { COOLDOWN_KEY, postsKey } from './constants';
import { isNetwork, type Network } from './networks';
import { isPlainObject, parseTime } from './text';
import type { EngineDeps, FeedPost } from './types';

/**
 * Serialises the key-value operations of each key: a write starts only after the
 * earlier operations on its key have settled, and a write superseded by a later one
 * issued before it started is skipped (its promise resolves). Reads wait for the
 * key's pending writes.
 */
export class KvQueue {
  private readonly tails = new Map<string, Promise<void>>();
  private readonly issued = new Map<string, number>();

  constructor(private readonly deps: Pick<EngineDeps, 'kvGet' | 'kvSet' | 'kvRemove'>) {}

  set(key: string, value: string): Promise<void> {
    return this.enqueue(key, () => this.deps.kvSet(key, value));
  }

  remove(key: string): Promise<void> {
    return this.enqueue(key, () => this.deps.kvRemove(key));
  }

  async get(key: string): Promise<string | null> {
    await this.tails.get(key);
    return this.deps.kvGet(key);
  }

  /** Settles when every operation issued so far has settled. */
  async idle(): Promise<void> {
    while (this.tails.size > 0) await Promise.all([...this.tails.values()]);
  }

  private enqueue(key: string, op: () => Promise<void>): Promise<void> {
    const seq = (this.issued.get(key) ?? 0) + 1;
    this.issued.set(key, seq);
    const prev = this.tails.get(key) ?? Promise.resolve();
    const run = prev.then(() => (this.issued.get(key) === seq ? op() : undefined));
    const tail = run.then(
      () => undefined,
      () => undefined,
    );
    this.tails.set(key, tail);
    void tail.then(() => {
      if (this.tails.get(key) === tail) {
        this.tails.delete(key);
        this.issued.delete(key);
      }
    });
    return run;
  }
}

export interface CacheContext {
  readonly kv: KvQueue;
  readonly log: EngineDeps['log'];
  readonly now: () => number;
}

export interface PostsEnvelope {
  readonly savedAt: number;
  readonly posts: readonly FeedPost[];
}

// ---------------------------------------------------------------------------
// Posts envelopes

/** The stored form of a post: `publishedAt` as ISO 8601 UTC text with milliseconds. */
function storedPost(p: FeedPost): Record<string, unknown> {
  return { ...p, publishedAt: new Date(p.publishedAt).toISOString() };
}

export function encodePostsEnvelope(posts: readonly FeedPost[], savedAt: number): string {
  return JSON.stringify({ savedAt, posts: posts.map(storedPost) });
}

/** One stored post, or null when it is unusable (no id, network, source or time). */
export function readStoredPost(raw: unknown): FeedPost | null {
  if (!isPlainObject(raw)) return null;
  const { id, network, sourceId } = raw;
  if (typeof id !== 'string' || id === '' || !isNetwork(network) || typeof sourceId !== 'string') return null;
  const publishedAt =
    typeof raw.publishedAt === 'string'
      ? parseTime(raw.publishedAt)
      : typeof raw.publishedAt === 'number' && Number.isFinite(raw.publishedAt)
        ? raw.publishedAt
        : undefined;
  if (publishedAt === undefined) return null;
  const post: Record<string, unknown> = {
    id,
    network,
    sourceId,
    sourceName: typeof raw.sourceName === 'string' ? raw.sourceName : '',
  };
  if (typeof raw.authorAvatar === 'string' && raw.authorAvatar !== '') post.authorAvatar = raw.authorAvatar;
  post.body = typeof raw.body === 'string' ? raw.body : '';
  if (typeof raw.imageUrl === 'string' && raw.imageUrl !== '') post.imageUrl = raw.imageUrl;
  if (typeof raw.videoThumbUrl === 'string' && raw.videoThumbUrl !== '') post.videoThumbUrl = raw.videoThumbUrl;
  post.videoUrl = typeof raw.videoUrl === 'string' && raw.videoUrl !== '' ? raw.videoUrl : null;
  if (typeof raw.audioUrl === 'string' && raw.audioUrl !== '') post.audioUrl = raw.audioUrl;
  post.permalink = typeof raw.permalink === 'string' ? raw.permalink : '';
  post.publishedAt = publishedAt;
  if (raw.tsUnknown === true) post.tsUnknown = true;
  if (typeof raw.batchAt === 'number' && Number.isFinite(raw.batchAt) && raw.batchAt !== 0) post.batchAt = raw.batchAt;
  return post as unknown as FeedPost;
}

export type EnvelopeRead =
  | { readonly kind: 'ok'; readonly envelope: PostsEnvelope; readonly dropped: number }
  | { readonly kind: 'json'; readonly error: unknown }
  | { readonly kind: 'malformed' };

/** Parses a stored envelope; unusable posts are dropped one by one. */
export function decodePostsEnvelope(text: string): EnvelopeRead {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (error) {
    return { kind: 'json', error };
  }
  if (!isPlainObject(data) || typeof data.savedAt !== 'number' || !Number.isFinite(data.savedAt) || !Array.isArray(data.posts)) {
    return { kind: 'malformed' };
  }
  const posts: FeedPost[] = [];
  for (const raw of data.posts) {
    const p = readStoredPost(raw);
    if (p) posts.push(p);
  }
  return { kind: 'ok', envelope: { savedAt: data.savedAt, posts }, dropped: data.posts.length - posts.length };
}

export async function loadPostsEnvelope(ctx: CacheContext, sourceId: string): Promise<PostsEnvelope | null> {
  let text: string | null;
  try {
    text = await ctx.kv.get(postsKey(sourceId));
  } catch (error) {
    ctx.log('warn', `[RH CACHE] load ${sourceId} kv_get failed:`, error);
    return null;
  }
  if (text === null) return null;
  const read = decodePostsEnvelope(text);
  switch (read.kind) {
    case 'json':
      ctx.log('warn', `[RH CACHE] load ${sourceId}: JSON.parse failed:`, read.error);
      return null;
    case 'malformed':
      ctx.log('warn', `[RH CACHE] load ${sourceId}: malformed envelope, discarding`);
      return null;
    case 'ok':
      if (read.dropped > 0) ctx.log('warn', `[RH CACHE] load ${sourceId}: dropped ${read.dropped} malformed post(s)`);
      return read.envelope;
  }
}

/** Writes a source's envelope; never rejects (a failure is logged). */
export async function persistPostsEnvelope(
  ctx: CacheContext,
  sourceId: string,
  posts: readonly FeedPost[],
  savedAt: number = ctx.now(),
): Promise<void> {
  try {
    await ctx.kv.set(postsKey(sourceId), encodePostsEnvelope(posts, savedAt));
  } catch (error) {
    ctx.log('warn', `[RH CACHE] persist ${sourceId} failed:`, error);
  }
}

export async function removePostsEnvelope(ctx: CacheContext, sourceId: string): Promise<void> {
  try {
    await ctx.kv.remove(postsKey(sourceId));
  } catch (error) {
    ctx.log('warn', `[RH CACHE] remove ${sourceId} failed:`, error);
  }
}

// ---------------------------------------------------------------------------
// Cooldowns

export function encodeCooldowns(cooldowns: ReadonlyMap<Network, number>, savedAt: number): string {
  return JSON.stringify({ savedAt, cooldowns: Object.fromEntries(cooldowns) });
}

/** Entries still running at `now` under one of the nine wire names; others are ignored. */
export function decodeCooldowns(text: string, now: number): { kind: 'ok'; map: Map<Network, number> } | { kind: 'json'; error: unknown } | { kind: 'malformed' } {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (error) {
    return { kind: 'json', error };
  }
  if (!isPlainObject(data) || typeof data.savedAt !== 'number' || !isPlainObject(data.cooldowns)) return { kind: 'malformed' };
  const map = new Map<Network, number>();
  for (const [key, value] of Object.entries(data.cooldowns)) {
    if (isNetwork(key) && typeof value === 'number' && Number.isFinite(value) && value > now) map.set(key, value);
  }
  return { kind: 'ok', map };
}

export async function loadCooldowns(ctx: CacheContext): Promise<Map<Network, number> | null> {
  let text: string | null;
  try {
    text = await ctx.kv.get(COOLDOWN_KEY);
  } catch (error) {
    ctx.log('warn', '[RH COOLDOWN] load kv_get failed:', error);
    return null;
  }
  if (text === null) return null;
  const read = decodeCooldowns(text, ctx.now());
  if (read.kind === 'json') {
    ctx.log('warn', '[RH COOLDOWN] load: JSON.parse failed:', read.error);
    return null;
  }
  if (read.kind === 'malformed') {
    ctx.log('warn', '[RH COOLDOWN] load: malformed envelope, discarding');
    return null;
  }
  return read.map;
}

export async function persistCooldowns(ctx: CacheContext, cooldowns: ReadonlyMap<Network, number>): Promise<void> {
  try {
    await ctx.kv.set(COOLDOWN_KEY, encodeCooldowns(cooldowns, ctx.now()));
  } catch (error) {
    ctx.log('warn', '[RH COOLDOWN] persist failed:', error);
  }
}
