// Custom feeds as plain values: the record, the name rule, the rows the backend
// answers, placements (a source sits in at most one feed), the tab order, and which
// sources the viewed feed lets through. No React and no I/O here, so every rule can
// be checked on its own.

import { networkTable, type Network, type NetworkKey, type Source, type SourceLists } from '../engine/networks';
import { isPlainObject } from '../engine/text';

/** One named feed; `sourceIds` in the order the placements were read or made. */
export interface CustomFeed {
  readonly id: string;
  readonly name: string;
  readonly position: number;
  readonly sourceIds: readonly string[];
}

export const FEED_NAME_MAX = 40;

export type FeedNameCheck = { readonly ok: true; readonly name: string } | { readonly ok: false; readonly message: string };

export const feedNameRule = (): string => `Feed name must be 1–${FEED_NAME_MAX} characters`;

/** The trimmed name, or the rule's text when it is empty or too long (counted in characters). */
export function validateFeedName(text: unknown): FeedNameCheck {
  const name = typeof text === 'string' ? text.trim() : '';
  const length = [...name].length;
  if (length < 1 || length > FEED_NAME_MAX) return { ok: false, message: feedNameRule() };
  return { ok: true, name };
}

// ---------------------------------------------------------------------------
// Rows as the backend answers them

export interface FeedRow {
  readonly id: string;
  readonly name: string;
  readonly position: number;
}

export interface PlacementRow {
  readonly source_id: string;
  readonly feed_id: string;
}

/** A user_feeds row, or null when its fields cannot be used. */
export function readFeedRow(raw: unknown): FeedRow | null {
  if (!isPlainObject(raw)) return null;
  const { id, name, position } = raw;
  if (typeof id !== 'string' || id === '' || typeof name !== 'string') return null;
  return { id, name, position: typeof position === 'number' && Number.isFinite(position) ? position : 0 };
}

/** A user_feed_sources row, or null when its fields cannot be used. */
export function readPlacementRow(raw: unknown): PlacementRow | null {
  if (!isPlainObject(raw)) return null;
  const { source_id, feed_id } = raw;
  if (typeof source_id !== 'string' || source_id === '' || typeof feed_id !== 'string' || feed_id === '') return null;
  return { source_id, feed_id };
}

/** The all-sources feed's name from the settings row; null without a usable one. */
export function readRhovexName(raw: unknown): string | null {
  if (!isPlainObject(raw)) return null;
  return typeof raw.rhovex_name === 'string' ? raw.rhovex_name : null;
}

const rowsOf = <T>(data: unknown, read: (raw: unknown) => T | null): T[] =>
  (Array.isArray(data) ? data : []).map(read).filter((r): r is T => r !== null);

/**
 * The feeds in the order read, each holding the sources placed in it. Placements of
 * feeds that are not listed are ignored, and a source keeps its first placement.
 */
export function feedsFromRows(feedData: unknown, placementData: unknown): CustomFeed[] {
  const feeds = rowsOf(feedData, readFeedRow);
  const ids = new Map<string, string[]>(feeds.map((f) => [f.id, []]));
  const placed = new Set<string>();
  for (const p of rowsOf(placementData, readPlacementRow)) {
    const list = ids.get(p.feed_id);
    if (!list || placed.has(p.source_id)) continue;
    placed.add(p.source_id);
    list.push(p.source_id);
  }
  return feeds.map((f) => ({ ...f, sourceIds: ids.get(f.id) ?? [] }));
}

// ---------------------------------------------------------------------------
// Placements

/** The first feed in tab order that holds the source, else null. */
export function feedOfSource(feeds: readonly CustomFeed[], sourceId: string): string | null {
  return feeds.find((f) => f.sourceIds.includes(sourceId))?.id ?? null;
}

/**
 * The source taken out of every feed and appended to `feedId` (when given and
 * listed). Feeds that do not change keep their identity.
 */
export function withSourceIn(feeds: readonly CustomFeed[], sourceId: string, feedId: string | null): CustomFeed[] {
  return feeds.map((f) => {
    const holds = f.sourceIds.includes(sourceId);
    if (f.id === feedId) {
      if (holds && f.sourceIds[f.sourceIds.length - 1] === sourceId) return f;
      return { ...f, sourceIds: [...f.sourceIds.filter((id) => id !== sourceId), sourceId] };
    }
    return holds ? { ...f, sourceIds: f.sourceIds.filter((id) => id !== sourceId) } : f;
  });
}

// ---------------------------------------------------------------------------
// Tab order

export interface PositionWrite {
  readonly id: string;
  readonly position: number;
}

/**
 * The feeds in the order of `ids`, each with its index as `position`, or null when
 * `ids` is not exactly the listed feeds (an unknown, missing or repeated id).
 */
export function orderedFeeds(feeds: readonly CustomFeed[], ids: readonly string[]): CustomFeed[] | null {
  if (ids.length !== feeds.length || new Set(ids).size !== ids.length) return null;
  const byId = new Map(feeds.map((f) => [f.id, f]));
  const next: CustomFeed[] = [];
  for (const [index, id] of ids.entries()) {
    const feed = byId.get(id);
    if (!feed) return null;
    next.push(feed.position === index ? feed : { ...feed, position: index });
  }
  return next;
}

/** The position writes that bring `stored` (the positions the backend holds) to `feeds`. */
export function positionWrites(
  feeds: readonly CustomFeed[],
  stored: ReadonlyMap<string, number>,
): PositionWrite[] {
  return feeds.filter((f) => stored.get(f.id) !== f.position).map((f) => ({ id: f.id, position: f.position }));
}

/**
 * The current feeds put back into an earlier order: feeds that order names come
 * first in it, feeds made since follow in their current order; names and
 * placements stay as they are now.
 */
export function restoreOrder(current: readonly CustomFeed[], order: readonly string[]): CustomFeed[] {
  const rank = new Map(order.map((id, i) => [id, i]));
  const known = current.filter((f) => rank.has(f.id)).sort((a, b) => (rank.get(a.id) ?? 0) - (rank.get(b.id) ?? 0));
  const added = current.filter((f) => !rank.has(f.id));
  return [...known, ...added].map((f, index) => (f.position === index ? f : { ...f, position: index }));
}

/** `ids` with the item at `from` moved to `to`; null when either index is outside. */
export function moveItem<T>(ids: readonly T[], from: number, to: number): T[] | null {
  if (from < 0 || to < 0 || from >= ids.length || to >= ids.length) return null;
  const next = [...ids];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item as T);
  return next;
}

// ---------------------------------------------------------------------------
// The viewed feed

export interface ViewedFeedInput {
  readonly loaded: boolean;
  readonly feeds: readonly CustomFeed[];
  /** The chosen feed; null is the all-sources feed. */
  readonly activeFeedId: string | null;
  readonly locked: boolean;
  /** The feed the lock pins. */
  readonly lockedFeedId: string | null;
}

export interface ViewedFeed {
  /** The viewed custom feed, or null for the all-sources feed. */
  readonly id: string | null;
  /** The source ids it lets through; null lets every source through. */
  readonly sourceIds: ReadonlySet<string> | null;
}

const ALL_SOURCES: ViewedFeed = { id: null, sourceIds: null };

export function viewedFeed(input: ViewedFeedInput): ViewedFeed {
  const { loaded, feeds } = input;
  if (input.locked) {
    // A pinned feed that is missing or not loaded yet shows nothing rather than everything.
    const pinned = loaded ? feeds.find((f) => f.id === input.lockedFeedId) : undefined;
    return { id: input.lockedFeedId, sourceIds: new Set(pinned?.sourceIds ?? []) };
  }
  if (!loaded || feeds.length === 0 || input.activeFeedId === null) return ALL_SOURCES;
  const active = feeds.find((f) => f.id === input.activeFeedId);
  return active ? { id: active.id, sourceIds: new Set(active.sourceIds) } : ALL_SOURCES;
}

/** The lists narrowed to the viewed sources, each network keeping its order. */
export function filterLists(lists: SourceLists, sourceIds: ReadonlySet<string> | null): SourceLists {
  if (sourceIds === null) return lists;
  const out = {} as Record<NetworkKey, readonly Source[]>;
  for (const net of networkTable) {
    const list: unknown = lists[net.key];
    out[net.key] = Array.isArray(list) ? (list as Source[]).filter((s) => sourceIds.has(s?.id)) : [];
  }
  return out;
}

/** The sources a feed holds, by network in table order and list order within one. */
export function sourcesInFeed(lists: SourceLists, feed: CustomFeed): { network: Network; id: string }[] {
  const held = new Set(feed.sourceIds);
  const out: { network: Network; id: string }[] = [];
  for (const net of networkTable) {
    for (const s of lists[net.key] ?? []) if (held.has(s.id)) out.push({ network: net.wire, id: s.id });
  }
  return out;
}

/** One entry of a source row's feed choice; `id` null is the all-sources feed. */
export interface FeedChoiceOption {
  readonly id: string | null;
  readonly name: string;
}

/** The row's feed choice, offered only while the feeds are loaded and one exists. */
export function feedOptions(
  loaded: boolean,
  feeds: readonly CustomFeed[],
  allSourcesName: string,
): FeedChoiceOption[] | undefined {
  if (!loaded || feeds.length === 0) return undefined;
  return [{ id: null, name: allSourcesName }, ...feeds.map((f) => ({ id: f.id, name: f.name }))];
}
