// The one client of the backend service. Its session lives in the native
// key-value store (never in web storage), under AUTH_STORAGE_KEY.
//
// Google sign-in uses the PKCE flow: the code verifier stays in the native
// store and the code returned through the app's deep link is exchanged with
// it. The session is never taken from the page address.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { config } from '../config';
import { nativeKvStorage } from '../storage/nativeKvStorage';
import { AUTH_STORAGE_KEY } from '../storage/migrateAuthStorage';

let client: SupabaseClient | null = null;

/** Creates the client (boot step 2); it starts reading the stored session at once. */
export function createBackendClient(): SupabaseClient {
  client ??= createClient(config.backendUrl, config.backendKey, {
    auth: {
      persistSession: true,
      storageKey: AUTH_STORAGE_KEY,
      autoRefreshToken: true,
      detectSessionInUrl: false,
      flowType: 'pkce',
      storage: nativeKvStorage,
    },
  });
  return client;
}

/** The client created at boot. */
export function backendClient(): SupabaseClient {
  if (!client) throw new Error('backendClient used before boot created it');
  return client;
}
