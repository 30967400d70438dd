// The listeners of a small store: added by its subscribe function, all called
// after each change (a listener that unsubscribes during the calls does not
// disturb the others).

export interface Listeners {
  /** Adds the listener; returns the function that removes it. */
  subscribe(listener: () => void): () => void;
  notify(): void;
}

export function createListeners(): Listeners {
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    notify() {
      for (const l of [...listeners]) l();
    },
  };
}
