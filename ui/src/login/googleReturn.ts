// Whether a Google sign-in started from the sign-in dialog awaits its return
// through the "auth-callback" deep link. The window opens when the dialog
// hands the browser the provider's address and ends on the first callback or
// after the Google wait, also when the dialog has closed meanwhile.
import { GOOGLE_WAIT_MS } from './rules';

export interface GoogleReturn {
  /** A sign-in was handed to the browser: callbacks are accepted for a while. */
  begin(): void;
  /** The dialog gave up waiting (start failed, or its wait ended). */
  end(): void;
  isPending(): boolean;
  /** Accepts one callback: true when one was awaited (and no longer is). */
  take(): boolean;
}

export function createGoogleReturn(now: () => number = Date.now, waitMs = GOOGLE_WAIT_MS): GoogleReturn {
  let until = 0;
  const isPending = () => until !== 0 && now() < until;
  return {
    begin() {
      until = now() + waitMs;
    },
    end() {
      until = 0;
    },
    isPending,
    take() {
      const pending = isPending();
      until = 0;
      return pending;
    },
  };
}
