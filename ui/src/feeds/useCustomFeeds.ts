// The feed page's custom feeds: one store per page, loaded for the signed-in user
// and emptied when the user goes, with the viewed feed worked out from the choice
// and the feed lock.

import type { SupabaseClient } from '@supabase/supabase-js';
import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import type { SourcesStore } from '../sources/listsStore';
import { webRemove, webSet } from '../storage/webStorage';
import { feedOfSource, viewedFeed, type CustomFeed, type ViewedFeed } from './feedModel';
import { createFeedsCloud } from './feedsCloud';
import { ACTIVE_FEED_KEY, createFeedsStore, type FeedsStore } from './feedsStore';

export interface FeedLockView {
  readonly locked: boolean;
  /** The feed the lock pins. */
  readonly lockedFeedId: string | null;
}

/** The store's state and edits as the page uses them, with the viewed feed. */
export interface CustomFeeds
  extends Pick<
    FeedsStore,
    | 'selectFeed'
    | 'createFeed'
    | 'renameFeed'
    | 'reorderFeeds'
    | 'deleteFeed'
    | 'assignSourceToFeed'
    | 'feedOfSource'
    | 'placement'
  > {
  readonly loaded: boolean;
  readonly feeds: readonly CustomFeed[];
  readonly activeFeedId: string | null;
  readonly viewed: ViewedFeed;
}

const webStorage = { set: (key: string, value: string) => void webSet(key, value), remove: webRemove };

export function useCustomFeeds(
  client: SupabaseClient,
  userId: string | null,
  sources: SourcesStore,
  lock: FeedLockView,
): CustomFeeds {
  const lockRef = useRef(lock);
  lockRef.current = lock;
  const store: FeedsStore = useMemo(
    () =>
      createFeedsStore({
        cloud: createFeedsCloud(client),
        lists: () => sources.get().lists,
        feedLocked: () => lockRef.current.locked,
        storage: webStorage,
        log: console,
      }),
    [client, sources],
  );

  // The page opens on the all-sources feed: a feed chosen before a restart is not
  // what the reader sees, so it must not be what "Lock feed" pins.
  useEffect(() => {
    webStorage.remove(ACTIVE_FEED_KEY);
  }, [store]);

  useEffect(() => {
    store.setUser(userId);
    return () => store.setUser(null);
  }, [store, userId]);

  const state = useSyncExternalStore(store.subscribe, store.get);
  const { loaded, feeds, activeFeedId } = state;
  const { locked, lockedFeedId } = lock;
  const viewed = useMemo(
    () => viewedFeed({ loaded, feeds, activeFeedId, locked, lockedFeedId }),
    [loaded, feeds, activeFeedId, locked, lockedFeedId],
  );

  return useMemo(
    () => ({
      loaded,
      feeds,
      activeFeedId,
      viewed,
      selectFeed: store.selectFeed,
      createFeed: store.createFeed,
      renameFeed: store.renameFeed,
      reorderFeeds: store.reorderFeeds,
      deleteFeed: store.deleteFeed,
      assignSourceToFeed: store.assignSourceToFeed,
      // Reads the feeds of this render, so rows re-render with the placements they show.
      feedOfSource: (sourceId: string) => feedOfSource(feeds, sourceId),
      placement: store.placement,
    }),
    [store, loaded, feeds, activeFeedId, viewed],
  );
}
