// The feed lock as the page reads it: re-renders whenever the record changes.
import { useSyncExternalStore } from 'react';
import { feedLock, type FeedLock } from './feedLock';

export interface FeedLockState {
  readonly locked: boolean;
  readonly configured: boolean;
  readonly lockedFeedId: string | null;
}

export function useFeedLock(lock: FeedLock = feedLock()): FeedLockState {
  const locked = useSyncExternalStore(lock.subscribe, lock.isFeedLocked);
  const configured = useSyncExternalStore(lock.subscribe, lock.isFeedLockConfigured);
  const lockedFeedId = useSyncExternalStore(lock.subscribe, lock.lockedFeedId);
  return { locked, configured, lockedFeedId };
}
