// Benchmarks of the feed page as it ships: a production build in Debian's chromium
// with the fake native bridge and a fake backend, both on loopback only.
//   1. Start-up with 1,000 cached posts (200 sources × 5) to the first 20 cards painted.
//   2. Cards re-rendered when one result of one source arrives (counted through a
//      stand-in devtools hook on the production build).
//   3. Frame times while scrolling the window through 500 posts.
// Figures are printed, nothing is asserted. Takes about two and a half minutes on a quiet
// machine (more under load, which is printed with the figures).
// The browser has no GPU here: compositing (the cards' backdrop blur above all) costs
// far more per frame than in the app on a desktop, so read frame times relatively.
//
// Run from ui/:  node bench/run.mjs bench/feed.bench.ts

import { mkdir, rm, writeFile } from 'node:fs/promises';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { buildInterface } from '../e2e/support/buildUi';
import { BACKEND, launchChromium, openApp, type AppPage } from '../e2e/support/harness';
import { serveDirectory } from '../e2e/support/server';
import { EVENT_SCRAPED_POSTS } from '../src/engine/constants';
import { makeFixture, MEDIA_COUNT, MEDIA_DIR, nextTargetResult, type FeedFixture } from './feedFixture';
import {
  installPaintProbe,
  installRenderCounter,
  scrollThrough,
  type CardRef,
  type CommitRecord,
  type ScrollReport,
} from './feedProbes';

const FIRST_CARDS = 20;
const START_RUNS = 10;
const RESULT_RUNS = 3;
const SCROLL_POSTS = 500;
/** A brisk, steady skim: about 67 px a frame at 60 frames a second, whatever the frame rate. */
const SCROLL_SPEED = 4_000;
const VIEWPORT = { width: 1000, height: 800 };
/** A commit-free stretch this long counts as settled. */
const QUIET_MS = 700;

// ---------------------------------------------------------------------------
// Figures

function sorted(samples: readonly number[]): number[] {
  return [...samples].sort((a, b) => a - b);
}

function median(samples: readonly number[]): number {
  const s = sorted(samples);
  if (s.length === 0) return NaN;
  return s.length % 2 ? s[(s.length - 1) / 2]! : (s[s.length / 2 - 1]! + s[s.length / 2]!) / 2;
}

/** Nearest-rank percentile. */
function percentile(samples: readonly number[], p: number): number {
  const s = sorted(samples);
  if (s.length === 0) return NaN;
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((s.length * p) / 100) - 1))]!;
}

function table(head: readonly string[], rows: readonly (readonly string[])[]): string {
  const widths = head.map((h, c) => Math.max(h.length, ...rows.map((r) => (r[c] ?? '').length)));
  const line = (cells: readonly string[]) =>
    cells.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]!) : cell.padStart(widths[c]!))).join('  ');
  return [line(head), ...rows.map(line)].join('\n');
}

const ms = (x: number): string => (Number.isFinite(x) ? x.toFixed(1) : '-');

// ---------------------------------------------------------------------------
// The page

type Probe = 'paint' | 'renders' | 'none';

async function answerUserSources(context: BrowserContext, fixture: FeedFixture): Promise<void> {
  // Registered after the harness's catch-all, so it answers first; the rest of the
  // backend stays the harness's.
  const cors = {
    'access-control-allow-origin': '*',
    'access-control-allow-headers': '*',
    'access-control-allow-methods': 'GET, POST, PATCH, OPTIONS',
  };
  await context.route(
    (url) => url.origin === BACKEND && url.pathname === '/rest/v1/user_sources',
    (route, request) => {
      if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
      if (request.method() !== 'GET') return route.fallback();
      return route.fulfill({
        status: 200,
        headers: { ...cors, 'content-type': 'application/json' },
        body: JSON.stringify(fixture.rows),
      });
    },
  );
}

async function openFeed(browser: Browser, baseUrl: string, fixture: FeedFixture, probe: Probe): Promise<AppPage> {
  return openApp(browser, {
    baseUrl,
    viewport: VIEWPORT,
    bridge: { kv: fixture.kv },
    localStorage: fixture.web,
    prepare: async (context) => {
      if (probe === 'paint') await context.addInitScript(installPaintProbe, FIRST_CARDS);
      if (probe === 'renders') await context.addInitScript(installRenderCounter, 'PostCard');
      await answerUserSources(context, fixture);
    },
  });
}

async function until<T>(what: string, timeoutMs: number, check: () => Promise<T | null | undefined | false>): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const cardCount = (app: AppPage): Promise<number> => app.page.locator('[data-testid="post-card"]').count();

/** Pictures for the posts, drawn by the browser and served with the build. */
async function writeMedia(browser: Browser, dir: string): Promise<void> {
  const context = await browser.newContext();
  const page = await context.newPage();
  const images = await page.evaluate((count) => {
    const out: string[] = [];
    for (let i = 0; i < count; i++) {
      const canvas = document.createElement('canvas');
      canvas.width = 960;
      canvas.height = 640;
      const g = canvas.getContext('2d');
      if (!g) throw new Error('no 2d canvas');
      const grad = g.createLinearGradient(0, 0, 960, 640);
      grad.addColorStop(0, `hsl(${(i * 47) % 360} 70% 45%)`);
      grad.addColorStop(1, `hsl(${(i * 47 + 120) % 360} 60% 25%)`);
      g.fillStyle = grad;
      g.fillRect(0, 0, 960, 640);
      for (let k = 0; k < 40; k++) {
        g.fillStyle = `hsla(${(i * 31 + k * 13) % 360} 80% 60% / 0.35)`;
        g.beginPath();
        g.arc((k * 173 + i * 59) % 960, (k * 97 + i * 31) % 640, 20 + ((k * 7) % 90), 0, Math.PI * 2);
        g.fill();
      }
      out.push(canvas.toDataURL('image/png').slice('data:image/png;base64,'.length));
    }
    return out;
  }, MEDIA_COUNT);
  await context.close();
  await mkdir(dir, { recursive: true });
  await Promise.all(images.map((b64, i) => writeFile(join(dir, `${i}.png`), Buffer.from(b64, 'base64'))));
}

// ---------------------------------------------------------------------------
// 1. Start-up to the first 20 cards painted

interface StartRun {
  cardsInDom: number;
  painted: number;
  fromScript: number;
}

async function startUpRun(browser: Browser, baseUrl: string): Promise<StartRun> {
  const fixture = makeFixture(Date.now(), baseUrl, false);
  const app = await openFeed(browser, baseUrl, fixture, 'paint');
  try {
    const probe = await until('the first cards painted', 30_000, () =>
      app.page.evaluate(() => (window.__rhPaint?.cardsPainted != null ? window.__rhPaint : null)),
    );
    const painted = probe.cardsPainted as number;
    return {
      cardsInDom: probe.cardsInDom as number,
      painted,
      fromScript: probe.scriptStart === null ? NaN : painted - probe.scriptStart,
    };
  } finally {
    await app.close();
  }
}

async function measureStartUp(browser: Browser, baseUrl: string): Promise<void> {
  await startUpRun(browser, baseUrl); // warm-up, not counted
  const runs: StartRun[] = [];
  for (let k = 0; k < START_RUNS; k++) runs.push(await startUpRun(browser, baseUrl));
  const row = (name: string, xs: number[]) => [name, String(xs.length), ms(median(xs)), ms(percentile(xs, 95))];
  console.log(`\n1. Start-up with 1,000 cached posts (200 sources × 5) to the first ${FIRST_CARDS} cards`);
  console.log(
    table(
      ['case', 'runs', 'median ms', 'p95 ms'],
      [
        row(`navigation start → ${FIRST_CARDS} cards in the document`, runs.map((r) => r.cardsInDom)),
        row(`navigation start → ${FIRST_CARDS} cards painted`, runs.map((r) => r.painted)),
        row(`script start → ${FIRST_CARDS} cards painted`, runs.map((r) => r.fromScript)),
      ],
    ),
  );
  const painted = runs.map((r) => r.painted);
  console.log(
    `Summary: the first ${FIRST_CARDS} of 1,000 cached posts are painted ${ms(median(painted))} ms (median; p95 ` +
      `${ms(percentile(painted, 95))} ms) after navigation start, ${ms(median(runs.map((r) => r.fromScript)))} ms after the script starts.`,
  );
}

// ---------------------------------------------------------------------------
// 2. Cards re-rendered by one result of one source

interface ResultRun {
  baselineRenders: number;
  commits: number;
  rendered: CardRef[];
  targetId: string;
  changedId: string;
  addedId: string;
  targetBefore: number;
  targetAfter: number;
}

const commitsSince = (app: AppPage, from: number): Promise<CommitRecord[]> =>
  app.page.evaluate((n) => (window.__rhRenders?.commits ?? []).slice(n), from);
const commitCount = (app: AppPage): Promise<number> => app.page.evaluate(() => window.__rhRenders?.commits.length ?? 0);
const mountedCards = (app: AppPage): Promise<CardRef[]> => app.page.evaluate(() => window.__rhRenders?.mounted() ?? []);

/** Waits until no commit happened for QUIET_MS. */
async function settle(app: AppPage, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  let seen = await commitCount(app);
  let since = Date.now();
  while (Date.now() - since < QUIET_MS) {
    if (Date.now() > end) throw new Error('the page never settled');
    await new Promise((r) => setTimeout(r, 50));
    const n = await commitCount(app);
    if (n !== seen) {
      seen = n;
      since = Date.now();
    }
  }
}

async function resultRun(browser: Browser, baseUrl: string): Promise<ResultRun> {
  const now = Date.now();
  const fixture = makeFixture(now, baseUrl, true);
  const targetId = fixture.target.source.id;
  const app = await openFeed(browser, baseUrl, fixture, 'renders');
  try {
    // The engine asks for the target's posts; the sign-in sync keeps the lists.
    await until('the scrape command of the target', 30_000, async () =>
      (await app.calls()).some((c) => c.cmd === 'rh_scrape_profile' && (c.args as { sourceId?: unknown }).sourceId === targetId),
    );
    await until('the sign-in sync', 30_000, async () => app.console.some((l) => l.includes('user_sources pull-only')));
    await until('the first cards', 30_000, async () => (await cardCount(app)) >= FIRST_CARDS);
    await settle(app);

    const quietFrom = await commitCount(app);
    await new Promise((r) => setTimeout(r, 1_000));
    const baselineRenders = (await commitsSince(app, quietFrom)).reduce((n, c) => n + c.rendered.length, 0);

    const targetBefore = (await mountedCards(app)).filter((c) => c.sourceId === targetId).length;
    const { payload, changedId, addedId } = nextTargetResult(fixture, Date.now());
    const from = await commitCount(app);
    await app.emit(EVENT_SCRAPED_POSTS, payload);
    await until('the new post on screen', 10_000, async () =>
      (await commitsSince(app, from)).some((c) => c.rendered.some((r) => r.id === addedId)),
    );
    await settle(app);
    const commits = await commitsSince(app, from);
    const rendered = commits.flatMap((c) => c.rendered);
    const targetAfter = (await mountedCards(app)).filter((c) => c.sourceId === targetId).length;
    return { baselineRenders, commits: commits.length, rendered, targetId, changedId, addedId, targetBefore, targetAfter };
  } finally {
    await app.close();
  }
}

async function measureResultRenders(browser: Browser, baseUrl: string): Promise<void> {
  const runs: ResultRun[] = [];
  for (let k = 0; k < RESULT_RUNS; k++) runs.push(await resultRun(browser, baseUrl));
  const split = (r: ResultRun) => {
    const own = r.rendered.filter((c) => c.sourceId === r.targetId);
    const edited = own.filter((c) => c.id === r.changedId).length;
    const added = own.filter((c) => c.id === r.addedId).length;
    return { own: own.length, edited, added, unchanged: own.length - edited - added, others: r.rendered.length - own.length };
  };
  console.log(`\n2. Cards rendered when one result of one source arrives (1 post edited, 1 added; ${FIRST_CARDS} cards shown)`);
  console.log(
    table(
      ['run', 'commits', 'cards rendered', 'of the source', 'edited', 'new', 'unchanged', 'of others', "source's cards shown", 'idle renders in 1 s'],
      runs.map((r, k) => {
        const { own, edited, added, unchanged, others } = split(r);
        return [
          String(k + 1),
          String(r.commits),
          String(r.rendered.length),
          String(own),
          String(edited),
          String(added),
          String(unchanged),
          String(others),
          `${r.targetBefore} → ${r.targetAfter}`,
          String(r.baselineRenders),
        ];
      }),
    ),
  );
  const r0 = runs[0]!;
  const { own, edited, added, unchanged, others } = split(r0);
  const same = runs.every((r) => r.rendered.length === r0.rendered.length);
  console.log(
    `Summary: one result rendered ${r0.rendered.length} card(s)${same ? ' in every run' : ' (varies between runs)'}: ` +
      `${own} of the source's ${r0.targetAfter} shown (edited ${edited}, new ${added}, unchanged ${unchanged}) ` +
      `and ${others} of other sources.`,
  );
}

// ---------------------------------------------------------------------------
// 3. Scrolling through 500 posts

async function measureScroll(browser: Browser, baseUrl: string): Promise<void> {
  const fixture = makeFixture(Date.now(), baseUrl, false);
  const app = await openFeed(browser, baseUrl, fixture, 'none');
  let report: ScrollReport;
  try {
    await until('the first cards', 30_000, async () => (await cardCount(app)) >= FIRST_CARDS);
    await app.page.waitForTimeout(1_500);
    report = await app.page.evaluate(scrollThrough, { pxPerSecond: SCROLL_SPEED, target: SCROLL_POSTS, limitMs: 100_000 });
  } finally {
    await app.close();
  }
  const d = report.deltas;
  const over16 = d.filter((x) => x > 16.7).length;
  const over33 = d.filter((x) => x > 33).length;
  console.log(
    `\n3. Scrolling the window through ${SCROLL_POSTS} posts at ${SCROLL_SPEED} px/s (pages of 20 load on the way)`,
  );
  console.log(
    table(
      ['case', 'frames', 'median ms', 'p95 ms', 'p99 ms', 'max ms', '>16.7 ms', '>33 ms'],
      [
        [
          `frame interval, ${(report.distance / 1000).toFixed(0)}k px in ${(report.durationMs / 1000).toFixed(1)} s`,
          String(d.length),
          ms(median(d)),
          ms(percentile(d, 95)),
          ms(percentile(d, 99)),
          ms(Math.max(...d)),
          String(over16),
          String(over33),
        ],
      ],
    ),
  );
  console.log(
    `Summary: ${report.reachedTarget ? `reached post ${SCROLL_POSTS}` : `stopped early (${report.cardsAtEnd} cards)`}; ` +
      `frames median ${ms(median(d))} ms, p95 ${ms(percentile(d, 95))} ms, p99 ${ms(percentile(d, 99))} ms; ` +
      `${over16} of ${d.length} frames over 16.7 ms, ${over33} over 33 ms (${report.cardsAtEnd} cards in the document at the end).`,
  );
}

// ---------------------------------------------------------------------------

export async function main(): Promise<void> {
  const started = Date.now();
  const outDir = await buildInterface();
  const server = await serveDirectory(outDir);
  const browser = await launchChromium();
  try {
    await writeMedia(browser, join(outDir, MEDIA_DIR));
    // Other work on the machine slows every figure here: the load is printed with them.
    console.log(
      `Feed page benchmarks: production build, chromium headless (software rendering), viewport ` +
        `${VIEWPORT.width}×${VIEWPORT.height}; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} CPUs`,
    );
    await measureStartUp(browser, server.url);
    await measureResultRenders(browser, server.url);
    await measureScroll(browser, server.url);
    console.log(`\n(${((Date.now() - started) / 1000).toFixed(0)} s in all, build included)`);
  } finally {
    await browser.close();
    await server.close();
    await rm(outDir, { recursive: true, force: true });
  }
}
