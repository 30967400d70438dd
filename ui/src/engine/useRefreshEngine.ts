// The refresh engine of the feed page: one engine while the page is shown. It reads
// the stored sources, restores the posts cache, runs the source-arrival refresh and
// the triggers, and stops with the page (sign-out or unmount).

import { useEffect, useState } from 'react';
import { browserEngineDeps, browserPageSignals } from './browser';
import { createRefreshEngine, type RefreshEngine } from './engine';
import { readStoredHidden, readStoredSources } from './storedSources';
import { startTriggers } from './triggers';

/** Starts the page's engine on mount and stops it on unmount; null until it exists. */
export function useRefreshEngine(): RefreshEngine | null {
  const [engine, setEngine] = useState<RefreshEngine | null>(null);
  useEffect(() => {
    const deps = browserEngineDeps();
    const next = createRefreshEngine(deps);
    next.setSources(readStoredSources(deps.local), readStoredHidden(deps.local));
    // The long-pause answer is taken inside `start` before the triggers mark activity.
    void next.start();
    const triggers = startTriggers(next, browserPageSignals());
    setEngine(next);
    return () => {
      triggers.stop();
      next.dispose();
      setEngine(null);
    };
  }, []);
  return engine;
}
