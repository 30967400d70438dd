// The followed sources as the application root holds them: the source lists, the
// hidden set and whether the lists have been synced with the cloud, in one small
// store with a subscribe function (it fits React's useSyncExternalStore as it is).
// Every change of the lists or the hidden set is written through to web storage by
// the persistence functions the root passes in.

import { createListeners } from '../app/listeners';
import type { SourceLists } from '../engine/networks';

export interface SourcesState {
  readonly lists: SourceLists;
  readonly hidden: ReadonlySet<string>;
  /** True once the sign-in sync with the cloud has completed for the current user. */
  readonly synced: boolean;
}

export interface SourcesStore {
  get(): SourcesState;
  /** Calls the listener after every change; returns the function that unsubscribes. */
  subscribe(listener: () => void): () => void;
  /** Replaces the lists (persisted). */
  setLists(lists: SourceLists): void;
  /** Replaces the hidden set (persisted). */
  setHidden(hidden: ReadonlySet<string>): void;
  setSynced(synced: boolean): void;
  /** Sign-out: empty lists and hidden set in memory only; the stored copies stay. */
  clearInMemory(empty: SourceLists): void;
}

export interface SourcesPersistence {
  saveSources(lists: SourceLists): void;
  saveHiddenSources(hidden: ReadonlySet<string>): void;
}

export function createSourcesStore(initial: SourcesState, persist: SourcesPersistence): SourcesStore {
  let state = initial;
  const listeners = createListeners();
  const set = (patch: Partial<SourcesState>): void => {
    state = { ...state, ...patch };
    listeners.notify();
  };
  return {
    get: () => state,
    subscribe: listeners.subscribe,
    setLists(lists) {
      if (lists === state.lists) return;
      persist.saveSources(lists);
      set({ lists });
    },
    setHidden(hidden) {
      if (hidden === state.hidden) return;
      persist.saveHiddenSources(hidden);
      set({ hidden });
    },
    setSynced(synced) {
      if (synced !== state.synced) set({ synced });
    },
    clearInMemory(empty) {
      set({ lists: empty, hidden: new Set(), synced: false });
    },
  };
}
