// The refresh engine of the feed page: one engine while the page is shown. It follows
// the root's source lists and hidden set, restores the posts cache, runs the
// source-arrival refresh and the triggers, and stops with the page (sign-out or
// unmount).

import { useEffect, useState } from 'react';
import type { SourcesStore } from '../sources/listsStore';
import { browserEngineDeps, browserPageSignals } from './browser';
import { createRefreshEngine, type RefreshEngine } from './engine';
import { startTriggers, type Triggers } from './triggers';
import type { EngineDeps } from './types';

/** Starts the page's engine after mount and stops it on unmount; null until it exists. */
export function useRefreshEngine(
  sources: SourcesStore,
  overrides: Partial<EngineDeps> = {},
): RefreshEngine | null {
  const [engine, setEngine] = useState<RefreshEngine | null>(null);
  const { setPodcastName, recordDiag } = overrides;
  useEffect(() => {
    let running: { engine: RefreshEngine; triggers: Triggers; unsubscribe: () => void } | null = null;
    // A turn later, so a mount that is undone at once (React's strict-mode check)
    // starts nothing: the first start decides the long pause before marking activity.
    const timer = setTimeout(() => {
      const deps = browserEngineDeps({ setPodcastName, recordDiag });
      const next = createRefreshEngine(deps);
      const follow = (): void => {
        const { lists, hidden } = sources.get();
        next.setSources(lists, hidden);
      };
      follow();
      // Synchronously, so a result never meets the engine with older lists than the root's.
      const unsubscribe = sources.subscribe(follow);
      // `start` takes the long-pause answer before the triggers mark activity.
      void next.start();
      running = { engine: next, triggers: startTriggers(next, browserPageSignals()), unsubscribe };
      setEngine(next);
    }, 0);
    return () => {
      clearTimeout(timer);
      if (!running) return;
      running.unsubscribe();
      running.triggers.stop();
      running.engine.dispose();
      running = null;
      setEngine(null);
    };
  }, [sources, setPodcastName, recordDiag]);
  return engine;
}
