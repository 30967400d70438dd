// The interface's one diagnostics outlet, over the backend client and the shell.
import { backendClient } from '../backend/client';
import { getAppVersion } from '../native/bridge';
import { createDiagnostics, type Diagnostics } from './diagnostics';

let shared: Diagnostics | null = null;

export function appDiagnostics(): Diagnostics {
  shared ??= createDiagnostics({
    backend: {
      async isOptedIn(userId) {
        const { data, error } = await backendClient()
          .from('scrape_diag_optin')
          .select('user_id')
          .eq('user_id', userId)
          .maybeSingle();
        return !error && data !== null;
      },
      insert: async (rows) => {
        const { error } = await backendClient().from('scrape_diag').insert([...rows]);
        return { error };
      },
    },
    appVersion: getAppVersion,
    userAgent: () => (typeof navigator === 'undefined' ? '' : navigator.userAgent),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    log: console,
  });
  return shared;
}
