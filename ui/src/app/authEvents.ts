// What the root does with each auth event of the backend client. A
// "SIGNED_OUT" that the user did not ask for is not trusted at once: the
// session is read again after two seconds and kept when it is still there.

export const SIGNED_OUT_RECHECK_MS = 2000;

export interface AuthSessionLike {
  user?: { email?: string | null } | null;
}

export interface AuthEventDeps<S extends AuthSessionLike> {
  getSession(): Promise<S | null>;
  sleep(ms: number): Promise<void>;
  isUserLogout(): boolean;
  clearUserLogout(): void;
  setSession(session: S | null): void;
  log: Pick<Console, 'log' | 'warn'>;
}

function emailOf(s: AuthSessionLike | null | undefined): string {
  return s?.user?.email ?? '(no user)';
}

export async function handleAuthEvent<S extends AuthSessionLike>(
  event: string,
  session: S | null,
  d: AuthEventDeps<S>,
): Promise<void> {
  d.log.log(`[RH] Auth event: ${event}`, emailOf(session));
  if (event === 'SIGNED_OUT' && !session && !d.isUserLogout()) {
    d.log.log('[RH] SIGNED_OUT without user-logout — retry getSession() in 2s');
    await d.sleep(SIGNED_OUT_RECHECK_MS);
    try {
      const again = await d.getSession();
      if (again) {
        d.log.log(`[RH] SIGNED_OUT was transient — session recovered (${emailOf(again)})`);
        d.setSession(again);
      } else {
        d.log.log('[RH] SIGNED_OUT confirmed after retry — bouncing to login');
        d.setSession(null);
      }
    } catch (err) {
      d.log.warn('[RH] getSession retry failed, bouncing to login:', err);
      d.setSession(null);
    }
    return;
  }
  d.setSession(session);
  if (event === 'SIGNED_OUT') d.clearUserLogout();
}
