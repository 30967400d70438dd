// The feed page's edits of the user's sources: add, remove, hide and show. Each edit
// changes the local lists first and then writes the cloud; a failed write takes back
// only what that edit changed, on the lists as they are by then (other edits may have
// landed meanwhile). A removed source or a hidden key is put back only while the same
// user is signed in: after a sign-out or a switch of account the lists in memory are no
// longer the ones the edit was made on. Nothing here runs while the feed lock is on.

import type { RefreshEngine } from '../engine/engine';
import { hiddenKey, networkKey, type Network, type Source, type SourceLists } from '../engine/networks';
import type { CloudSources } from './cloud';
import type { SourcesStore } from './listsStore';
import { newSourceId, sourceIdentity } from './storage';

/** What the source edits need of the refresh engine. */
export type SourceOpsEngine = Pick<
  RefreshEngine,
  'scrapeAddedSource' | 'markFirstLoad' | 'markStartUpLoadDone' | 'forgetSource' | 'refreshAfterSourceShown'
>;

/** What the source edits need of the custom feeds. */
export interface FeedPlacement {
  /** The custom feed being viewed while the feeds are loaded, else null (the all-sources feed). */
  activeLoadedFeedId(): string | null;
  /** Adds the source to the feed's sources in memory only. */
  placeInMemory(sourceId: string, feedId: string): void;
  /** Takes the source out of every feed in memory only. */
  unplaceInMemory(sourceId: string): void;
  /** The first feed in tab order that lists the source, else null. */
  feedOfSource(sourceId: string): string | null;
  /** Places the source into the feed (null: into none) in memory and in the cloud; reverts itself on failure. */
  assignSourceToFeed(sourceId: string, feedId: string | null): Promise<void>;
}

export type SourceOpsLog = Pick<Console, 'log' | 'warn'>;

export interface SourceOpsContext {
  readonly store: SourcesStore;
  userId(): string | null;
  readonly cloud: CloudSources;
  /** Null while the feed page's engine does not exist; the next refresh then fetches new sources. */
  readonly engine: SourceOpsEngine | null;
  feedLocked(): boolean;
  now(): number;
  readonly log: SourceOpsLog;
  readonly feeds?: FeedPlacement;
}

function withList(lists: SourceLists, network: Network, list: readonly Source[]): SourceLists {
  return { ...lists, [networkKey(network)]: list };
}

async function assignQuietly(ctx: SourceOpsContext, feeds: FeedPlacement, id: string, feedId: string | null) {
  try {
    await feeds.assignSourceToFeed(id, feedId);
  } catch (error) {
    ctx.log.warn('[RH] assignSourceToFeed failed:', error);
  }
}

/**
 * Adds a profile for the signed-in user: listed at once, then written to the cloud
 * (whose row id becomes the source's id), then fetched. A profile already listed
 * (ignoring case) is left as it is. Rejects with the cloud's error after putting the
 * lists back as they were.
 */
export async function addSource(
  ctx: SourceOpsContext,
  network: Network,
  name: string,
  scrapeQuery?: string,
): Promise<void> {
  if (ctx.feedLocked()) return;
  const key = networkKey(network);
  const identity = (scrapeQuery ?? name).toLowerCase();
  const duplicate = ctx.store
    .get()
    .lists[key].some((s) => !s.deletedAt && sourceIdentity(s).toLowerCase() === identity);
  if (duplicate) {
    ctx.log.log(`[RH] addSource: duplicate ${network}/${identity} — silent no-op`);
    return;
  }
  const userId = ctx.userId();
  if (!userId) throw new Error('not signed in');

  const source: Source = {
    id: newSourceId(),
    nazov: name,
    url: '',
    ...(scrapeQuery !== undefined ? { scrapeQuery } : {}),
    updatedAt: new Date(ctx.now()).toISOString(),
    deletedAt: null,
  };
  const before = ctx.store.get().lists;
  // The add fetches the source itself; the start-up load must not do it again.
  ctx.engine?.markStartUpLoadDone();
  ctx.store.setLists(withList(before, network, [...before[key], source]));

  const feeds = ctx.feeds;
  const placedIn = feeds?.activeLoadedFeedId() ?? null;
  if (feeds && placedIn !== null) feeds.placeInMemory(source.id, placedIn);

  let canonicalId: string;
  try {
    ({ id: canonicalId } = await ctx.cloud.upsertUserSourceByIdent(userId, source, network, before[key].length));
  } catch (error) {
    if (feeds && placedIn !== null) feeds.unplaceInMemory(source.id);
    const current = ctx.store.get().lists;
    if (current[key].some((s) => s.id === source.id)) {
      ctx.store.setLists(
        withList(
          current,
          network,
          current[key].filter((s) => s.id !== source.id),
        ),
      );
    }
    ctx.log.warn(`[RH] upsertUserSourceByIdent failed — reverting (${name}):`, error);
    throw error;
  }

  const added: Source = { ...source, id: canonicalId };
  if (canonicalId !== source.id) {
    const lists = ctx.store.get().lists;
    if (lists[key].some((s) => s.id === source.id)) {
      ctx.store.setLists(
        withList(
          lists,
          network,
          lists[key].map((s) => (s.id === source.id ? { ...s, id: canonicalId } : s)),
        ),
      );
    }
  }
  ctx.engine?.markFirstLoad(canonicalId);

  if (feeds) {
    if (placedIn !== null) {
      feeds.unplaceInMemory(source.id);
      await assignQuietly(ctx, feeds, canonicalId, placedIn);
    } else if (feeds.feedOfSource(canonicalId) !== null) {
      // A re-added profile whose old placement survived comes back in the all-sources feed only.
      await assignQuietly(ctx, feeds, canonicalId, null);
    }
  }

  await ctx.engine?.scrapeAddedSource(network, added);
}

/**
 * The list with `source` back where it was in `old`: after the nearest source that
 * preceded it there and is still listed, else first. A list that holds the profile
 * again (it was added anew meanwhile) stays as it is.
 */
function reinserted(list: readonly Source[], old: readonly Source[], source: Source): readonly Source[] {
  const identity = sourceIdentity(source).toLowerCase();
  if (list.some((s) => s.id === source.id || (!s.deletedAt && sourceIdentity(s).toLowerCase() === identity))) return list;
  const at = old.findIndex((s) => s.id === source.id);
  for (let i = at - 1; i >= 0; i--) {
    const j = list.findIndex((s) => s.id === (old[i] as Source).id);
    if (j >= 0) return [...list.slice(0, j + 1), source, ...list.slice(j + 1)];
  }
  return [source, ...list];
}

/** Removes a source: listed no more at once, put back when the cloud's tombstone cannot be written. */
export async function removeSource(ctx: SourceOpsContext, network: Network, id: string): Promise<void> {
  if (ctx.feedLocked()) return;
  const key = networkKey(network);
  const userId = ctx.userId();
  const before = ctx.store.get().lists[key];
  const removed = before.find((s) => s.id === id);
  ctx.store.setLists(
    withList(
      ctx.store.get().lists,
      network,
      before.filter((s) => s.id !== id),
    ),
  );
  try {
    await ctx.cloud.deleteUserSource(id);
  } catch (error) {
    const current = ctx.store.get().lists;
    if (removed && ctx.userId() === userId) {
      ctx.store.setLists(withList(current, network, reinserted(current[key], before, removed)));
    }
    ctx.log.warn(`[RH] deleteUserSource failed — reverting (${id}):`, error);
    return;
  }
  ctx.engine?.forgetSource(id);
  const hk = hiddenKey(network, id);
  const hidden = ctx.store.get().hidden;
  if (hidden.has(hk)) {
    const next = new Set(hidden);
    next.delete(hk);
    ctx.store.setHidden(next);
  }
  const feeds = ctx.feeds;
  if (feeds && feeds.feedOfSource(id) !== null) await assignQuietly(ctx, feeds, id, null);
}

function flipped(hidden: ReadonlySet<string>, key: string, hide: boolean): Set<string> {
  const next = new Set(hidden);
  if (hide) next.add(key);
  else next.delete(key);
  return next;
}

/** Hides or shows a source (by its hidden key); a shown source is fetched right away. */
export async function toggleSource(ctx: SourceOpsContext, key: string): Promise<void> {
  if (ctx.feedLocked()) return;
  const userId = ctx.userId();
  const wasHidden = ctx.store.get().hidden.has(key);
  ctx.store.setHidden(flipped(ctx.store.get().hidden, key, !wasHidden));
  if (wasHidden) ctx.engine?.refreshAfterSourceShown();
  const id = key.slice(key.indexOf(':') + 1);
  try {
    await ctx.cloud.setUserSourceVisible(id, wasHidden);
  } catch (error) {
    ctx.log.warn(`[RH] toggle visible failed — reverting (${key}):`, error);
    if (ctx.userId() === userId) ctx.store.setHidden(flipped(ctx.store.get().hidden, key, wasHidden));
  }
}
