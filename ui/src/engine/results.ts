// Result handling as pure steps: checking an "rh-scraped-posts" payload, turning its
// posts into FeedPost records against the posts shown for the source, and deciding
// what is shown and stored. The engine (engine.ts) applies the outcome to its state.

import { BODY_HASH_CHARS, DEDUPE_KEY_CHARS, MAX_RESULT_POSTS } from './constants';
import { isNetwork, isPodcastKey, keepCount, permalinkHosts, type Network, type Source } from './networks';
import { feedNameTable } from './settings';
import { firstChars, isPlainObject, parseTime } from './text';
import type { DiagEvent, FeedPost, LogEntry, ScrapedPost, ScrapedPostsPayload, ScrapeStatus } from './types';

// ---------------------------------------------------------------------------
// Checking the payload

const STATUSES: readonly ScrapeStatus[] = ['ok', 'private', 'not_found', 'rate_limited'];
const POST_TEXT_KEYS = [
  'id',
  'body',
  'imageUrl',
  'videoThumbUrl',
  'videoUrl',
  'audioUrl',
  'authorName',
  'authorAvatar',
  'permalink',
  'publishedAt',
] as const;

export type PayloadCheck =
  | { readonly ok: true; readonly payload: ScrapedPostsPayload; readonly cut: number }
  | { readonly ok: false; readonly reason: string };

/** Keeps the keys of a scraped post that have the right type; others read as absent. */
export function readScrapedPost(raw: Record<string, unknown>): ScrapedPost {
  const out: Record<string, string | boolean> = {};
  for (const key of POST_TEXT_KEYS) {
    const v = raw[key];
    if (typeof v === 'string') out[key] = v;
  }
  if (raw.tsUnknown === true) out.tsUnknown = true;
  return out as ScrapedPost;
}

/**
 * Checks an event payload before use: a known network, a text source id, posts that
 * are objects (others dropped; a value that is not an array counts as empty), at most
 * MAX_RESULT_POSTS of them (the rest cut, reported in `cut`), a known status ("ok"
 * otherwise) and a finite `fetchedAt` when present.
 */
export function readScrapedPayload(raw: unknown): PayloadCheck {
  if (!isPlainObject(raw)) return { ok: false, reason: 'payload is not an object' };
  if (!isNetwork(raw.network)) return { ok: false, reason: `unknown network ${String(raw.network)}` };
  if (typeof raw.sourceId !== 'string' || raw.sourceId === '') return { ok: false, reason: 'sourceId is not a text' };
  const rawPosts = Array.isArray(raw.posts) ? raw.posts : [];
  const cut = Math.max(0, rawPosts.length - MAX_RESULT_POSTS);
  const posts: ScrapedPost[] = [];
  for (const p of rawPosts.slice(0, MAX_RESULT_POSTS)) {
    if (isPlainObject(p)) posts.push(readScrapedPost(p));
  }
  const status = STATUSES.find((s) => s === raw.status) ?? 'ok';
  const payload: ScrapedPostsPayload =
    typeof raw.fetchedAt === 'number' && Number.isFinite(raw.fetchedAt)
      ? { network: raw.network, sourceId: raw.sourceId, posts, status, quick: raw.quick === true, fetchedAt: raw.fetchedAt }
      : { network: raw.network, sourceId: raw.sourceId, posts, status, quick: raw.quick === true };
  return { ok: true, payload, cut };
}

/** The post's own time (ms), or undefined when it has none (or it cannot be read). */
export function ownTime(post: ScrapedPost): number | undefined {
  if (post.tsUnknown === true) return undefined;
  const text = post.publishedAt;
  if (typeof text !== 'string' || text === '') return undefined;
  return parseTime(text);
}

// ---------------------------------------------------------------------------
// Helpers with names of their own

/** djb2 over the first 200 UTF-16 units of the trimmed text, unsigned, base 36. */
export function bodyHash(text: string): string {
  const t = text.trim().slice(0, BODY_HASH_CHARS);
  let h = 5381;
  for (let i = 0; i < t.length; i++) h = (h * 33 + t.charCodeAt(i)) | 0;
  return (h >>> 0).toString(36);
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

const rx = {
  fbAny: /\/(?:posts|videos|photos|permalink|reel|story\.php|watch)/i,
  instagram: /\/(?:p|reel|tv)\//i,
  youtube: new RegExp(
    `watch\\?v=|${escapeRegExp(permalinkHosts.youtubeShort)}/|${escapeRegExp(permalinkHosts.youtube)}/shorts/`,
    'i',
  ),
  googleNews: new RegExp(`^https://${escapeRegExp(permalinkHosts.googleNews)}/`, 'i'),
  tiktok: new RegExp(`${escapeRegExp(permalinkHosts.tiktok)}/@[^/]+/video/[0-9]`, 'i'),
  threads: new RegExp(
    `${escapeRegExp(permalinkHosts.threadsName)}\\.(?:${permalinkHosts.threadsTlds.map(escapeRegExp).join('|')})/@[^/]+/post/[A-Za-z0-9_-]`,
    'i',
  ),
  pinterest: new RegExp(`${escapeRegExp(permalinkHosts.pinterestName)}\\.[a-z.]+/pin/[0-9]`, 'i'),
  bluesky: new RegExp(`${escapeRegExp(permalinkHosts.blueskyWeb)}/profile/[^/]+/post/`, 'i'),
};

/** Whether a post's permalink fits its network (Facebook also its page name). */
export function isValidPermalink(permalink: string, network: Network, name: string): boolean {
  const p = permalink.trim();
  if (p === '') return false;
  switch (network) {
    case 'Facebook':
      if (name !== '') {
        return new RegExp(`${escapeRegExp(permalinkHosts.facebook)}/${escapeRegExp(name)}(?:[/?#]|$)`, 'i').test(p);
      }
      return rx.fbAny.test(p);
    case 'Instagram':
      return rx.instagram.test(p);
    case 'YouTube':
      return rx.youtube.test(p);
    case 'GoogleNews':
      return rx.googleNews.test(p);
    case 'TikTok':
      return rx.tiktok.test(p);
    case 'Threads':
      return rx.threads.test(p);
    case 'Pinterest':
      return rx.pinterest.test(p);
    case 'Bluesky':
      return rx.bluesky.test(p);
    case 'Spotify':
      return true;
  }
}

export function dedupeKey(body: string): string {
  return firstChars(body.trim().toLowerCase(), DEDUPE_KEY_CHARS);
}

/** Keeps the first post of each body key; posts with an empty key always stay. */
export function dedupeByBody<T extends { readonly body: string }>(posts: readonly T[], onDrop?: (post: T) => void): T[] {
  const seen = new Set<string>();
  const out: T[] = [];
  for (const p of posts) {
    const key = dedupeKey(p.body);
    if (key !== '') {
      if (seen.has(key)) {
        onDrop?.(p);
        continue;
      }
      seen.add(key);
    }
    out.push(p);
  }
  return out;
}

/** Posts with a time of their own, newest first (stable), then the others in order. */
export function sortPostsNewestFirst(posts: readonly FeedPost[]): FeedPost[] {
  const dated = posts.filter((p) => p.tsUnknown !== true);
  const undated = posts.filter((p) => p.tsUnknown === true);
  dated.sort((a, b) => b.publishedAt - a.publishedAt);
  return dated.concat(undated);
}

/** The name a source goes by in its posts, the permalink test and log lines. */
export function feedName(source: Source, network: Network): string {
  if (network === 'GoogleNews') return `Google News ${source.nazov}`;
  return feedNameTable().get(source.nazov) ?? source.nazov;
}

// ---------------------------------------------------------------------------
// Building and keeping the posts of one result

export interface ResultInput {
  readonly payload: ScrapedPostsPayload;
  readonly source: Source;
  /** The posts currently shown for the source (the latest state, not a render's). */
  readonly shown: readonly FeedPost[] | undefined;
  readonly currentBatchAt: number;
  readonly now: number;
}

export interface ResultOutcome {
  /** The final list for the source. */
  readonly posts: readonly FeedPost[];
  /** Whether `posts` replaces the shown list and is written to the cache. */
  readonly store: boolean;
  readonly logs: readonly LogEntry[];
  readonly diag: readonly DiagEvent[];
  /** Podcast show names to cache: [`nazov`, show name]. */
  readonly podcastNames: readonly (readonly [string, string])[];
}

interface Draft {
  post: FeedPost;
  own: boolean;
}

function stripEmpty(value: string | null | undefined): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export function processResult(input: ResultInput): ResultOutcome {
  const { payload, source, now } = input;
  const network = payload.network;
  const shown = input.shown ?? [];
  const logs: LogEntry[] = [];
  const diag: DiagEvent[] = [];
  const podcastNames: [string, string][] = [];
  const diagSource = source.scrapeQuery || source.nazov;
  const scraped = payload.posts;

  // 3. As received.
  const rawUnknown = scraped.filter((p) => ownTime(p) === undefined).length;
  diag.push({
    event: 'result',
    network,
    source: diagSource,
    status: payload.status,
    posts: scraped.length,
    tsUnknown: rawUnknown,
    ...(payload.quick ? { detail: 'quick' } : {}),
  });

  // 5.
  const name = feedName(source, network);
  const keep = keepCount(network);
  logs.push({ level: 'info', line: `[RH] Received ${scraped.length} post(s) for "${name}" (${network}). Will display up to ${keep}.` });

  // Look-ups over the shown posts.
  const shownById = new Map<string, FeedPost>();
  const shownByHash = new Map<string, FeedPost>();
  let newestShown = -Infinity;
  let oldestBatch = Infinity;
  for (const p of shown) {
    if (!shownById.has(p.id)) shownById.set(p.id, p);
    if (p.body !== '') {
      const h = bodyHash(p.body);
      if (!shownByHash.has(h)) shownByHash.set(h, p);
    }
    if (p.publishedAt > newestShown) newestShown = p.publishedAt;
    const b = p.batchAt ?? 0;
    if (b < oldestBatch) oldestBatch = b;
  }
  const batchNow = input.currentBatchAt !== 0 ? input.currentBatchAt : now;

  const permalinkCounts = new Map<string, number>();
  for (const p of scraped) {
    const link = p.permalink ?? '';
    permalinkCounts.set(link, (permalinkCounts.get(link) ?? 0) + 1);
  }

  // 6. and 7. Build.
  const built: Draft[] = scraped.map((sp, i) => {
    const body = sp.body ?? '';
    const permalink = sp.permalink ?? '';
    const baseId = `scrape-${payload.sourceId}-${permalink}`;
    const id = (permalinkCounts.get(permalink) ?? 0) > 1 ? `${baseId}#${bodyHash(body)}` : baseId;
    const own = ownTime(sp);
    const before = shownById.get(id);
    const publishedAt = own ?? before?.publishedAt ?? now - i * 1000;

    const authorName = stripEmpty(sp.authorName);
    if (network === 'Spotify' && authorName !== undefined && isPodcastKey(source.nazov)) {
      podcastNames.push([source.nazov, authorName]);
    }

    let batchAt: number | undefined;
    const sameBody = body !== '' ? shownByHash.get(bodyHash(body)) : undefined;
    if (before) batchAt = before.batchAt;
    else if (sameBody) batchAt = sameBody.batchAt;
    else if (shown.length > 0 && own !== undefined && own < newestShown) batchAt = oldestBatch;
    else batchAt = batchNow;

    const sourceName =
      (network === 'GoogleNews' || network === 'Spotify') && authorName !== undefined ? authorName : name;
    const post: Record<string, unknown> = { id, network, sourceId: payload.sourceId, sourceName };
    const avatar = stripEmpty(sp.authorAvatar);
    if (avatar !== undefined) post.authorAvatar = avatar;
    post.body = body;
    const image = stripEmpty(sp.imageUrl);
    if (image !== undefined) post.imageUrl = image;
    const thumb = stripEmpty(sp.videoThumbUrl);
    if (thumb !== undefined) post.videoThumbUrl = thumb;
    post.videoUrl = stripEmpty(sp.videoUrl) ?? null;
    const audio = stripEmpty(sp.audioUrl);
    if (audio !== undefined) post.audioUrl = audio;
    post.permalink = permalink;
    post.publishedAt = publishedAt;
    if (own === undefined) post.tsUnknown = true;
    if (batchAt !== undefined && batchAt !== 0) post.batchAt = batchAt;
    // An unchanged post keeps its record, so the views that show it need not redraw.
    const same = before !== undefined && sameFields(before, post);
    return { post: same ? before : (post as unknown as FeedPost), own: own !== undefined };
  });

  // 8. Permalinks.
  const linked = built
    .map((d) => d.post)
    .filter((p) => {
      if (isValidPermalink(p.permalink, network, name)) return true;
      logs.push({
        level: 'info',
        line: `[RH] Dropping post for "${name}" — invalid/missing permalink: "${firstChars(p.body, 40)}…"`,
      });
      return false;
    });

  // 9. Repeated bodies.
  const deduped = dedupeByBody(linked, (p) => {
    logs.push({
      level: 'info',
      line: `[RH] Dropping duplicate post for "${name}": "${firstChars(p.body.trim().toLowerCase(), 50)}…"`,
    });
  });

  // 10. Order and cut.
  let final = sortPostsNewestFirst(deduped).slice(0, keep);

  // 11. A quick result is partial: merge it with what is shown.
  if (payload.quick && shown.length > 0) {
    final = sortPostsNewestFirst(dedupeByBody([...final, ...shown])).slice(0, keep);
  }

  // 12. As kept.
  const finalUnknown = final.filter((p) => p.tsUnknown === true).length;
  const fresh = final.filter((p) => !shownById.has(p.id)).length;
  const newest = final.reduce((m, p) => Math.max(m, p.publishedAt), -Infinity);
  const newestAgeH = final.length > 0 ? Math.round((now - newest) / 3_600_000) : -1;
  diag.push({
    event: 'result',
    network,
    source: diagSource,
    status: payload.status,
    posts: final.length,
    tsUnknown: finalUnknown,
    detail: `kept raw=${built.length} permalinkOk=${linked.length} deduped=${deduped.length} final=${final.length} new=${fresh} newestAgeH=${newestAgeH}`,
  });

  // 13. What is shown and stored. Scrapers report transport failures as "ok" with no
  // posts, so an empty "ok" keeps what the source had; a source is emptied only by
  // "private", "not_found", or posts that were all filtered out.
  let store: boolean;
  if (final.length > 0) store = true;
  else if (payload.status === 'rate_limited') store = false;
  else if (payload.status === 'private' || payload.status === 'not_found') store = true;
  else store = built.length > 0;

  return { posts: final, store, logs, diag, podcastNames };
}

/** Whether a post record holds exactly these fields with the same values. */
function sameFields(post: FeedPost, fields: Record<string, unknown>): boolean {
  const record = post as unknown as Record<string, unknown>;
  const keys = Object.keys(fields);
  if (Object.keys(record).length !== keys.length) return false;
  return keys.every((k) => Object.is(record[k], fields[k]));
}
