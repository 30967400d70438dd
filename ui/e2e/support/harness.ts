// Starts Debian's chromium through playwright-core (never a downloaded
// browser) and opens the built interface with the fake native bridge.
import { existsSync } from 'node:fs';
import { chromium, type Browser, type BrowserContext, type Page, type Request, type Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, inject } from 'vitest';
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
  /** The query string, with its "?" ("" when none). */
  query: string;
  body: unknown;
}

/** One row of the user_sources table as the backend stores it. */
export interface CloudSourceRow {
  id: string;
  platform: string;
  identifier: string;
  visible: boolean;
  position: number;
  alias: string | null;
  updated_at: string;
  deleted_at: string | null;
}

/** A row to start with: id, platform and identifier, the rest as the table's defaults. */
export type CloudSourceSeed = Pick<CloudSourceRow, 'id' | 'platform' | 'identifier'> & Partial<CloudSourceRow>;

/** The signed-in user's user_sources rows held by the fake backend. */
export interface FakeSourcesTable {
  rows: CloudSourceRow[];
  /** While set, every write to the table answers 500 (reads still answer). */
  failWrites: boolean;
}

/** The id the fake backend gives a new row: the same for the same profile, so tests can name it. */
export function cloudSourceId(platform: string, identifier: string): string {
  return `cloud-${platform}-${identifier}`;
}

export interface AppPage {
  page: Page;
  context: BrowserContext;
  baseUrl: string;
  /** Console lines of the page, in order. */
  console: string[];
  /** Requests the fake backend answered. */
  backend: BackendRequest[];
  /** The user_sources table of the fake backend; null when it is not served. */
  sourcesTable: FakeSourcesTable | null;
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
  /** The served interface; by default the address the test setup provides. */
  baseUrl?: string;
  /** Runs before the page opens: more init scripts, or routes that take precedence. */
  prepare?: (context: BrowserContext) => Promise<void>;
  /**
   * Serves the user_sources table holding these rows for the signed-in user. Without
   * it the table is not served (404), so the sign-in sync fails and the stored lists
   * stay as they are. With it the sync runs as against the real backend: the first
   * sync of a user on the device (no "rh-cloud-synced-once-<id>" mark) replaces the
   * stored lists with these rows.
   */
  userSources?: readonly CloudSourceSeed[];
  /** Writes to user_sources answer 500 from the start (see `FakeSourcesTable.failWrites`). */
  failSourceWrites?: boolean;
}

const SOURCES_PATH = '/rest/v1/user_sources';
const SOURCES_CONFLICT = 'user_id,platform,identifier';
/** Columns a client may write; the rest belong to the backend. */
const WRITABLE = ['platform', 'identifier', 'visible', 'position', 'alias', 'deleted_at'] as const;

function seedRow(seed: CloudSourceSeed): CloudSourceRow {
  return {
    visible: true,
    position: 0,
    alias: null,
    updated_at: '2026-01-01T00:00:00.000Z',
    deleted_at: null,
    ...seed,
  };
}

/** The rows an eq-filtered request names ("col=eq.value"); the user filter must be the signed-in user. */
function filteredRows(table: FakeSourcesTable, url: URL, userId: string): CloudSourceRow[] {
  let rows = table.rows;
  for (const [key, value] of url.searchParams) {
    if (['select', 'order', 'on_conflict', 'columns'].includes(key)) continue;
    if (!value.startsWith('eq.')) continue;
    const wanted = value.slice(3);
    if (key === 'user_id') {
      if (wanted !== userId) return [];
      continue;
    }
    rows = rows.filter((r) => String(r[key as keyof CloudSourceRow]) === wanted);
  }
  return rows;
}

function selected(row: CloudSourceRow, select: string | null): Record<string, unknown> {
  if (select === null || select === '*') return { ...row };
  const out: Record<string, unknown> = {};
  for (const col of select.split(',')) out[col] = row[col as keyof CloudSourceRow];
  return out;
}

function writeFields(row: CloudSourceRow, body: Record<string, unknown>): void {
  const target = row as unknown as Record<string, unknown>;
  for (const col of WRITABLE) if (col in body) target[col] = body[col];
  row.updated_at = new Date().toISOString();
}

/** Answers the table as the real backend does for one user (row-level security included). */
async function answerUserSources(
  route: Route,
  request: Request,
  url: URL,
  body: unknown,
  table: FakeSourcesTable,
  userId: string,
  cors: Record<string, string>,
): Promise<void> {
  const json = (status: number, data: unknown) =>
    route.fulfill({ status, headers: { ...cors, 'content-type': 'application/json' }, body: JSON.stringify(data) });
  const method = request.method();
  const select = url.searchParams.get('select');
  if (method === 'GET') {
    const rows = [...filteredRows(table, url, userId)];
    if (url.searchParams.get('order')?.startsWith('position')) rows.sort((a, b) => a.position - b.position);
    return json(200, rows.map((r) => selected(r, select)));
  }
  if (method !== 'POST' && method !== 'PATCH') return json(405, { message: `${method} not served` });
  if (table.failWrites) return json(500, { code: 'XX000', message: 'user_sources write failed (test)' });
  if (method === 'PATCH') {
    const changes = (body ?? {}) as Record<string, unknown>;
    for (const row of filteredRows(table, url, userId)) writeFields(row, changes);
    return route.fulfill({ status: 204, headers: cors });
  }
  // An upsert on the profile's identity: a known profile keeps its row and id.
  if (url.searchParams.get('on_conflict') !== SOURCES_CONFLICT) {
    return json(409, { code: '23505', message: 'duplicate key value violates unique constraint' });
  }
  const items = (Array.isArray(body) ? body : [body]) as Record<string, unknown>[];
  const written: CloudSourceRow[] = [];
  for (const item of items) {
    // The column defaults to the caller; naming another user breaks row-level security.
    if (item.user_id !== undefined && item.user_id !== userId) {
      return json(403, { code: '42501', message: 'new row violates row-level security policy' });
    }
    const platform = String(item.platform);
    const identifier = String(item.identifier);
    let row = table.rows.find((r) => r.platform === platform && r.identifier === identifier);
    if (!row) {
      row = seedRow({ id: cloudSourceId(platform, identifier), platform, identifier });
      table.rows.push(row);
    }
    writeFields(row, item);
    written.push(row);
  }
  const out = written.map((r) => selected(r, select));
  const single = (request.headers()['accept'] ?? '').includes('application/vnd.pgrst.object+json');
  return json(201, single ? out[0] : out);
}

/** Answers the backend's auth calls the interface makes, recording them. */
async function fakeBackend(
  route: Route,
  request: Request,
  log: BackendRequest[],
  user: typeof TEST_USER,
  table: FakeSourcesTable | null,
): Promise<void> {
  const url = new URL(request.url());
  let body: unknown = null;
  try {
    body = request.postDataJSON();
  } catch {
    body = request.postData();
  }
  log.push({ method: request.method(), path: url.pathname, query: url.search, body });
  const cors = {
    'access-control-allow-origin': '*',
    'access-control-allow-headers': '*',
    'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  };
  if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
  if (url.pathname === '/auth/v1/logout') return route.fulfill({ status: 204, headers: cors });
  if (url.pathname === SOURCES_PATH && table) return answerUserSources(route, request, url, body, table, user.id, cors);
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

/**
 * Registers the file's hooks: one chromium for all its tests, and the app a test
 * opened last through the returned function is closed after that test.
 */
export function appPerTest(): (o?: OpenOptions) => Promise<AppPage> {
  let browser: Browser;
  let app: AppPage | undefined;
  beforeAll(async () => {
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });
  return async (o = {}) => {
    app = await openApp(browser, o);
    return app;
  };
}

export async function openApp(browser: Browser, o: OpenOptions = {}): Promise<AppPage> {
  const baseUrl = o.baseUrl ?? inject('baseUrl');
  const context = await browser.newContext({
    viewport: o.viewport ?? { width: 800, height: 600 },
    colorScheme: o.colorScheme ?? 'dark',
    locale: o.locale ?? 'en-US',
    ...(o.userAgent ? { userAgent: o.userAgent } : {}),
  });
  const consoleLines: string[] = [];
  const backend: BackendRequest[] = [];
  const hosts = new Set<string>();
  const sourcesTable: FakeSourcesTable | null = o.userSources
    ? { rows: o.userSources.map(seedRow), failWrites: o.failSourceWrites ?? false }
    : null;

  // Only loopback traffic: the fake backend answers its own address, the
  // static server the rest, and anything else is refused.
  await context.route('**/*', (route, request) => {
    const url = new URL(request.url());
    hosts.add(url.host);
    if (url.origin === BACKEND) return fakeBackend(route, request, backend, o.backendUser ?? TEST_USER, sourcesTable);
    if (url.origin === baseUrl) return route.continue();
    return route.abort('blockedbyclient');
  });

  if (o.bridge !== false) await context.addInitScript(installFakeBridge, o.bridge ?? {});
  await o.prepare?.(context);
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
    sourcesTable,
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
