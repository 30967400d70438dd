// The engine's dependencies and page signals in the real web view: commands and
// events through the native bridge wrapper, the key-value store through its
// commands, timers, the console, web local storage and the document's events.

import { invoke, kvGet, kvRemove, kvSet, listen } from '../native/bridge';
import type { PageSignals } from './triggers';
import type { EngineDeps, WebStorage } from './types';

function webStorage(): WebStorage | undefined {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Dependencies for the engine inside the app. The diagnostics outlet and the
 * podcast-name cache are passed as overrides by the page that owns them.
 */
export function browserEngineDeps(overrides: Partial<EngineDeps> = {}): EngineDeps {
  return {
    invoke: (cmd, args) => invoke<unknown>(cmd, args),
    listen: (event, handler) => listen<unknown>(event, handler),
    kvGet,
    kvSet,
    kvRemove,
    now: () => Date.now(),
    random: () => Math.random(),
    sleep: (ms) =>
      new Promise((resolve) => {
        setTimeout(resolve, ms);
      }),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    log: (level, line, ...detail) => {
      if (level === 'warn') console.warn(line, ...detail);
      else console.log(line, ...detail);
    },
    local: webStorage(),
    isDocumentVisible: () => typeof document === 'undefined' || document.visibilityState === 'visible',
    ...overrides,
  };
}

/** Visibility, back-forward-cache restores and focus of the current document. */
export function browserPageSignals(): PageSignals {
  return {
    onVisibilityChange(handler) {
      const h = (): void => handler(document.visibilityState === 'visible');
      document.addEventListener('visibilitychange', h);
      return () => document.removeEventListener('visibilitychange', h);
    },
    onPageRestored(handler) {
      const h = (e: PageTransitionEvent): void => {
        if (e.persisted) handler();
      };
      window.addEventListener('pageshow', h);
      return () => window.removeEventListener('pageshow', h);
    },
    onFocus(handler) {
      window.addEventListener('focus', handler);
      return () => window.removeEventListener('focus', handler);
    },
  };
}
