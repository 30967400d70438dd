// Sign-in analytics. Only the Android build reports them; on every other
// platform these do nothing.
import type { SupabaseClient } from '@supabase/supabase-js';
import { invoke } from '../native/bridge';
import { platform } from '../platform/platform';

export type SignInMethod = 'email_password' | 'email_otp' | 'google';

/** trackSignIn: registration or login, by whether this is the user's first sign-in. */
export async function trackSignIn(client: SupabaseClient, method: SignInMethod): Promise<void> {
  if (!platform.isAndroid) return;
  try {
    const { data } = await client.auth.getSession();
    const userId = data.session?.user.id;
    if (!userId) return;
    const { data: first, error } = await client.rpc('mark_first_sign_in');
    if (error) {
      console.warn('[RH] analytics: mark_first_sign_in failed:', error.message);
      return;
    }
    await invoke('rh_analytics_event', { kind: first === true ? 'registration' : 'login', userId, method });
  } catch (err) {
    console.warn('[RH] analytics: trackSignIn skipped:', err);
  }
}

export function trackLogout(): void {
  if (!platform.isAndroid) return;
  invoke('rh_analytics_event', { kind: 'logout', userId: '', method: '' }).catch(() => undefined);
}
