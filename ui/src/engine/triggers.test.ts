import { describe, expect, it } from 'vitest';
import { BLOCKS_RESET_KEY, LAST_ACTIVE_KEY } from './constants';
import { createRefreshEngine } from './engine';
import { lists, makeHarness, payload, src } from './testing/fakes';
import { startTriggers, type PageSignals } from './triggers';

const MIN = 60_000;
const HOUR = 60 * MIN;

class FakeSignals implements PageSignals {
  visibility = new Set<(visible: boolean) => void>();
  restored = new Set<() => void>();
  focus = new Set<() => void>();
  onVisibilityChange(h: (visible: boolean) => void): () => void {
    this.visibility.add(h);
    return () => this.visibility.delete(h);
  }
  onPageRestored(h: () => void): () => void {
    this.restored.add(h);
    return () => this.restored.delete(h);
  }
  onFocus(h: () => void): () => void {
    this.focus.add(h);
    return () => this.focus.delete(h);
  }
  get count(): number {
    return this.visibility.size + this.restored.size + this.focus.size;
  }
}

/** A page shown with one Facebook and one Bluesky source scraped 5 minutes ago. */
async function shownPage(lastActiveAgo: number | null) {
  const h = makeHarness();
  const t = h.clock.now;
  if (lastActiveAgo !== null) h.local.setItem(LAST_ACTIVE_KEY, String(t - lastActiveAgo));
  h.local.setItem(BLOCKS_RESET_KEY, '1');
  h.native.onScrape = (a) => {
    h.clock.setTimer(() => engine.onScrapedPostsEvent(payload(a.network as 'Facebook', a.sourceId)), 100);
  };
  const engine = createRefreshEngine(h.deps, { refreshMark: { lastRefreshAt: 0 } });
  engine.store.update(() => ({ lastScrapedAt: new Map([['fb', t - 5 * MIN], ['bs', t - 5 * MIN]]) }));
  engine.setSources(lists([['Facebook', [src('fb')]], ['Bluesky', [src('bs')]]]), new Set());
  const signals = new FakeSignals();
  await engine.start();
  const triggers = startTriggers(engine, signals);
  await h.clock.advance(10_000);
  const sent = (): string[] => h.native.scrapes().map((c) => c.sourceId);
  return { ...h, engine, signals, triggers, sent };
}

describe('triggers', () => {
  it.each([
    { name: 'no last-active mark forces the first refresh', ago: null, first: ['fb', 'bs'] },
    { name: 'a start 9 hours after the last activity forces it', ago: 9 * HOUR, first: ['fb', 'bs'] },
    { name: 'a start 10 minutes after does not', ago: 10 * MIN, first: [] },
  ])('$name', async ({ ago, first }) => {
    const p = await shownPage(ago);
    expect(p.sent()).toEqual(first);
    expect(Number(p.local.getItem(LAST_ACTIVE_KEY))).toBeGreaterThan(p.clock.now - 20_000);
  });

  it.each([
    { hiddenFor: 30_000, sent: [] as string[], longPause: false },
    { hiddenFor: 2 * MIN, sent: ['bs'], longPause: false },
    { hiddenFor: 9 * HOUR, sent: ['fb', 'bs'], longPause: true },
  ])('resume after $hiddenFor ms hidden scrapes $sent', async ({ hiddenFor, sent, longPause }) => {
    const p = await shownPage(10 * MIN);
    for (const h of p.signals.visibility) h(false);
    p.clock.jump(hiddenFor);
    for (const h of p.signals.visibility) h(true);
    await p.clock.advance(30_000);
    expect(p.sent()).toEqual(sent);
    expect(p.lines('Long pause')).toEqual(longPause ? ['[RH] Long pause (540 min) — full refresh'] : []);
  });

  it('a tick that finds the machine slept runs the resume routine', async () => {
    const p = await shownPage(10 * MIN);
    p.clock.jump(10 * MIN); // timers are late, as after sleep
    await p.clock.advance(60_000);
    expect(p.sent()).toEqual(['bs']); // > 60 s since the last mark: forceRss
  });

  it('focus resumes only after the long pause', async () => {
    const p = await shownPage(10 * MIN);
    for (const f of p.signals.focus) f();
    await p.clock.advance(10_000);
    expect(p.sent()).toEqual([]);
    p.local.setItem(LAST_ACTIVE_KEY, String(p.clock.now - 9 * HOUR));
    for (const f of p.signals.focus) f();
    await p.clock.advance(10_000);
    expect(p.sent()).toEqual(['fb', 'bs']);
  });

  it('a page restored from the back-forward cache resumes', async () => {
    const p = await shownPage(10 * MIN);
    p.local.setItem(LAST_ACTIVE_KEY, String(p.clock.now - 2 * MIN));
    for (const r of p.signals.restored) r();
    await p.clock.advance(10_000);
    expect(p.sent()).toEqual(['bs']);
  });

  it('refreshes every hour and plans silently every minute', async () => {
    const p = await shownPage(10 * MIN);
    const plans = (): number => p.diag.filter((d) => d.event === 'plan').length;
    const before = plans();
    await p.clock.advance(HOUR - 10_000);
    expect(p.sent()).toEqual(['fb', 'bs']);
    expect(p.lines('Refresh started')).toHaveLength(2);
    expect(plans() - before).toBeGreaterThanOrEqual(59);
  });

  it('stop removes the listeners and timers; dispose clears the engine timers', async () => {
    const p = await shownPage(10 * MIN);
    p.triggers.stop();
    p.engine.dispose();
    expect(p.signals.count).toBe(0);
    expect(p.native.listening).toBe(false);
    await p.clock.advance(2 * HOUR);
    expect(p.sent()).toEqual([]);
  });

  it('showing a hidden source again refreshes 50 ms later without debounce', async () => {
    const p = await shownPage(10 * MIN);
    p.engine.store.update(() => ({ lastScrapedAt: new Map() }));
    void p.engine.runRefresh();
    await p.clock.advance(1000);
    const n = p.sent().length;
    p.engine.refreshAfterSourceShown();
    await p.clock.advance(49);
    expect(p.sent()).toHaveLength(n);
    await p.clock.advance(1);
    expect(p.lines('debounced')).toEqual([]);
  });
});
