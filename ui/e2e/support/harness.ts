// Starts Debian's chromium through playwright-core (never a downloaded
// browser) and opens the built interface with the fake native bridge.
import { existsSync } from 'node:fs';
import { chromium, type Browser, type BrowserContext, type Page, type Request, type Route } from 'playwright-core';
import { inject } from 'vitest';
import { fakeKv, installFakeBridge, type FakeBridgeOptions, type RecordedCall } from './fakeBridge';
import { BLANK_PATH } from './server';

export const CHROMIUM = '/usr/bin/chromium';
export const BACKEND = 'http://127.0.0.1:54321';

export async function launchChromium(): Promise<Browser> {
  if (!existsSync(CHROMIUM)) {
    throw new Error(`${CHROMIUM} is missing: install Debian's chromium (scripts/deps.sh does).`);
  }
  // launch() starts the browser on a fresh temporary user-data directory.
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export interface BackendRequest {
  method: string;
  path: string;
  body: unknown;
}

export interface AppPage {
  page: Page;
  context: BrowserContext;
  baseUrl: string;
  /** Console lines of the page, in order. */
  console: string[];
  /** Requests the fake backend answered. */
  backend: BackendRequest[];
  /** Every request host the page tried to reach. */
  hosts: Set<string>;
  calls(): Promise<RecordedCall[]>;
  kv(): Promise<Record<string, string>>;
  emit(event: string, payload: unknown): Promise<void>;
  close(): Promise<void>;
}

export interface OpenOptions {
  bridge?: FakeBridgeOptions | false;
  /** Web local storage entries set before the interface loads. */
  localStorage?: Record<string, string>;
  userAgent?: string;
  colorScheme?: 'dark' | 'light';
  locale?: string;
  viewport?: { width: number; height: number };
  /** The user the fake backend answers with (default TEST_USER). */
  backendUser?: typeof TEST_USER;
}

/** Answers the backend's auth calls the interface makes, recording them. */
async function fakeBackend(
  route: Route,
  request: Request,
  log: BackendRequest[],
  user: typeof TEST_USER,
): Promise<void> {
  const url = new URL(request.url());
  let body: unknown = null;
  try {
    body = request.postDataJSON();
  } catch {
    body = request.postData();
  }
  log.push({ method: request.method(), path: url.pathname, body });
  const cors = {
    'access-control-allow-origin': '*',
    'access-control-allow-headers': '*',
    'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  };
  if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
  if (url.pathname === '/auth/v1/logout') return route.fulfill({ status: 204, headers: cors });
  if (url.pathname === '/auth/v1/user' && request.method() === 'PUT') {
    const data = (body as { data?: Record<string, unknown> } | null)?.data ?? {};
    return route.fulfill({
      status: 200,
      headers: { ...cors, 'content-type': 'application/json' },
      body: JSON.stringify({ ...user, user_metadata: { ...user.user_metadata, ...data } }),
    });
  }
  return route.fulfill({ status: 404, headers: { ...cors, 'content-type': 'application/json' }, body: '{}' });
}

export const TEST_USER = {
  id: '5b1c7a58-2c9d-4a2e-9a55-4f0a7c1b2d3e',
  aud: 'authenticated',
  role: 'authenticated',
  email: 'reader@example.test',
  app_metadata: { provider: 'email', providers: ['email'] },
  user_metadata: {} as Record<string, unknown>,
  created_at: '2026-01-01T00:00:00.000Z',
};

/** A session as the backend client stores it, valid for a long time. */
export function storedSession(): string {
  const expiresAt = Math.floor(Date.now() / 1000) + 365 * 24 * 3600;
  return JSON.stringify({
    access_token: 'test-access-token',
    refresh_token: 'test-refresh-token',
    token_type: 'bearer',
    expires_in: 365 * 24 * 3600,
    expires_at: expiresAt,
    user: TEST_USER,
  });
}

export async function openApp(browser: Browser, o: OpenOptions = {}): Promise<AppPage> {
  const baseUrl = inject('baseUrl');
  const context = await browser.newContext({
    viewport: o.viewport ?? { width: 800, height: 600 },
    colorScheme: o.colorScheme ?? 'dark',
    locale: o.locale ?? 'en-US',
    ...(o.userAgent ? { userAgent: o.userAgent } : {}),
  });
  const consoleLines: string[] = [];
  const backend: BackendRequest[] = [];
  const hosts = new Set<string>();

  // Only loopback traffic: the fake backend answers its own address, the
  // static server the rest, and anything else is refused.
  await context.route('**/*', (route, request) => {
    const url = new URL(request.url());
    hosts.add(url.host);
    if (url.origin === BACKEND) return fakeBackend(route, request, backend, o.backendUser ?? TEST_USER);
    if (url.origin === baseUrl) return route.continue();
    return route.abort('blockedbyclient');
  });

  if (o.bridge !== false) await context.addInitScript(installFakeBridge, o.bridge ?? {});
  const page = await context.newPage();
  page.on('console', (m) => consoleLines.push(m.text()));

  if (o.localStorage) {
    await page.goto(baseUrl + BLANK_PATH);
    await page.evaluate((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, o.localStorage);
  }
  await page.goto(`${baseUrl}/index.html`);

  return {
    page,
    context,
    baseUrl,
    console: consoleLines,
    backend,
    hosts,
    calls: () => page.evaluate(() => window.__rhCalls ?? []),
    kv: () => page.evaluate(fakeKv),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__rhEmit(e as string, p), [event, payload] as const),
    close: () => context.close(),
  };
}

/** Waits until the page shows one of its top-level states. */
export async function waitForPage(app: AppPage, name: 'start' | 'feed' | 'loading'): Promise<void> {
  await app.page.locator(`[data-page="${name}"]`).waitFor({ state: 'visible' });
}

/** Closes the sign-in dialog that opens by itself over the start page. */
export async function dismissSignIn(app: AppPage): Promise<void> {
  const dialog = app.page.getByRole('dialog');
  await dialog.waitFor();
  await app.page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

/** Waits until the recorded bridge calls satisfy a condition, then returns them. */
export async function waitForCalls(
  app: AppPage,
  ok: (calls: RecordedCall[]) => boolean,
): Promise<RecordedCall[]> {
  for (;;) {
    const calls = await app.calls();
    if (ok(calls)) return calls;
    await app.page.waitForTimeout(25);
  }
}

/** Waits until a console line containing `text` was logged. */
export async function waitForConsole(app: AppPage, text: string): Promise<void> {
  while (!app.console.some((l) => l.includes(text))) await app.page.waitForTimeout(25);
}
