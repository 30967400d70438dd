import { describe, expect, it } from 'vitest';
import { hiddenKey, type Network, type Source } from './networks';
import { planScrapes, type PlanInput } from './plan';
import { initialEngineState } from './store';
import { lists, src } from './testing/fakes';
import type { RefreshOptions } from './types';

const NOW = 1_700_000_000_000;
const MIN = 60_000;

function input(entries: readonly (readonly [Network, readonly Source[]])[], extra: Partial<PlanInput> = {}): PlanInput {
  return { ...initialEngineState(), sources: lists(entries), ...extra };
}

function many(prefix: string, n: number): Source[] {
  return Array.from({ length: n }, (_, i) => src(`${prefix}${i + 1}`));
}

/** lastScrapedAt for ids: minutes ago. */
function ago(entries: Record<string, number>): Map<string, number> {
  return new Map(Object.entries(entries).map(([id, m]) => [id, NOW - m * MIN]));
}

describe('planScrapes', () => {
  it('with no sources, or none with a scrape query, plans nothing', () => {
    for (const entries of [[], [['Facebook', [src('a', 'A', null)]]]] as const) {
      const plan = planScrapes(input(entries), NOW);
      expect(plan.allScrapeSources).toEqual([]);
      expect(plan.toScrape).toEqual([]);
      expect(plan.diag).toEqual([{ event: 'plan', detail: 'all=0 due=0 batched=0' }]);
    }
  });

  const fbNine = many('fb', 9);
  // fb1 scraped longest ago … fb9 most recently; all older than 60 min.
  const fbAges = ago(Object.fromEntries(fbNine.map((s, i) => [s.id, 200 - i])));
  const starts = (n: number, firstAgoMin = 14): number[] => Array.from({ length: n }, (_, i) => NOW - (firstAgoMin * MIN - i * 1000));

  it.each([
    { name: 'no recent starts: the cap of 7', recent: [], taken: ['fb1', 'fb2', 'fb3', 'fb4', 'fb5', 'fb6', 'fb7'], freeAt: 0 },
    { name: '6 starts in the window: a budget of 4', recent: starts(6), taken: ['fb1', 'fb2', 'fb3', 'fb4'], freeAt: starts(6)[0]! + 905_000 },
    { name: '10 starts: none, window frees 15 min 5 s after the oldest', recent: starts(10), taken: [], freeAt: starts(10)[0]! + 905_000 },
    { name: 'starts older than 15 min do not count', recent: starts(10, 20).map((t) => t - 0), taken: ['fb1', 'fb2', 'fb3', 'fb4', 'fb5', 'fb6', 'fb7'], freeAt: 0 },
  ])('nine due Facebook sources, $name', ({ recent, taken, freeAt }) => {
    const plan = planScrapes(
      input([['Facebook', fbNine]], { lastScrapedAt: fbAges, recentScrapes: new Map([['Facebook', recent]]) }),
      NOW,
    );
    expect(plan.toScrape.map((i) => i.source.id)).toEqual(taken);
    expect(plan.due).toBe(9);
    expect(plan.nextWindowFreeAt).toBe(freeAt);
    expect(plan.logs.map((l) => l.line)).toContain(
      `[RH BATCH] ${taken.length}/9 profilov v tejto dávke (max 7 na sieť), zvyšok pri ďalšom behu`,
    );
  });

  it('takes every due source of an RSS-type network, uncapped and unbudgeted', () => {
    const yt = many('yt', 20);
    const plan = planScrapes(input([['YouTube', yt]], { recentScrapes: new Map([['YouTube', starts(12)]]) }), NOW);
    expect(plan.toScrape).toHaveLength(20);
    expect(plan.logs).toEqual([]);
  });

  type Case = { name: string; network: Network; agoMin: number | undefined; options?: RefreshOptions; cooldownMin?: number; hidden?: boolean; due: boolean };
  it.each<Case>([
    { name: 'never scraped', network: 'Facebook', agoMin: undefined, due: true },
    { name: 'Facebook at 59 min', network: 'Facebook', agoMin: 59, due: false },
    { name: 'Facebook at 60 min', network: 'Facebook', agoMin: 60, due: true },
    { name: 'YouTube at 19 min', network: 'YouTube', agoMin: 19, due: false },
    { name: 'YouTube at 20 min', network: 'YouTube', agoMin: 20, due: true },
    { name: 'GoogleNews at 29 min', network: 'GoogleNews', agoMin: 29, due: false },
    { name: 'TikTok at 45 min', network: 'TikTok', agoMin: 45, due: true },
    { name: 'force: Facebook scraped a minute ago', network: 'Facebook', agoMin: 1, options: { force: true }, due: true },
    { name: 'force never lifts a cooldown', network: 'Facebook', agoMin: undefined, options: { force: true }, cooldownMin: 30, due: false },
    { name: 'forceRss: Bluesky scraped 5 min ago', network: 'Bluesky', agoMin: 5, options: { forceRss: true }, due: true },
    { name: 'forceRss: Facebook scraped 5 min ago', network: 'Facebook', agoMin: 5, options: { forceRss: true }, due: false },
    { name: 'a hidden source, even forced', network: 'YouTube', agoMin: undefined, options: { force: true }, hidden: true, due: false },
    { name: 'an ended cooldown has no effect', network: 'Instagram', agoMin: undefined, cooldownMin: -1, due: true },
  ])('due test: $name', ({ network, agoMin, options, cooldownMin, hidden, due }) => {
    const s = src('s1', 'someone');
    const plan = planScrapes(
      input([[network, [s]]], {
        lastScrapedAt: agoMin === undefined ? new Map() : ago({ s1: agoMin }),
        cooldownUntil: cooldownMin === undefined ? new Map() : new Map([[network, NOW + cooldownMin * MIN]]),
        hidden: new Set(hidden ? [hiddenKey(network, 's1')] : []),
      }),
      NOW,
      options,
    );
    expect(plan.allScrapeSources).toHaveLength(1);
    expect(plan.toScrape.length === 1).toBe(due);
  });

  it('records skip_cooldown with the minutes left, rounded up, and logs the throttle lines', () => {
    const plan = planScrapes(
      input([['Instagram', [src('i1', 'ig.one')]], ['Facebook', [src('f1', 'fb.one')]]], {
        cooldownUntil: new Map([['Instagram', NOW + 90_001]]),
        lastScrapedAt: ago({ f1: 10 }),
      }),
      NOW,
    );
    expect(plan.diag).toEqual([
      { event: 'skip_cooldown', network: 'Instagram', source: 'ig.one', detail: '2min left' },
      { event: 'plan', detail: 'all=2 due=0 batched=0' },
    ]);
    expect(plan.logs.map((l) => l.line)).toEqual([
      '[RH THROTTLE] skip fb.one, age=10min',
      '[RH THROTTLE] skip ig.one (Instagram cooldown, 2min left)',
    ]);
  });

  it('walks networks in table order and sources in list order', () => {
    const plan = planScrapes(
      input([['Spotify', [src('sp')]], ['Threads', [src('th')]], ['Bluesky', [src('bs')]], ['Facebook', [src('fb')]], ['GoogleNews', [src('gn')]], ['Instagram', [src('ig')]]]),
      NOW,
    );
    expect(plan.allScrapeSources.map((i) => i.network)).toEqual(['Facebook', 'Instagram', 'Bluesky', 'GoogleNews', 'Threads', 'Spotify']);
  });

  it('when the cap bites, a never-scraped source listed last is chosen but keeps its place', () => {
    const fb = many('fb', 8);
    const ages = ago(Object.fromEntries(fb.slice(0, 7).map((s, i) => [s.id, 100 + i])));
    const plan = planScrapes(input([['Facebook', fb]], { lastScrapedAt: ages }), NOW);
    const ids = plan.toScrape.map((i) => i.source.id);
    expect(ids).toHaveLength(7);
    expect(ids).not.toContain('fb1'); // the most recently scraped (100 min ago) is left out
    expect(ids[ids.length - 1]).toBe('fb8');
    expect(plan.diag.at(-1)).toEqual({ event: 'plan', detail: 'all=8 due=8 batched=7' });
  });

  it('counts the cap per network', () => {
    const plan = planScrapes(input([['Facebook', many('fb', 8)], ['Instagram', many('ig', 8)], ['TikTok', many('tt', 2)]]), NOW);
    const count = (n: Network): number => plan.toScrape.filter((i) => i.network === n).length;
    expect([count('Facebook'), count('Instagram'), count('TikTok')]).toEqual([7, 7, 2]);
  });
});
