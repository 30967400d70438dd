// Which sync run of the sources is the latest; a module of its own so that the start page
// can keep it without reading the cloud sync.

/**
 * Hands out one check per sync run; a run is current until the next one starts or
 * `invalidate` is called (the user signed out or the page went away).
 */
export interface SyncGenerations {
  begin(): () => boolean;
  invalidate(): void;
}

export function createSyncGenerations(): SyncGenerations {
  let generation = 0;
  return {
    begin() {
      generation += 1;
      const mine = generation;
      return () => mine === generation;
    },
    invalidate() {
      generation += 1;
    },
  };
}
