// The refresh engine of the feed page: one engine while the page is shown. It reads
// the stored sources, restores the posts cache, runs the source-arrival refresh and
// the triggers, and stops with the page (sign-out or unmount).

import { useEffect, useState } from 'react';
import { browserEngineDeps, browserPageSignals } from './browser';
import { createRefreshEngine, type RefreshEngine } from './engine';
import { readStoredHidden, readStoredSources } from './storedSources';
import { startTriggers, type Triggers } from './triggers';

/** Starts the page's engine after mount and stops it on unmount; null until it exists. */
export function useRefreshEngine(): RefreshEngine | null {
  const [engine, setEngine] = useState<RefreshEngine | null>(null);
  useEffect(() => {
    let running: { engine: RefreshEngine; triggers: Triggers } | null = null;
    // A turn later, so a mount that is undone at once (React's strict-mode check)
    // starts nothing: the first start decides the long pause before marking activity.
    const timer = setTimeout(() => {
      const deps = browserEngineDeps();
      const next = createRefreshEngine(deps);
      next.setSources(readStoredSources(deps.local), readStoredHidden(deps.local));
      // `start` takes the long-pause answer before the triggers mark activity.
      void next.start();
      running = { engine: next, triggers: startTriggers(next, browserPageSignals()) };
      setEngine(next);
    }, 0);
    return () => {
      clearTimeout(timer);
      if (!running) return;
      running.triggers.stop();
      running.engine.dispose();
      running = null;
      setEngine(null);
    };
  }, []);
  return engine;
}
