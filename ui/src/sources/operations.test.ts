import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SourceLists } from '../engine/networks';
import type { CloudSources } from './cloud';
import { addSource, removeSource, toggleSource, type FeedPlacement, type SourceOpsContext } from './operations';
import { loadHiddenSources, loadSources, sourceIdentity } from './storage';
import {
  FakeCloud,
  fakeEngine,
  installBrowserGlobals,
  lists,
  makeStore,
  recordingLog,
  row,
  src,
  type FakeEngine,
} from './testing/fakes';

const U = 'user-1';
const NOW = Date.parse('2031-02-03T04:05:06.000Z');

let cloud: FakeCloud;
let engine: FakeEngine;
let rec: ReturnType<typeof recordingLog>;
let locked: boolean;
beforeEach(() => {
  installBrowserGlobals();
  cloud = new FakeCloud();
  engine = fakeEngine();
  rec = recordingLog();
  locked = false;
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function context(
  initial: SourceLists = lists({}),
  hidden: string[] = [],
  feeds?: FeedPlacement,
  via: CloudSources = cloud,
): SourceOpsContext {
  return {
    store: makeStore(initial, hidden),
    userId: () => U,
    cloud: via,
    engine,
    feedLocked: () => locked,
    now: () => NOW,
    log: rec.log,
    ...(feeds ? { feeds } : {}),
  };
}

/** Custom feeds in memory, recording the cloud placements. */
function fakeFeeds(active: string | null, placed: Record<string, string[]> = {}) {
  const feeds = new Map<string, string[]>(Object.entries(placed));
  const assigned: [string, string | null][] = [];
  const unplace = (id: string) => {
    for (const [f, ids] of feeds) feeds.set(f, ids.filter((x) => x !== id));
  };
  const placement: FeedPlacement = {
    activeLoadedFeedId: () => active,
    placeInMemory: (id, feed) => void feeds.set(feed, [...(feeds.get(feed) ?? []), id]),
    unplaceInMemory: unplace,
    feedOfSource: (id) => [...feeds].find(([, ids]) => ids.includes(id))?.[0] ?? null,
    async assignSourceToFeed(id, feed) {
      assigned.push([id, feed]);
      unplace(id);
      if (feed) feeds.set(feed, [...(feeds.get(feed) ?? []), id]);
    },
  };
  return { placement, feeds, assigned };
}

describe('addSource', () => {
  it('lists the source, writes the row at the old length, adopts the canonical id and starts its scrape', async () => {
    cloud.add(U, row('canon', 'instagram', 'nasa', { deleted_at: '2030-01-01T00:00:00Z' }));
    const ctx = context(lists({ instagram: [src('a', 'esa')] }));
    await addSource(ctx, 'Instagram', 'nasa', 'nasa');
    const list = ctx.store.get().lists.instagram;
    expect(list.map((s) => s.id)).toEqual(['a', 'canon']);
    expect(list[1]).toEqual({
      id: 'canon',
      nazov: 'nasa',
      url: '',
      scrapeQuery: 'nasa',
      updatedAt: '2031-02-03T04:05:06.000Z',
      deletedAt: null,
    });
    expect(cloud.calls).toEqual(['upsert Instagram/nasa@1']);
    expect(engine.calls).toEqual(['startUpLoadDone', 'firstLoad canon', 'scrape Instagram/canon']);
    expect(loadSources().instagram.map((s) => s.id)).toEqual(['a', 'canon']);
  });

  it.each([
    ['same case', 'nasa'],
    ['other case', 'NaSa'],
  ])('a duplicate (%s) is a silent no-op without a request', async (_n, typed) => {
    const initial = lists({ instagram: [src('a', 'NASA')] });
    const ctx = context(initial);
    await addSource(ctx, 'Instagram', typed, typed);
    expect(ctx.store.get().lists).toBe(initial);
    expect(cloud.calls).toEqual([]);
    expect(engine.calls).toEqual([]);
    expect(rec.texts()).toEqual([`[RH] addSource: duplicate Instagram/nasa — silent no-op`]);
  });

  it('a source marked deleted does not count as a duplicate; the identity falls back to the name', async () => {
    const ctx = context(lists({ youtube: [src('a', 'chan', { deletedAt: '2030-01-01T00:00:00Z' })] }));
    await addSource(ctx, 'YouTube', 'chan');
    expect(cloud.calls).toEqual(['upsert YouTube/chan@1']);
    await addSource(ctx, 'YouTube', 'CHAN');
    expect(cloud.calls).toHaveLength(1);
  });

  it('a failed cloud write restores the lists and rejects with the error', async () => {
    const initial = lists({ facebook: [src('a', 'x')] });
    const ctx = context(initial);
    const error = new Error('backend down');
    cloud.fail.upsert = error;
    await expect(addSource(ctx, 'Facebook', 'Name', 'page')).rejects.toBe(error);
    expect(ctx.store.get().lists).toEqual(initial);
    expect(loadSources()).toEqual(initial);
    expect(engine.calls).toEqual(['startUpLoadDone']);
    expect(rec.lines).toEqual([
      { level: 'warn', text: '[RH] upsertUserSourceByIdent failed — reverting (Name):', detail: [error] },
    ]);
  });

  it('does nothing while the feed lock is on', async () => {
    locked = true;
    const initial = lists({});
    const ctx = context(initial);
    await addSource(ctx, 'Facebook', 'page', 'page');
    expect(ctx.store.get().lists).toBe(initial);
    expect(cloud.calls).toEqual([]);
    expect(engine.calls).toEqual([]);
  });

  it('rejects without a change when no user is signed in', async () => {
    const initial = lists({});
    const ctx = { ...context(initial), userId: () => null };
    await expect(addSource(ctx, 'Facebook', 'page', 'page')).rejects.toThrow();
    expect(ctx.store.get().lists).toBe(initial);
  });

  it('an add while a custom feed is active ends in that feed under the canonical id', async () => {
    cloud.add(U, row('canon', 'facebook', 'page'));
    const f = fakeFeeds('feed-1');
    await addSource(context(lists({}), [], f.placement), 'Facebook', 'page', 'page');
    expect(f.feeds.get('feed-1')).toEqual(['canon']);
    expect(f.assigned).toEqual([['canon', 'feed-1']]);
  });

  it('a failed add takes the provisional id out of the active feed again', async () => {
    cloud.fail.upsert = new Error('no');
    const f = fakeFeeds('feed-1');
    await expect(addSource(context(lists({}), [], f.placement), 'Facebook', 'page', 'page')).rejects.toThrow();
    expect(f.feeds.get('feed-1')).toEqual([]);
    expect(f.assigned).toEqual([]);
  });

  it('a re-added profile whose old placement survived comes back in the all-sources feed only', async () => {
    cloud.add(U, row('canon', 'facebook', 'page', { deleted_at: '2030-01-01T00:00:00Z' }));
    const f = fakeFeeds(null, { 'feed-2': ['canon'] });
    await addSource(context(lists({}), [], f.placement), 'Facebook', 'page', 'page');
    expect(f.assigned).toEqual([['canon', null]]);
    expect(f.feeds.get('feed-2')).toEqual([]);
  });
});

describe('removeSource', () => {
  const initial = lists({ facebook: [src('a', 'x'), src('b', 'y')] });

  it('removes the source, its hidden key, its engine state and its feed placement', async () => {
    const f = fakeFeeds(null, { 'feed-1': ['a'] });
    const ctx = context(initial, ['Facebook:a', 'Facebook:b'], f.placement);
    await removeSource(ctx, 'Facebook', 'a');
    expect(ctx.store.get().lists.facebook.map((s) => s.id)).toEqual(['b']);
    expect([...ctx.store.get().hidden]).toEqual(['Facebook:b']);
    expect(cloud.calls).toEqual(['delete a']);
    expect(engine.calls).toEqual(['forget a']);
    expect(f.assigned).toEqual([['a', null]]);
  });

  it('a failed write restores the lists and touches nothing else', async () => {
    const ctx = context(initial, ['Facebook:a']);
    const error = new Error('offline');
    cloud.fail.delete = error;
    await removeSource(ctx, 'Facebook', 'a');
    expect(ctx.store.get().lists).toEqual(initial);
    expect([...ctx.store.get().hidden]).toEqual(['Facebook:a']);
    expect(engine.calls).toEqual([]);
    expect(rec.lines).toEqual([{ level: 'warn', text: '[RH] deleteUserSource failed — reverting (a):', detail: [error] }]);
  });

  it('does nothing while the feed lock is on', async () => {
    locked = true;
    const ctx = context(initial);
    await removeSource(ctx, 'Facebook', 'a');
    expect(ctx.store.get().lists).toBe(initial);
    expect(cloud.calls).toEqual([]);
  });
});

describe('toggleSource', () => {
  it.each([
    ['hide', [] as string[], [], 'visible a=false', ['Facebook:a'], []],
    ['show', ['Facebook:a'], [], 'visible a=true', [], ['refreshAfterShown']],
    ['hide, write fails: shown again', [], ['visible'], 'visible a=false', [], []],
    ['show, write fails: hidden again, refresh still started', ['Facebook:a'], ['visible'], 'visible a=true', ['Facebook:a'], ['refreshAfterShown']],
  ])('%s', async (_name, hidden, fail, call, wantHidden, wantEngine) => {
    if (fail.length) cloud.fail.visible = new Error('offline');
    const ctx = context(lists({ facebook: [src('a', 'x')] }), hidden);
    await toggleSource(ctx, 'Facebook:a');
    expect(cloud.calls).toEqual([call]);
    expect([...ctx.store.get().hidden]).toEqual(wantHidden);
    expect(engine.calls).toEqual(wantEngine);
    expect(rec.texts()).toEqual(fail.length ? ['[RH] toggle visible failed — reverting (Facebook:a):'] : []);
  });

  it('the row id is everything after the first ":"', async () => {
    await toggleSource(context(), 'Spotify:https://x.test/a:b');
    expect(cloud.calls).toEqual(['visible https://x.test/a:b=false']);
  });

  it('does nothing while the feed lock is on', async () => {
    locked = true;
    const ctx = context(lists({}), ['Facebook:a']);
    await toggleSource(ctx, 'Facebook:a');
    expect([...ctx.store.get().hidden]).toEqual(['Facebook:a']);
    expect(cloud.calls).toEqual([]);
  });
});

describe('a failed write while other edits landed', () => {
  /** The cloud, with chosen calls ("upsert <identity>", "delete <id>", "visible <id>") held until settled. */
  function holding() {
    const held = new Map<string, { wait: Promise<void>; ok(): void; fail(e: Error): void }>();
    const gate = (label: string) => held.get(label)?.wait ?? Promise.resolve();
    const via: CloudSources = {
      upsertUserSourceByIdent: async (user, source, network, position) => {
        await gate(`upsert ${sourceIdentity(source)}`);
        return cloud.upsertUserSourceByIdent(user, source, network, position);
      },
      deleteUserSource: async (id) => {
        await gate(`delete ${id}`);
        return cloud.deleteUserSource(id);
      },
      setUserSourceVisible: async (id, visible) => {
        await gate(`visible ${id}`);
        return cloud.setUserSourceVisible(id, visible);
      },
      pushSourceAlias: (...args) => cloud.pushSourceAlias(...args),
    };
    const hold = (label: string) => {
      let ok = () => {};
      let fail = (_e: Error) => {};
      const wait = new Promise<void>((res, rej) => {
        ok = res;
        fail = rej;
      });
      held.set(label, { wait, ok, fail });
      return { ok, fail };
    };
    return { via, hold };
  }
  const fbIds = (ctx: SourceOpsContext) => ctx.store.get().lists.facebook.map((s) => s.id);

  it('a failed add takes out only its own source; an add made meanwhile stays', async () => {
    const { via, hold } = holding();
    const ctx = context(lists({ facebook: [src('a', 'x')] }), [], undefined, via);
    const first = hold('upsert first');
    const failing = addSource(ctx, 'Facebook', 'first', 'first');
    await addSource(ctx, 'Facebook', 'second', 'second');
    first.fail(new Error('offline'));
    await expect(failing).rejects.toThrow('offline');
    expect(fbIds(ctx)).toEqual(['a', 'row-1']);
    expect(loadSources().facebook.map((s) => s.id)).toEqual(['a', 'row-1']);
  });

  it.each([
    ['an add', async (ctx: SourceOpsContext) => addSource(ctx, 'Facebook', 'new', 'new'), ['a', 'b', 'c', 'row-1']],
    ['a removal of the source after it', async (ctx: SourceOpsContext) => removeSource(ctx, 'Facebook', 'c'), ['a', 'b']],
    ['a removal of the source before it', async (ctx: SourceOpsContext) => removeSource(ctx, 'Facebook', 'a'), ['b', 'c']],
    ['an add of the same profile again', async (ctx: SourceOpsContext) => addSource(ctx, 'Facebook', 'Y', 'Y'), ['a', 'c', 'row-1']],
  ])('a failed removal puts the source back at its place and keeps what was done meanwhile: %s', async (_name, meanwhile, want) => {
    const { via, hold } = holding();
    const ctx = context(lists({ facebook: [src('a', 'x'), src('b', 'y'), src('c', 'z')] }), [], undefined, via);
    const write = hold('delete b');
    const removal = removeSource(ctx, 'Facebook', 'b');
    await meanwhile(ctx);
    write.fail(new Error('offline'));
    await removal;
    expect(fbIds(ctx)).toEqual(want);
  });

  it('a failed hide shows only that source again; a hide made meanwhile stays', async () => {
    const { via, hold } = holding();
    const ctx = context(lists({ facebook: [src('a', 'x'), src('b', 'y')] }), [], undefined, via);
    const write = hold('visible a');
    const hiding = toggleSource(ctx, 'Facebook:a');
    await toggleSource(ctx, 'Facebook:b');
    write.fail(new Error('offline'));
    await hiding;
    expect([...ctx.store.get().hidden]).toEqual(['Facebook:b']);
  });

  // A sign-out empties the lists in memory; a switch of account replaces them. Either
  // way an edit that fails afterwards must not put the previous user's source or hidden
  // key into lists that are no longer theirs.
  it.each([
    ['signed out', null],
    ['another user signed in', 'user-2'],
  ])('after the user changed (%s) a failed write takes nothing back', async (_name, next) => {
    const { via, hold } = holding();
    let session: string | null = U;
    const ctx = { ...context(lists({ facebook: [src('a', 'x')] }), ['Facebook:b'], undefined, via), userId: () => session };
    const removal = hold('delete a');
    const showing = hold('visible b');
    const edits = [removeSource(ctx, 'Facebook', 'a'), toggleSource(ctx, 'Facebook:b')];
    session = next;
    ctx.store.clearInMemory(lists({}));
    removal.fail(new Error('offline'));
    showing.fail(new Error('offline'));
    await Promise.all(edits);
    expect(ctx.store.get().lists).toEqual(lists({}));
    expect([...ctx.store.get().hidden]).toEqual([]);
    expect(loadSources().facebook).toEqual([]);
    expect([...loadHiddenSources()]).toEqual([]);
  });
});
