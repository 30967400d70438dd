// The signed-in user's custom feeds on the feed page: loaded per user, edited
// optimistically where the change is only an order or a placement, and written to
// the backend. A failed write takes back only what it changed, applied to the feeds
// as they are by then, so edits made while it ran stay. Results that arrive after
// the user changed (or the page went) are dropped.
//
// Framework-free: a small store with a subscribe function (it fits React's
// useSyncExternalStore as it is); `useCustomFeeds` wires it to the page.

import { createListeners } from '../app/listeners';
import type { Network, SourceLists } from '../engine/networks';
import type { FeedPlacement } from '../sources/operations';
import {
  feedOfSource,
  orderedFeeds,
  positionWrites,
  restoreOrder,
  sourcesInFeed,
  validateFeedName,
  withSourceIn,
  type CustomFeed,
} from './feedModel';
import type { FeedsCloud } from './feedsCloud';

/** Where the chosen custom feed is kept for the feed lock. */
export const ACTIVE_FEED_KEY = 'rh-active-feed-v1';

export interface FeedsState {
  readonly userId: string | null;
  /** True after the first successful load for the user; false again after a failed one. */
  readonly loaded: boolean;
  /** In tab order. */
  readonly feeds: readonly CustomFeed[];
  /** The chosen feed; null is the all-sources feed. */
  readonly activeFeedId: string | null;
  /** The settings row's name for the all-sources feed (read, never shown). */
  readonly rhovexName: string | null;
}

export interface FeedsStorage {
  set(key: string, value: string): void;
  remove(key: string): void;
}

export interface FeedsDeps {
  readonly cloud: FeedsCloud;
  /** The user's source lists as they are now. */
  lists(): SourceLists;
  feedLocked(): boolean;
  readonly storage: FeedsStorage;
  readonly log: Pick<Console, 'log' | 'warn'>;
}

/** Removes one source the way the sources panel does (never rejects). */
export type RemoveProfile = (network: Network, sourceId: string) => Promise<void>;

export interface FeedsStore {
  get(): FeedsState;
  subscribe(listener: () => void): () => void;
  /** Loads the user's feeds when the user is new; null empties them. */
  setUser(userId: string | null): void;
  selectFeed(feedId: string | null): void;
  createFeed(name: string): Promise<void>;
  renameFeed(feedId: string, name: string): Promise<void>;
  reorderFeeds(ids: readonly string[]): Promise<void>;
  deleteFeed(feedId: string, withProfiles: boolean, removeProfile: RemoveProfile): Promise<void>;
  /** Never rejects: a failed write is logged and taken back. */
  assignSourceToFeed(sourceId: string, feedId: string | null): Promise<void>;
  feedOfSource(sourceId: string): string | null;
  /** What the source edits use of the feeds. */
  readonly placement: FeedPlacement;
}

const EMPTY: FeedsState = { userId: null, loaded: false, feeds: [], activeFeedId: null, rhovexName: null };

export function createFeedsStore(deps: FeedsDeps): FeedsStore {
  const { cloud, log } = deps;
  let state: FeedsState = EMPTY;
  const listeners = createListeners();
  const set = (patch: Partial<FeedsState>): void => {
    state = { ...state, ...patch };
    listeners.notify();
  };
  const setFeeds = (feeds: readonly CustomFeed[]): void => {
    if (feeds !== state.feeds) set({ feeds });
  };

  // One generation per user: every request remembers the one it started in and
  // changes nothing once another user (or none) came.
  let generation = 0;
  const current = (gen: number) => gen === generation;

  // What the backend holds as far as answers told: each feed's position and each
  // source's feed. Undos go back to these, never to a copy of the whole list.
  let storedPositions = new Map<string, number>();
  let storedPlacements = new Map<string, string>();
  // Placement writes in flight per source, and whether one of them failed.
  const pendingPlacements = new Map<string, { count: number; failed: boolean }>();
  let reorderSeq = 0;

  const remember = (feeds: readonly CustomFeed[]) => {
    storedPositions = new Map(feeds.map((f) => [f.id, f.position]));
    storedPlacements = new Map();
    for (const f of feeds) for (const id of f.sourceIds) if (!storedPlacements.has(id)) storedPlacements.set(id, f.id);
  };

  const has = (feedId: string | null): feedId is string => feedId !== null && state.feeds.some((f) => f.id === feedId);

  async function load(userId: string, gen: number): Promise<void> {
    try {
      const { feeds, rhovexName } = await cloud.fetchFeeds(userId);
      if (!current(gen)) return;
      remember(feeds);
      set({ feeds, rhovexName, loaded: true });
    } catch (error) {
      if (!current(gen)) return;
      log.warn('[RH] fetchFeeds failed — feeds disabled:', error);
      remember([]);
      set({ feeds: [], rhovexName: null, loaded: false });
    }
  }

  function selectFeed(feedId: string | null): void {
    if (feedId === null) deps.storage.remove(ACTIVE_FEED_KEY);
    else deps.storage.set(ACTIVE_FEED_KEY, feedId);
    if (feedId !== state.activeFeedId) set({ activeFeedId: feedId });
  }

  async function writePositions(userId: string, gen: number, writes: readonly { id: string; position: number }[]) {
    const results = await Promise.allSettled(
      writes.map(async (w) => {
        await cloud.updateFeedPosition(userId, w.id, w.position);
        if (current(gen)) storedPositions.set(w.id, w.position);
      }),
    );
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    return failed ? { ok: false as const, error: failed.reason as unknown } : { ok: true as const };
  }

  async function assignSourceToFeed(sourceId: string, feedId: string | null): Promise<void> {
    const userId = state.userId;
    if (userId === null || deps.feedLocked()) return;
    const gen = generation;
    setFeeds(withSourceIn(state.feeds, sourceId, has(feedId) ? feedId : null));
    const pending = pendingPlacements.get(sourceId) ?? { count: 0, failed: false };
    pending.count += 1;
    pendingPlacements.set(sourceId, pending);
    let failed = false;
    try {
      if (feedId === null) await cloud.unplaceSource(userId, sourceId);
      else await cloud.placeSource(userId, sourceId, feedId);
      if (current(gen)) {
        if (feedId === null) storedPlacements.delete(sourceId);
        else storedPlacements.set(sourceId, feedId);
      }
    } catch (error) {
      failed = true;
      log.warn('[RH] assignSourceToFeed failed — reverting:', error);
    }
    pending.count -= 1;
    pending.failed ||= failed;
    if (pending.count > 0) return;
    pendingPlacements.delete(sourceId);
    // Once the source's last write settled, a failure among them puts only this
    // source back where the backend has it; every other change stays.
    if (pending.failed && current(gen)) {
      const stored = storedPlacements.get(sourceId) ?? null;
      setFeeds(withSourceIn(state.feeds, sourceId, has(stored) ? stored : null));
    }
  }

  const placement: FeedPlacement = {
    activeLoadedFeedId: () => (state.loaded && has(state.activeFeedId) ? state.activeFeedId : null),
    placeInMemory: (sourceId, feedId) => setFeeds(withSourceIn(state.feeds, sourceId, has(feedId) ? feedId : null)),
    unplaceInMemory: (sourceId) => setFeeds(withSourceIn(state.feeds, sourceId, null)),
    feedOfSource: (sourceId) => feedOfSource(state.feeds, sourceId),
    assignSourceToFeed,
  };

  return {
    get: () => state,
    subscribe: listeners.subscribe,

    setUser(userId) {
      if (userId === state.userId) return;
      generation += 1;
      remember([]);
      pendingPlacements.clear();
      set({ ...EMPTY, userId });
      if (userId !== null) void load(userId, generation);
    },

    selectFeed,

    async createFeed(name) {
      const userId = state.userId;
      if (userId === null) return;
      const checked = validateFeedName(name);
      if (!checked.ok) throw new Error(checked.message);
      const gen = generation;
      const feed = await cloud.insertFeed(userId, checked.name, state.feeds.length);
      if (!current(gen)) return;
      storedPositions.set(feed.id, feed.position);
      setFeeds([...state.feeds, feed]);
      selectFeed(feed.id);
    },

    async renameFeed(feedId, name) {
      const userId = state.userId;
      if (userId === null) throw new Error('not logged in');
      const checked = validateFeedName(name);
      if (!checked.ok) throw new Error(checked.message);
      const gen = generation;
      await cloud.updateFeedName(userId, feedId, checked.name);
      if (!current(gen)) return;
      setFeeds(state.feeds.map((f) => (f.id === feedId ? { ...f, name: checked.name } : f)));
    },

    async reorderFeeds(ids) {
      const userId = state.userId;
      if (userId === null) return;
      const before = state.feeds.map((f) => f.id);
      const next = orderedFeeds(state.feeds, ids);
      if (!next) return;
      const gen = generation;
      const seq = ++reorderSeq;
      setFeeds(next);
      // Measured against what the backend holds, so a position an earlier failed
      // write left behind is written again.
      const result = await writePositions(userId, gen, positionWrites(next, storedPositions));
      if (result.ok) return;
      log.warn('[RH] reorderFeeds failed — reverting:', result.error);
      // A newer reorder has taken over the order and writes what differs itself.
      if (!current(gen) || seq !== reorderSeq) return;
      const restored = restoreOrder(state.feeds, before);
      setFeeds(restored);
      // Writes of this reorder that did land are taken back too, so the backend
      // keeps the order the tabs show.
      const back = await writePositions(userId, gen, positionWrites(restored, storedPositions));
      if (!back.ok) log.warn('[RH] reorderFeeds revert write failed:', back.error);
    },

    async deleteFeed(feedId, withProfiles, removeProfile) {
      const userId = state.userId;
      if (userId === null || deps.feedLocked()) return;
      const feed = state.feeds.find((f) => f.id === feedId);
      if (!feed) return;
      const gen = generation;
      if (withProfiles) {
        for (const { network, id } of sourcesInFeed(deps.lists(), feed)) {
          await removeProfile(network, id);
          if (!current(gen)) return;
        }
      }
      await cloud.deleteFeed(userId, feedId);
      if (!current(gen)) return;
      // The backend drops the feed's placements with it.
      storedPositions.delete(feedId);
      for (const [sourceId, f] of [...storedPlacements]) if (f === feedId) storedPlacements.delete(sourceId);
      setFeeds(state.feeds.filter((f) => f.id !== feedId));
      if (state.activeFeedId === feedId) selectFeed(null);
    },

    assignSourceToFeed,
    feedOfSource: placement.feedOfSource,
    placement,
  };
}
