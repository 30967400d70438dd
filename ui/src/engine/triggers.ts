// The refresh triggers of the feed page, over injected page signals: the hourly
// refresh, the activity tick, resume after sleep or a hidden window, focus after a
// long pause, and the silent plan every minute.

import {
  ACTIVITY_TICK_MS,
  LONG_PAUSE_MS,
  REFRESH_INTERVAL_MS,
  RESUME_THRESHOLD_MS,
  SILENT_PLAN_INTERVAL_MS,
  SLEEP_GAP_MS,
} from './constants';
import type { RefreshEngine } from './engine';
import { markActive, timeSinceActive } from './marks';

/** The page events the triggers follow; each returns the function that stops listening. */
export interface PageSignals {
  /** The document's visibility changed; true when it became visible. */
  onVisibilityChange(handler: (visible: boolean) => void): () => void;
  /** A "pageshow" event whose `persisted` flag is set (back from the back-forward cache). */
  onPageRestored(handler: () => void): () => void;
  /** The window gained focus. */
  onFocus(handler: () => void): () => void;
}

export interface Triggers {
  /** Runs the resume routine (also used by the signals). */
  resume(): Promise<void>;
  /** Removes the listeners and the periodic timers. */
  stop(): void;
}

/**
 * Starts the triggers of a started engine: marks activity at once and then follows
 * the signals and timers until `stop` (the feed page going away).
 */
export function startTriggers(engine: RefreshEngine, signals: PageSignals): Triggers {
  const deps = engine.deps;
  const local = deps.local;
  let stopped = false;
  const timers = new Map<string, unknown>();

  const every = (name: string, ms: number, fn: () => void): void => {
    const arm = (): void => {
      timers.set(
        name,
        deps.setTimer(() => {
          if (stopped) return;
          arm();
          fn();
        }, ms),
      );
    };
    arm();
  };

  const resume = async (): Promise<void> => {
    if (stopped) return;
    const i = timeSinceActive(local, deps.now());
    markActive(local, deps.now());
    try {
      await engine.takePrefetch();
    } catch {
      // the run follows whether or not the prefetch was taken
    }
    if (stopped) return;
    if (i > LONG_PAUSE_MS) {
      deps.log('info', `[RH] Long pause (${Math.round(i / 60_000)} min) — full refresh`);
      await engine.runRefresh({ force: true });
    } else if (i > RESUME_THRESHOLD_MS) {
      await engine.runRefresh({ forceRss: true });
    } else {
      await engine.runRefresh();
    }
  };

  markActive(local, deps.now());
  engine.silentPlan();

  const offs = [
    signals.onVisibilityChange((visible) => {
      if (visible) void resume();
      else markActive(local, deps.now());
    }),
    signals.onPageRestored(() => void resume()),
    signals.onFocus(() => {
      if (timeSinceActive(local, deps.now()) > LONG_PAUSE_MS) void resume();
    }),
  ];

  every('hourly', REFRESH_INTERVAL_MS, () => void engine.runRefresh());
  let lastTick = deps.now();
  every('activity', ACTIVITY_TICK_MS, () => {
    const now = deps.now();
    const gap = now - lastTick;
    lastTick = now;
    if (gap > SLEEP_GAP_MS) void resume();
    else markActive(local, now);
  });
  every('silent-plan', SILENT_PLAN_INTERVAL_MS, () => engine.silentPlan());

  return {
    resume,
    stop() {
      if (stopped) return;
      stopped = true;
      for (const off of offs) off();
      for (const t of timers.values()) deps.clearTimer(t);
      timers.clear();
    },
  };
}
