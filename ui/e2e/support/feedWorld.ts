// A signed-in reader's stored state for the feed page tests: the source lists in web
// storage, the matching user_sources rows of the fake backend, cached posts in the
// native store, and helpers to drive the refresh engine and read the timeline.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { crc32, deflateSync } from 'node:zlib';
import type { BrowserContext } from 'playwright-core';
import type { RecordedCall } from './fakeBridge';
import { storedSession, TEST_USER, waitForCalls, type AppPage, type CloudSourceSeed, type OpenOptions } from './harness';

export const SEC = 1_000;
export const MIN = 60_000;
export const HOUR = 3_600_000;
export const DAY = 86_400_000;
export const SCRAPED = 'rh-scraped-posts';

export type Wire =
  | 'Facebook'
  | 'Instagram'
  | 'YouTube'
  | 'Bluesky'
  | 'GoogleNews'
  | 'TikTok'
  | 'Pinterest'
  | 'Threads'
  | 'Spotify';

/** A cached post; `publishedAt` in ms. */
export interface PostSpec {
  id: string;
  body: string;
  permalink: string;
  publishedAt: number;
  sourceName?: string;
  imageUrl?: string;
  videoThumbUrl?: string;
  audioUrl?: string;
  authorAvatar?: string;
  tsUnknown?: true;
}

export interface SourceSpec {
  network: Wire;
  id: string;
  name: string;
  /** Switched off (the cloud row is not visible). */
  hidden?: boolean;
  /** Cached posts; a source without any is due for a scrape at start. */
  posts?: PostSpec[];
  /** An entry of an old version: no scrape query, never refreshed. */
  legacy?: true;
  /** How long ago the cached posts were fetched (default a minute: not due). */
  savedAgo?: number;
}

export interface WorldOptions {
  /**
   * The backend's rows match the stored lists (default), or the table holds these
   * rows instead, or it is not served at all (false: the sign-in sync fails and the
   * stored lists stay).
   */
  cloud?: 'match' | CloudSourceSeed[] | false;
  /** A switched-off Google News source is added unless the lists have one (default true). */
  hiddenNews?: boolean;
}

const key = (network: Wire) => network.toLowerCase();
const OLD_CHANGE = '2026-01-01T00:00:00.000Z';

/** Everything `openApp` needs for the world; spread it and add what the test needs. */
export function feedWorld(
  now: number,
  specs: readonly SourceSpec[],
  o: WorldOptions = {},
): Required<Pick<OpenOptions, 'localStorage'>> & { bridge: { kv: Record<string, string> }; userSources?: CloudSourceSeed[] } {
  const all = [...specs];
  if ((o.hiddenNews ?? true) && !all.some((s) => s.network === 'GoogleNews')) {
    all.push({ network: 'GoogleNews', id: 'gn-us', name: 'US', hidden: true });
  }
  const lists: Record<string, object[]> = {};
  const kv: Record<string, string> = {
    'rh-storage-migrated-v1': '1',
    'rh-supabase-auth-v1': storedSession(),
  };
  const rows: CloudSourceSeed[] = [];
  for (const s of all) {
    const list = (lists[key(s.network)] ??= []);
    list.push({
      id: s.id,
      nazov: s.name,
      url: '',
      ...(s.legacy ? {} : { scrapeQuery: s.name }),
      updatedAt: OLD_CHANGE,
      deletedAt: null,
    });
    rows.push({
      id: s.id,
      platform: key(s.network),
      identifier: s.name,
      visible: !s.hidden,
      position: list.length - 1,
      updated_at: OLD_CHANGE,
    });
    if (s.posts && s.posts.length > 0) {
      kv[`rh-posts-${s.id}`] = JSON.stringify({
        savedAt: now - (s.savedAgo ?? MIN),
        posts: s.posts.map((p) => ({
          videoUrl: null,
          ...p,
          network: s.network,
          sourceId: s.id,
          sourceName: p.sourceName ?? s.name,
          publishedAt: new Date(p.publishedAt).toISOString(),
        })),
      });
    }
  }
  const hidden = all.filter((s) => s.hidden).map((s) => `${s.network}:${s.id}`);
  const localStorage: Record<string, string> = {
    'rh-sources-v2': JSON.stringify(lists),
    'rh-hidden-sources-v1': JSON.stringify(hidden),
    'rh-last-active-v1': String(now - MIN),
    'rh-blocks-reset-v1': '1',
    // The set-password prompt was put off just now, so it covers nothing.
    'rh-pw-prompt-later-v1': String(now),
    // The sign-in presets were handled on this device before.
    [`rh-presets-v1-${TEST_USER.id}`]: OLD_CHANGE,
    [`rh-preset-alias-v1-${TEST_USER.id}`]: '1',
  };
  const cloud = o.cloud ?? 'match';
  return {
    localStorage,
    bridge: { kv },
    ...(cloud === false ? {} : { userSources: cloud === 'match' ? rows : cloud }),
  };
}

/** `n` posts of one source, `stepMs` apart, the newest `startAgo` before `now`. */
export function postsOf(sourceId: string, n: number, now: number, startAgo: number, stepMs: number): PostSpec[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `${sourceId}-p${i}`,
    body: `Post ${i} of ${sourceId}`,
    permalink: `https://bsky.app/profile/${sourceId}/post/${i}`,
    publishedAt: now - startAgo - i * stepMs,
  }));
}

/** The payload of a result event. */
export function result(network: Wire, sourceId: string, posts: object[], status = 'ok') {
  return { network, sourceId, posts, status, quick: false };
}

/** A scraped post as a result carries it; its id in the feed is "scrape-<sourceId>-<permalink>". */
export function scraped(permalink: string, body: string, publishedAt: number) {
  return { permalink, body, publishedAt: new Date(publishedAt).toISOString() };
}

export const feedId = (sourceId: string, permalink: string) => `scrape-${sourceId}-${permalink}`;

export const scrapeCalls = (calls: readonly RecordedCall[]) => calls.filter((c) => c.cmd === 'rh_scrape_profile');
export const openCalls = (calls: readonly RecordedCall[]) => calls.filter((c) => c.cmd === 'plugin:opener|open_url');

/** Waits until the engine has sent the scrape command of a source (results of others are ignored). */
export async function waitForScrape(app: AppPage, sourceId: string): Promise<void> {
  await waitForCalls(app, (cs) =>
    scrapeCalls(cs).some((c) => (c.args as { sourceId?: string } | null)?.sourceId === sourceId),
  );
}

/** Polls a condition of the test side until it holds. */
export async function until(app: AppPage, ok: () => Promise<boolean> | boolean): Promise<void> {
  while (!(await ok())) await app.page.waitForTimeout(25);
}

/** Post ids of the rendered cards, in order. */
export function renderedIds(app: AppPage): Promise<string[]> {
  return app.page.$$eval('[id^="rh-post-"]', (els) => els.map((e) => e.id.slice('rh-post-'.length)));
}

export function scrollY(app: AppPage): Promise<number> {
  return app.page.evaluate(() => window.scrollY);
}

/** Scrolls the window (instantly) and waits until the scroll event has been dispatched. */
export async function scrollTo(app: AppPage, y: number): Promise<void> {
  await app.page.evaluate(
    (top) =>
      new Promise<void>((resolve) => {
        if (Math.round(window.scrollY) === top) return resolve();
        window.addEventListener('scroll', () => resolve(), { once: true });
        window.scrollTo({ top, behavior: 'instant' });
      }),
    y,
  );
}

/**
 * Turns the mouse wheel and waits until the page has received the event: input reaches
 * the page with its next frame, which may be after the test has moved the clock on.
 */
export async function wheel(app: AppPage, deltaY: number): Promise<void> {
  await app.page.evaluate(() => {
    const w = window as unknown as { __wheelSeen?: Promise<void> };
    w.__wheelSeen = new Promise((resolve) =>
      window.addEventListener('wheel', () => resolve(), { once: true, passive: true }),
    );
  });
  await app.page.mouse.wheel(0, deltaY);
  await app.page.evaluate(() => (window as unknown as { __wheelSeen?: Promise<void> }).__wheelSeen);
}

/** Installs Playwright's fake clock at `time` before anything of the page runs. */
export function fakeClockAt(time: number): (context: BrowserContext) => Promise<void> {
  return (context) => context.clock.install({ time });
}

/** Stops the page's clock a moment ahead of its current time; timers then run only when the test moves it. */
export async function pauseClock(app: AppPage): Promise<number> {
  const at = (await app.page.evaluate(() => Date.now())) + 500;
  await app.page.clock.pauseAt(at);
  return at;
}

/**
 * Moves a paused clock on by `ms`, firing the page's timers, and lets the page finish
 * the work they started (rendering runs in tasks of its own, not in the timers).
 */
export async function advance(app: AppPage, ms: number): Promise<void> {
  await app.page.clock.runFor(ms);
  for (let i = 0; i < 2; i++) {
    await app.page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve();
          channel.port2.postMessage(null);
        }),
    );
  }
}

/** Moves a paused clock on in small steps until a condition holds (timers the page needs run). */
export async function pump(app: AppPage, ok: () => Promise<boolean> | boolean, stepMs = 100): Promise<void> {
  while (!(await ok())) await advance(app, stepMs);
}

// ---------------------------------------------------------------------------
// Pictures from the test's own loopback server

/** A PNG of w × h red pixels; `size` pads it with a text chunk to exactly that many bytes. */
export function png(w: number, h: number, size?: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(w * 3, Buffer.from([220, 40, 40]))]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: h }, () => row)));
  const sig = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  const parts = [sig, chunk('IHDR', ihdr), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))];
  if (size !== undefined) {
    const bare = parts.reduce((n, b) => n + b.length, 0);
    const pad = size - bare - 12;
    if (pad < 5) throw new Error(`a ${w}x${h} picture needs more than ${size} bytes`);
    parts.splice(3, 0, chunk('tEXt', Buffer.concat([Buffer.from('pad\0'), Buffer.alloc(pad - 4, 0x61)])));
  }
  return Buffer.concat(parts);
}

/** A PNG data URL with exactly `chars` characters after its comma (a multiple of 4). */
export function pngDataUrl(chars: number): string {
  return `data:image/png;base64,${png(16, 16, (chars / 4) * 3).toString('base64')}`;
}

export interface PictureServer {
  origin: string;
  /** The address of a w × h picture. */
  url(w: number, h: number): string;
  close(): Promise<void>;
}

/** Serves "/<w>x<h>.png" on the loopback address. */
export async function servePictures(): Promise<PictureServer> {
  const server: Server = createServer((req, res) => {
    const m = /^\/(\d+)x(\d+)\.png$/.exec(req.url ?? '');
    if (!m) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'no-store' });
    res.end(png(Number(m[1]), Number(m[2])));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    url: (w, h) => `${origin}/${w}x${h}.png`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

/** Lets the page reach the picture server (the harness refuses every other host). */
export function allowOrigin(origin: string): (context: BrowserContext) => Promise<void> {
  return async (context) => {
    await context.route(`${origin}/**`, (route) => route.continue());
  };
}
