// Shared test set-up: a backend per test file and clients of the official JS library.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import type { Db } from '../src/db.ts';
import { settingsFromOptions, startServer, type Backend, type BackendOptions } from '../src/server.ts';

export const REVIEWER_EMAIL = 'reviewer@example.com';
export const REVIEWER_CODE = 'rev-code-7Qx2';
export const GOOGLE_EMAIL = 'g.tester@example.com';
export const PASSWORD = 'correct horse 1';

export interface Fixture {
  backend: Backend;
  db: Db;
}

export async function start(opts: BackendOptions = {}): Promise<Fixture> {
  return startServer(
    settingsFromOptions({ reviewerEmail: REVIEWER_EMAIL, reviewerCode: REVIEWER_CODE, googleTestEmail: GOOGLE_EMAIL, testCodes: true, ...opts }),
  );
}

// The realtime part of the client is never used here; Node 20 has no WebSocket to give it.
class NoWebSocket {
  constructor() {
    throw new Error('realtime is not used in these tests');
  }
}

/** A client as the app configures it (PKCE flow), with its session kept in memory. */
export function client(b: Backend, key = b.publishableKey): SupabaseClient {
  const store = new Map<string, string>();
  return createClient(b.url, key, {
    auth: {
      flowType: 'pkce',
      persistSession: true,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      storage: {
        getItem: (k) => store.get(k) ?? null,
        setItem: (k, v) => void store.set(k, v),
        removeItem: (k) => void store.delete(k),
      },
    },
    realtime: { transport: NoWebSocket as never },
  });
}

let counter = 0;
/** A unique address for one test. */
export function email(tag: string): string {
  counter += 1;
  return `${tag}.${process.pid}.${counter}@example.com`;
}

/** Signs up a fresh account and answers its signed-in client and user id. */
export async function signedUp(b: Backend, tag: string): Promise<{ c: SupabaseClient; id: string; email: string }> {
  const c = client(b);
  const address = email(tag);
  const { data, error } = await c.auth.signUp({ email: address, password: PASSWORD, options: { data: { has_password: true } } });
  if (error || !data.user || !data.session) throw new Error(`sign-up failed: ${error?.message}`);
  return { c, id: data.user.id, email: address };
}

/** Raw request to the backend with the publishable key. */
export function call(b: Backend, path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  if (!headers.has('apikey')) headers.set('apikey', b.publishableKey);
  return fetch(b.url + path, { ...init, headers });
}
