// The refresh engine's state in one place: an immutable snapshot replaced on every
// change, with a subscribe function, so the feed page, the status bar and the engine
// all read the same record (it fits React's useSyncExternalStore as it is).

import { emptySourceLists, NETWORKS, type Network, type SourceLists } from './networks';
import type { FeedPost } from './types';
import { VersionedMap, VersionedSet } from './versioned';

export type NetworkStatus = 'empty' | 'connected';
export type SourceStatus = 'private' | 'not_found';

export interface EngineState {
  /** The followed sources and the hidden set, as the application root holds them. */
  readonly sources: SourceLists;
  readonly hidden: ReadonlySet<string>;
  /** Source id → the posts shown for it; iteration order is the order of first entry. */
  readonly postsBySource: ReadonlyMap<string, readonly FeedPost[]>;
  readonly sourceStatus: ReadonlyMap<string, SourceStatus>;
  /** Source id → time of its last result, restored cache, or back-dated failure (ms). */
  readonly lastScrapedAt: ReadonlyMap<string, number>;
  /** Network → end of its rate-limit cooldown (ms); ended entries stay. */
  readonly cooldownUntil: ReadonlyMap<Network, number>;
  /** Network → start times of its recent scrapes (paced networks only). */
  readonly recentScrapes: ReadonlyMap<Network, readonly number[]>;
  /** Sources whose result is awaited (spinners). */
  readonly scrapingIds: ReadonlySet<string>;
  /** Sources taken into the current run; 0 between runs. */
  readonly scrapeTotal: number;
  /** True while a run is in flight, and from the page's start until the first run ends. */
  readonly refreshing: boolean;
  /** The manual-refresh busy flag (refresh button, pull-to-refresh). */
  readonly manualRefreshBusy: boolean;
  /** When the last run ended (ms), null before. */
  readonly lastUpdatedAt: number | null;
  readonly networkStatus: Readonly<Record<Network, NetworkStatus>>;
  /** Batch time of the current refresh (ms), 0 before any. */
  readonly currentBatchAt: number;
  /** When prefetched results were last applied (ms), 0 when never. */
  readonly lastPrefetchAppliedAt: number;
}

export interface EngineStore {
  getState(): EngineState;
  /** Calls the listener after every change; returns the function that unsubscribes. */
  subscribe(listener: () => void): () => void;
  /** Applies a change computed from the latest state; null or {} changes nothing. */
  update(change: (state: EngineState) => Partial<EngineState> | null): void;
}

function allEmpty(): Record<Network, NetworkStatus> {
  const r = {} as Record<Network, NetworkStatus>;
  for (const n of NETWORKS) r[n] = 'empty';
  return r;
}

export function initialEngineState(): EngineState {
  return {
    sources: emptySourceLists(),
    hidden: new Set(),
    postsBySource: new Map(),
    sourceStatus: new Map(),
    lastScrapedAt: new Map(),
    cooldownUntil: new Map(),
    recentScrapes: new Map(),
    scrapingIds: new Set(),
    scrapeTotal: 0,
    refreshing: true,
    manualRefreshBusy: false,
    lastUpdatedAt: null,
    networkStatus: allEmpty(),
    currentBatchAt: 0,
    lastPrefetchAppliedAt: 0,
  };
}

export function createEngineStore(initial: EngineState = initialEngineState()): EngineStore {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update(change) {
      const patch = change(state);
      if (!patch || Object.keys(patch).length === 0) return;
      state = { ...state, ...patch };
      for (const l of [...listeners]) l();
    },
  };
}

// Small helpers for updates of the state's collections. Each returns a new collection
// and leaves the old snapshot reading as it was; changes from the newest snapshot cost
// O(1) (see versioned.ts), so handling one result does not copy every source's entry.

function versionedMap<K, V>(map: ReadonlyMap<K, V>): VersionedMap<K, V> {
  return map instanceof VersionedMap ? map : VersionedMap.from(map);
}

function versionedSet<T>(set: ReadonlySet<T>): VersionedSet<T> {
  return set instanceof VersionedSet ? set : VersionedSet.from(set);
}

export function withEntry<K, V>(map: ReadonlyMap<K, V>, key: K, value: V): ReadonlyMap<K, V> {
  return versionedMap(map).with(key, value);
}

export function withoutEntry<K, V>(map: ReadonlyMap<K, V>, key: K): ReadonlyMap<K, V> {
  if (!map.has(key)) return map;
  return versionedMap(map).without(key);
}

export function withMember<T>(set: ReadonlySet<T>, value: T): ReadonlySet<T> {
  if (set.has(value)) return set;
  return versionedSet(set).with(value);
}

export function withoutMembers<T>(set: ReadonlySet<T>, values: Iterable<T>): ReadonlySet<T> {
  let next: VersionedSet<T> | null = null;
  for (const v of values) {
    if ((next ?? set).has(v)) next = (next ?? versionedSet(set)).without(v);
  }
  return next ?? set;
}
