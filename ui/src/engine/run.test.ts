import { describe, expect, it } from 'vitest';
import { COOLDOWN_KEY } from './constants';
import { createRefreshEngine, type RefreshEngine } from './engine';
import { hiddenKey, type Network, type Source } from './networks';
import { lists, makeHarness, payload, src, type Harness } from './testing/fakes';
import type { EngineDeps } from './types';

const MIN = 60_000;

interface Setup extends Harness {
  engine: RefreshEngine;
}

function setup(entries: readonly (readonly [Network, readonly Source[]])[], deps: Partial<EngineDeps> = {}): Setup {
  const h = makeHarness(deps);
  const engine = createRefreshEngine(h.deps, { refreshMark: { lastRefreshAt: 0 } });
  engine.setSources(lists(entries), new Set());
  return { ...h, engine };
}

/** Every scrape answers "ok" with no posts after `ms`. */
function autoRespond(s: Setup, ms: number, status = 'ok'): void {
  s.native.onScrape = (a) => {
    s.clock.setTimer(() => s.engine.onScrapedPostsEvent(payload(a.network as Network, a.sourceId, [], status)), ms);
  };
}

const many = (p: string, n: number): Source[] => Array.from({ length: n }, (_, i) => src(`${p}${i + 1}`));

describe('runs and lanes', () => {
  it('runs FB1, IG1, FB2, IG2 with each gap counted from the end of the previous scrape of its kind', async () => {
    const s = setup([['Facebook', [src('fb1'), src('fb2')]], ['Instagram', [src('ig1'), src('ig2')]]]);
    autoRespond(s, 1000);
    const t0 = s.clock.now;
    const run = s.engine.runRefresh();
    await s.clock.advance(30_000);
    await run;
    // random() = 0.5: Facebook gap 3000 + 2000, early IG-like gap 4000 + 3000.
    expect(s.native.scrapes().map((c) => [c.sourceId, c.at - t0])).toEqual([
      ['fb1', 0],
      ['ig1', 1000],
      ['fb2', 6000],
      ['ig2', 9000],
    ]);
    expect(s.lines('jitter')).toEqual([
      '[RH QUEUE] FB jitter 4000ms before next FB profile',
      '[RH QUEUE] IG jitter 2000ms before next IG-like profile',
    ]);
    expect(s.engine.state.refreshing).toBe(false);
    expect(s.engine.state.lastUpdatedAt).toBe(t0 + 10_000);
  });

  it('sorts each paced network by last scrape, TikTok and Threads after Facebook and Instagram', async () => {
    const s = setup([
      ['Facebook', [src('fbOld'), src('fbNew')]],
      ['TikTok', [src('tt')]],
      ['Threads', [src('th')]],
      ['Instagram', [src('ig')]],
    ]);
    s.engine.store.update(() => ({ lastScrapedAt: new Map([['fbNew', s.clock.now - 2 * 3_600_000], ['fbOld', s.clock.now - 3 * 3_600_000]]) }));
    autoRespond(s, 10);
    const run = s.engine.runRefresh();
    await s.clock.advance(120_000);
    await run;
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['fbOld', 'ig', 'fbNew', 'tt', 'th']);
  });

  it.each([
    { random: 0, gap: 10_000 },
    { random: 0.999, gap: 19_990 },
  ])('the fifth IG-like scrape waits $gap ms after the fourth ended (random $random)', async ({ random, gap }) => {
    const s = setup([['Instagram', many('ig', 5)]], { random: () => random });
    autoRespond(s, 1000);
    const run = s.engine.runRefresh();
    await s.clock.advance(200_000);
    await run;
    const at = s.native.scrapes().map((c) => c.at);
    expect(at).toHaveLength(5);
    const early = 4000 + random * 6000;
    for (let i = 1; i < 4; i++) expect(at[i]! - (at[i - 1]! + 1000)).toBeCloseTo(early, 6);
    expect(at[4]! - (at[3]! + 1000)).toBeCloseTo(gap, 6);
  });

  it('keeps at most six parallel scrapes in flight; the 7th starts when one completes', async () => {
    const s = setup([['YouTube', many('yt', 14)]]);
    const run = s.engine.runRefresh();
    await s.clock.advance(0);
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['yt1', 'yt2', 'yt3', 'yt4', 'yt5', 'yt6']);
    expect(s.engine.state.scrapeTotal).toBe(14);
    s.engine.onScrapedPostsEvent(payload('YouTube', 'yt3'));
    await s.clock.advance(0);
    expect(s.native.scrapes()).toHaveLength(7);
    expect(s.engine.state.scrapingIds.has('yt3')).toBe(false);
    autoRespond(s, 5);
    for (const c of s.native.scrapes()) if (c.sourceId !== 'yt3') s.engine.onScrapedPostsEvent(payload('YouTube', c.sourceId));
    await s.clock.advance(1000);
    await run;
    expect(s.native.scrapes()).toHaveLength(14);
    expect(s.engine.state.scrapeTotal).toBe(0);
  });

  it.each([
    { network: 'Facebook' as Network, backdated: true },
    { network: 'YouTube' as Network, backdated: false },
  ])('a $network scrape that times out after 90 s (back-dated: $backdated)', async ({ network, backdated }) => {
    const s = setup([[network, [src('x', 'x.q'), src('y', 'y.q')]]]);
    const before = s.clock.now - 5 * 3_600_000;
    s.engine.store.update(() => ({ lastScrapedAt: new Map([['x', before], ['y', before + 1]]) }));
    const t0 = s.clock.now;
    const run = s.engine.runRefresh();
    await s.clock.advance(89_999);
    expect(s.lines('timed out')).toEqual([]);
    await s.clock.advance(1);
    expect(s.logs.filter((l) => l.level === 'warn').map((l) => l.line)).toContain(`[RH QUEUE] x.q (${network}) timed out after 90s`);
    expect(s.diag).toContainEqual({ event: 'timeout', network, source: 'x.q', detail: '90s' });
    expect(s.engine.state.scrapingIds.has('x')).toBe(false);
    const last = s.engine.state.lastScrapedAt.get('x');
    if (backdated) {
      expect(last).toBe(t0 + 90_000 - 50 * MIN); // due again in 10 minutes
    } else {
      expect(last).toBe(before);
    }
    await s.clock.advance(100_000);
    await run;
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['x', 'y']);
  });

  it('a late result after the timeout is still handled', async () => {
    const s = setup([['YouTube', [src('x')]]]);
    const run = s.engine.runRefresh();
    await s.clock.advance(91_000);
    await run;
    s.engine.onScrapedPostsEvent(
      payload('YouTube', 'x', [{ permalink: 'https://www.youtube.com/watch?v=abcdefghijk', body: 'late', publishedAt: new Date(s.clock.now).toISOString() }]),
    );
    expect(s.engine.state.postsBySource.get('x')).toHaveLength(1);
  });

  it('a failing command completes the wait at once, back-dates a paced source and records invoke_error', async () => {
    const s = setup([['Instagram', [src('i1', 'Name One', 'one')]]]);
    s.native.failing.set('rh_scrape_profile', 'network');
    const t0 = s.clock.now;
    await s.engine.runRefresh();
    expect(s.logs).toContainEqual({ level: 'warn', line: '[RH] invoke failed for "Name One":' });
    expect(s.diag).toContainEqual({ event: 'invoke_error', network: 'Instagram', source: 'one', detail: 'network' });
    expect(s.engine.state.lastScrapedAt.get('i1')).toBe(t0 - 50 * MIN);
    expect(s.engine.state.scrapingIds.size).toBe(0);
    expect(s.engine.state.refreshing).toBe(false);
  });

  it('rate-limit: drops the rest of the network, cools it down 60 min, wakes 60 min 5 s later', async () => {
    const s = setup([['Instagram', many('ig', 3)], ['Facebook', [src('fb1')]]]);
    s.native.onScrape = (a) => {
      const status = a.sourceId === 'ig1' ? 'rate_limited' : 'ok';
      s.clock.setTimer(() => s.engine.onScrapedPostsEvent(payload(a.network as Network, a.sourceId, [], status)), 1000);
    };
    const t0 = s.clock.now;
    const run = s.engine.runRefresh();
    await s.clock.advance(60_000);
    await run;
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['fb1', 'ig1']);
    expect(s.lines('cooldown active')).toEqual(['[RH QUEUE] Instagram cooldown active — skipping 2 profile(s)']);
    expect(s.logs).toContainEqual({ level: 'warn', line: '[RH THROTTLE] Instagram rate-limited → cooldown 60min' });
    const resultAt = t0 + 2000;
    expect(s.engine.state.cooldownUntil.get('Instagram')).toBe(resultAt + 3_600_000);
    expect(JSON.parse(s.native.kv.get(COOLDOWN_KEY) ?? 'null')).toEqual({
      savedAt: resultAt,
      cooldowns: { Instagram: resultAt + 3_600_000 },
    });
    expect(s.engine.state.scrapingIds.size).toBe(0);
    expect(s.engine.silentPlan().toScrape).toEqual([]);

    autoRespond(s, 1000);
    await s.clock.advance(resultAt + 3_600_000 + 5_000 - s.clock.now - 1);
    expect(s.lines('pauza skončila')).toEqual([]);
    await s.clock.advance(1);
    expect(s.lines('pauza skončila')).toEqual(['[RH COOLDOWN] pauza skončila — dosťahujem preskočené profily']);
    await s.clock.advance(60_000);
    expect(s.native.scrapes().map((c) => c.sourceId).slice(2)).toEqual(['fb1', 'ig2', 'ig3', 'ig1']);
  });

  it('a takeover does not send a source again but waits for the same result', async () => {
    const s = setup([['YouTube', [src('x')]]]);
    const first = s.engine.runRefresh();
    await s.clock.advance(0);
    const second = s.engine.runRefresh({ takeover: true, force: true });
    await s.clock.advance(0);
    expect(s.lines('takeover')).toEqual(['[RH] Refresh takeover — nahrádzam bežiaci refresh (zmena účtu/zdrojov)']);
    expect(s.lines('už beží')).toEqual(['[RH QUEUE] x (YouTube) už beží — čakám na výsledok']);
    expect(s.native.scrapes()).toHaveLength(1);
    s.engine.onScrapedPostsEvent(payload('YouTube', 'x'));
    await Promise.all([first, second]);
    expect(s.engine.state.refreshing).toBe(false);
  });

  it('debounce, in-flight refusal and the queued full refresh', async () => {
    const s = setup([['YouTube', [src('x')]]]);
    void s.engine.runRefresh(); // its result is delivered below
    await s.clock.advance(1000);
    const t = s.clock.now;
    // in flight: a manual refresh is dropped, a forced one is queued
    await s.engine.runRefresh({ forceRss: true });
    await s.engine.runRefresh({ force: true });
    expect(s.lines('already in flight')).toEqual([
      '[RH] Refresh already in flight — skipping',
      '[RH] Refresh already in flight — queued full refresh',
    ]);
    s.engine.onScrapedPostsEvent(payload('YouTube', 'x'));
    await s.clock.advance(0);
    // the queued forced run started right after and scraped x again (force lifts its age)
    expect(s.native.scrapes()).toHaveLength(2);
    expect(s.native.scrapes()[1]!.at).toBe(t);
    s.engine.onScrapedPostsEvent(payload('YouTube', 'x'));
    await s.clock.advance(500);
    await s.engine.runRefresh();
    expect(s.lines('debounced')).toEqual(['[RH] Refresh debounced — only 500ms since last refresh.']);
  });

  it('a debounced takeover leaves the run in flight alone', async () => {
    const s = setup([['YouTube', [src('x')]]]);
    const run = s.engine.runRefresh();
    await s.clock.advance(100);
    await s.engine.runRefresh({ takeover: true });
    expect(s.lines('debounced')).toHaveLength(1);
    s.engine.onScrapedPostsEvent(payload('YouTube', 'x'));
    await run;
    expect(s.engine.state.refreshing).toBe(false);
    await s.clock.advance(5000);
    void s.engine.runRefresh({ forceRss: true });
    await s.clock.advance(0);
    expect(s.lines('already in flight')).toEqual([]);
    expect(s.native.scrapes()).toHaveLength(2);
  });

  it('an empty plan still ends the run normally', async () => {
    const s = setup([]);
    expect(s.engine.state.refreshing).toBe(true);
    await s.engine.runRefresh();
    expect(s.engine.state).toMatchObject({ refreshing: false, scrapeTotal: 0, lastUpdatedAt: s.clock.now });
    expect(s.lines('Refresh started')).toEqual(['[RH] Refresh started — 0/0 profile(s) to scrape.']);
  });

  it('a run start replaces the spinners with its own batch and connects networks with candidates', async () => {
    const s = setup([['YouTube', [src('y')]], ['Facebook', [src('f', 'f', null)]], ['Bluesky', [src('b')]]]);
    s.engine.store.update(() => ({ scrapingIds: new Set(['other']), lastScrapedAt: new Map([['b', s.clock.now]]) }));
    void s.engine.runRefresh();
    await s.clock.advance(0);
    expect([...s.engine.state.scrapingIds]).toEqual(['y']);
    expect(s.engine.state.networkStatus).toMatchObject({ YouTube: 'connected', Bluesky: 'connected', Facebook: 'empty' });
    expect(s.lines('Refresh started')).toEqual(['[RH] Refresh started — 1/2 profile(s) to scrape (throttle-skipped 1).']);
  });

  it('a source hidden during the run is skipped and its spinner stops', async () => {
    const s = setup([['Facebook', [src('f1'), src('f2')]]]);
    autoRespond(s, 1000);
    const run = s.engine.runRefresh();
    await s.clock.advance(0);
    s.engine.setSources(s.engine.state.sources, new Set([hiddenKey('Facebook', 'f2')]));
    await s.clock.advance(30_000);
    await run;
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['f1']);
    expect(s.engine.state.scrapingIds.size).toBe(0);
  });

  it('a source whose id changed during the run leaves no spinner once its result comes', async () => {
    // The sign-in sync or an added profile's cloud row gives a listed source a new id
    // while its scrape under the old one is in flight.
    const s = setup([['YouTube', [src('tmp', 'chan')]], ['Bluesky', [src('b')]]]);
    const run = s.engine.runRefresh();
    await s.clock.advance(0);
    expect([...s.engine.state.scrapingIds].sort()).toEqual(['b', 'tmp']);
    s.engine.setSources(lists([['YouTube', [src('row-1', 'chan')]], ['Bluesky', [src('b')]]]), new Set());
    s.engine.onScrapedPostsEvent(payload('YouTube', 'tmp'));
    s.engine.onScrapedPostsEvent(payload('Bluesky', 'b'));
    await run;
    expect(s.lines('Discarding')).toEqual(['[RH] Discarding late posts for removed source tmp (YouTube)']);
    expect(s.engine.state).toMatchObject({ refreshing: false, scrapeTotal: 0 });
    // Spinners left behind keep the refresh button busy and the status line loading.
    expect(s.engine.state.scrapingIds.size).toBe(0);
  });

  it('sets the window-free timer when the budget bites and refreshes when it fires', async () => {
    const s = setup([['Facebook', [src('f1')]]]);
    const t0 = s.clock.now;
    const starts = Array.from({ length: 10 }, (_, i) => t0 - 10 * MIN + i);
    s.engine.store.update(() => ({ recentScrapes: new Map([['Facebook', starts]]) }));
    await s.engine.runRefresh();
    expect(s.native.scrapes()).toEqual([]);
    autoRespond(s, 10);
    await s.clock.advance(5 * MIN + 5000 - 1);
    expect(s.lines('okno')).toEqual([]);
    await s.clock.advance(1);
    expect(s.lines('okno')).toEqual(['[RH WINDOW] okno sa uvoľnilo — dosťahujem ďalšiu dávku']);
    await s.clock.advance(100);
    expect(s.native.scrapes().map((c) => c.sourceId)).toEqual(['f1']);
  });

  it('ignores malformed and unrequested results', async () => {
    const s = setup([['YouTube', [src('x')]]]);
    s.engine.onScrapedPostsEvent({ network: 'Foo', sourceId: 'x', posts: [] });
    s.engine.onScrapedPostsEvent({ network: 'YouTube', sourceId: 7, posts: [] });
    s.engine.onScrapedPostsEvent(payload('YouTube', 'x', [{ permalink: 'https://youtu.be/abc', body: 'b' }]));
    expect(s.lines('Ignoring')).toEqual([
      '[RH] Ignoring malformed scrape result: unknown network Foo',
      '[RH] Ignoring malformed scrape result: sourceId is not a text',
      '[RH] Ignoring unrequested result for x (YouTube)',
    ]);
    expect(s.engine.state.postsBySource.size).toBe(0);
    expect(s.engine.state.lastScrapedAt.size).toBe(0);
  });
});
