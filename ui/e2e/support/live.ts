// Opens the interface built against the local backend, with the fake native
// bridge, and talks to that backend from the test's side.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, inject } from 'vitest';
import { fakeKv, installFakeBridge, type FakeBridgeOptions, type RecordedCall } from './fakeBridge';
import { launchChromium } from './harness';
import { BLANK_PATH } from './server';

export interface LiveApp {
  page: Page;
  context: BrowserContext;
  console: string[];
  /** Every address the page requested. */
  requests: string[];
  calls(): Promise<RecordedCall[]>;
  kv(): Promise<Record<string, string>>;
  webStorage(): Promise<Record<string, string>>;
  emit(event: string, payload: unknown): Promise<void>;
  close(): Promise<void>;
}

export interface LiveOptions {
  bridge?: FakeBridgeOptions;
  localStorage?: Record<string, string>;
  colorScheme?: 'dark' | 'light';
  /** Install a controllable clock before the page loads. */
  clock?: boolean;
  /**
   * Let the how-to tours start by themselves. Off by default: a new account arms them,
   * and their bubble would cover what a test clicks.
   */
  tours?: boolean;
}

/** The older key that marks every how-to tour as seen. */
const TOURS_SEEN = { 'rh-howto-tour-seen-v1': '1' };

export async function openLive(browser: Browser, o: LiveOptions = {}): Promise<LiveApp> {
  const baseUrl = inject('baseUrl');
  const backendUrl = inject('backendUrl');
  const context = await browser.newContext({
    viewport: { width: 900, height: 760 },
    colorScheme: o.colorScheme ?? 'dark',
    locale: 'en-US',
  });
  const requests: string[] = [];
  // Only the static server and the local backend, both on loopback.
  await context.route('**/*', (route, request) => {
    const url = new URL(request.url());
    requests.push(request.url());
    if (url.origin === baseUrl || url.origin === backendUrl) return route.continue();
    return route.abort('blockedbyclient');
  });
  await context.addInitScript(installFakeBridge, o.bridge ?? {});
  const page = await context.newPage();
  const consoleLines: string[] = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  if (o.clock) await page.clock.install();
  const storage = { ...(o.tours ? {} : TOURS_SEEN), ...o.localStorage };
  if (Object.keys(storage).length > 0) {
    await page.goto(baseUrl + BLANK_PATH);
    await page.evaluate((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  await page.goto(`${baseUrl}/index.html`);
  return {
    page,
    context,
    console: consoleLines,
    requests,
    calls: () => page.evaluate(() => window.__rhCalls ?? []),
    kv: () => page.evaluate(fakeKv),
    webStorage: () =>
      page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k) ?? '']))),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__rhEmit(e as string, p), [event, payload] as const),
    close: () => context.close(),
  };
}

/**
 * Registers the file's hooks: one chromium for all its tests, and every app opened
 * through the returned function is closed after the test that opened it.
 */
export function liveAppPerTest(): (o?: LiveOptions) => Promise<LiveApp> {
  let browser: Browser;
  const apps: LiveApp[] = [];
  beforeAll(async () => {
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    for (const a of apps.splice(0)) await a.close();
  });
  return async (o = {}) => {
    const app = await openLive(browser, o);
    apps.push(app);
    return app;
  };
}

let counter = 0;
/** A fresh address for one test. */
export function newEmail(tag: string): string {
  counter += 1;
  return `${tag}.${Date.now().toString(36)}${counter}@example.test`;
}

class NoWebSocket {
  constructor() {
    throw new Error('realtime is not used by the tests');
  }
}

/** A backend client on the test's side, its session in memory. */
export function nodeClient(): SupabaseClient {
  const store = new Map<string, string>();
  return createClient(inject('backendUrl'), inject('backendKey'), {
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

/** A new account with the password `pw-<tag>-123456`, signed in on a client of the test's side. */
export async function passwordAccount(
  tag: string,
): Promise<{ email: string; password: string; id: string; client: SupabaseClient }> {
  const email = newEmail(tag);
  const password = `pw-${tag}-123456`;
  const client = nodeClient();
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { has_password: true } } });
  expect(error).toBeNull();
  return { email, password, id: data.user!.id, client };
}

/** The latest e-mail code the backend sent to `email`. */
export async function latestCode(email: string): Promise<string | null> {
  const res = await fetch(`${inject('backendUrl')}/__test/codes?email=${encodeURIComponent(email)}`);
  const body = (await res.json()) as { code: string | null };
  return body.code;
}

/**
 * Plays the system browser for a Google sign-in: opens the provider's
 * address, agrees on the consent page and returns the app address it
 * redirects to.
 */
export async function followOAuth(authorizeUrl: string, decision: 'allow' | 'deny' = 'allow'): Promise<string> {
  const backendUrl = inject('backendUrl');
  if (new URL(authorizeUrl).origin !== backendUrl) throw new Error(`not the local backend: ${authorizeUrl}`);
  const page = await fetch(authorizeUrl, { redirect: 'manual' });
  const html = await page.text();
  const flow = /name="flow_state" value="([^"]+)"/.exec(html)?.[1];
  if (!page.ok || !flow) throw new Error(`no consent page (${page.status})`);
  const res = await fetch(`${backendUrl}/auth/v1/callback`, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ flow_state: flow, decision }).toString(),
  });
  const location = res.headers.get('location');
  if (res.status !== 303 || !location) throw new Error(`no redirect (${res.status})`);
  return location;
}

/** Waits until `ok` holds for the page's console lines. */
export async function waitForLine(app: LiveApp, text: string): Promise<void> {
  while (!app.console.some((l) => l.includes(text))) await app.page.waitForTimeout(25);
}
