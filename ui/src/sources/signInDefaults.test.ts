import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SourceLists } from '../engine/networks';
import { getSourceAlias, setSourceAlias } from './aliases';
import type { SourceOpsContext } from './operations';
import { applySignInDefaults } from './signInDefaults';
import { FakeCloud, fakeEngine, installBrowserGlobals, lists, makeStore, recordingLog, src, type MemoryWebStorage } from './testing/fakes';

const U = 'user-1';
const presets = { instagram: 'rh.ig', facebook: 'rh.fb', youtube: 'rh.yt' };
const NOW = Date.parse('2031-01-01T00:00:00.000Z');

let storage: MemoryWebStorage;
let cloud: FakeCloud;
let rec: ReturnType<typeof recordingLog>;
let user: string | null;
beforeEach(() => {
  ({ storage } = installBrowserGlobals());
  cloud = new FakeCloud();
  rec = recordingLog();
  user = U;
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function context(initial: SourceLists): SourceOpsContext {
  return {
    store: makeStore(initial),
    userId: () => user,
    cloud,
    engine: fakeEngine(),
    feedLocked: () => false,
    now: () => NOW,
    log: rec.log,
  };
}

const upserts = () => cloud.calls.filter((c) => c.startsWith('upsert'));
const news = (code: string) => lists({ googlenews: [src('g', code)] });

describe('sign-in defaults', () => {
  it('a user with nothing but Google News gets the presets once per device, the Facebook one named', async () => {
    const arm = vi.fn();
    const ctx = context(news('SK'));
    await applySignInDefaults(ctx, { languages: ['sk'], arm, presets });
    expect(upserts()).toEqual(['upsert Instagram/rh.ig@0', 'upsert Facebook/rh.fb@0', 'upsert YouTube/rh.yt@0']);
    expect(arm).toHaveBeenCalledTimes(1);
    expect(getSourceAlias('Facebook', 'rh.fb')).toBe('RavloHub');
    expect(cloud.pushedAliases).toEqual([['Facebook', 'rh.fb', 'RavloHub']]);
    expect(storage.getItem(`rh-presets-v1-${U}`)).toBe('2031-01-01T00:00:00.000Z');
    expect(storage.getItem(`rh-preset-alias-v1-${U}`)).toBe('1');

    // Removed presets are not added again on this device.
    const again = context(news('SK'));
    await applySignInDefaults(again, { languages: ['sk'], arm, presets });
    expect(upserts()).toHaveLength(3);
    expect(arm).toHaveBeenCalledTimes(1);
  });

  it('a user who follows anything else gets no presets, and the mark is still set', async () => {
    const arm = vi.fn();
    await applySignInDefaults(context(lists({ ...news('US'), tiktok: [src('t', 'someone')] })), {
      languages: [],
      arm,
      presets,
    });
    expect(upserts()).toEqual([]);
    expect(arm).not.toHaveBeenCalled();
    expect(storage.getItem(`rh-presets-v1-${U}`)).not.toBeNull();
  });

  it.each([
    [['de-AT', 'de'], 'AT'],
    [['pt-BR'], 'PT'],
    [['ja'], 'US'],
  ])('an empty Google News list gets the country of %j: %s', async (languages, code) => {
    storage.setItem(`rh-presets-v1-${U}`, 'earlier');
    const ctx = context(lists({ youtube: [src('y', 'chan')] }));
    await applySignInDefaults(ctx, { languages, presets });
    expect(upserts()).toEqual([`upsert GoogleNews/${code}@0`]);
    expect(ctx.store.get().lists.googlenews.map((s) => s.scrapeQuery)).toEqual([code]);
  });

  it('a listed Google News source is kept as it is', async () => {
    storage.setItem(`rh-presets-v1-${U}`, 'earlier');
    await applySignInDefaults(context(news('FR')), { languages: ['de-AT'], presets });
    expect(upserts()).toEqual([]);
  });

  it('presets: a failing one is logged and the next is still tried', async () => {
    cloud.failUpsertFor.add('rh.ig');
    await applySignInDefaults(context(news('SK')), { languages: [], presets });
    expect(upserts()).toHaveLength(3);
    expect(rec.texts()).toContain('[RH] RavloHub Instagram preset failed:');
  });

  it('a failing Google News add is logged and the other steps go on', async () => {
    cloud.fail.upsert = new Error('offline');
    await applySignInDefaults(context(lists({})), { languages: [], presets });
    expect(rec.texts()).toContain('[RH] Google News auto-add failed:');
    expect(storage.getItem(`rh-presets-v1-${U}`)).not.toBeNull();
  });

  it.each([
    ['an unnamed Facebook preset is named', undefined, 'RavloHub', 1],
    ['a preset the user named keeps its name', 'Mine', 'Mine', 0],
  ])('preset alias: %s, once per user', async (_n, existing, want, pushes) => {
    storage.setItem(`rh-presets-v1-${U}`, 'earlier');
    if (existing) setSourceAlias('Facebook', 'rh.fb', existing);
    const initial = lists({ ...news('SK'), facebook: [src('f', 'rh.fb')] });
    await applySignInDefaults(context(initial), { languages: [], presets });
    expect(getSourceAlias('Facebook', 'rh.fb')).toBe(want);
    expect(cloud.pushedAliases).toHaveLength(pushes);
    setSourceAlias('Facebook', 'rh.fb', '');
    await applySignInDefaults(context(initial), { languages: [], presets });
    expect(getSourceAlias('Facebook', 'rh.fb')).toBeUndefined();
  });

  it('stops when the user changes while a request runs', async () => {
    let release = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const upsert = cloud.upsertUserSourceByIdent.bind(cloud);
    cloud.upsertUserSourceByIdent = async (...args) => {
      await gate;
      return upsert(...args);
    };
    const run = applySignInDefaults(context(lists({})), { languages: [], presets });
    user = 'user-2';
    release();
    await run;
    expect(upserts()).toEqual(['upsert GoogleNews/US@0']);
    expect(storage.getItem(`rh-presets-v1-${U}`)).toBeNull();
  });

  it('does nothing without a signed-in user', async () => {
    user = null;
    await applySignInDefaults(context(lists({})), { languages: [], presets });
    expect(cloud.calls).toEqual([]);
  });
});
