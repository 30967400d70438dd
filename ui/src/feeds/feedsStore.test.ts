import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Network, SourceLists } from '../engine/networks';
import { addSource, removeSource, type SourceOpsContext } from '../sources/operations';
import { FakeCloud, fakeEngine, installBrowserGlobals, lists, makeStore, recordingLog, src } from '../sources/testing/fakes';
import type { CustomFeed } from './feedModel';
import type { FeedsCloud, FetchedFeeds } from './feedsCloud';
import { ACTIVE_FEED_KEY, createFeedsStore, type FeedsStore } from './feedsStore';

interface Deferred {
  promise: Promise<void>;
  release(): void;
}
const deferred = (): Deferred => {
  let release!: () => void;
  const promise = new Promise<void>((r) => (release = r));
  return { promise, release };
};

/** The three tables in memory, per user; any call can be held back or made to fail by its label. */
class FakeFeedsCloud implements FeedsCloud {
  feeds: { user: string; id: string; name: string; position: number }[] = [];
  placements: { user: string; source: string; feed: string }[] = [];
  readonly calls: string[] = [];
  readonly failing = new Map<string, Error>();
  readonly holds = new Map<string, Deferred>();
  private next = 1;

  hold(label: string): Deferred {
    const d = deferred();
    this.holds.set(label, d);
    return d;
  }

  private async step(label: string): Promise<void> {
    this.calls.push(label);
    await Promise.resolve();
    const held = this.holds.get(label);
    if (held) {
      this.holds.delete(label);
      await held.promise;
    }
    const error = this.failing.get(label);
    if (error) {
      this.failing.delete(label);
      throw error;
    }
  }

  seed(user: string, feeds: CustomFeed[]): void {
    for (const f of feeds) {
      this.feeds.push({ user, id: f.id, name: f.name, position: f.position });
      for (const s of f.sourceIds) this.placements.push({ user, source: s, feed: f.id });
    }
  }

  positions(user: string): Record<string, number> {
    return Object.fromEntries(this.feeds.filter((f) => f.user === user).map((f) => [f.id, f.position]));
  }

  placed(user: string): Record<string, string> {
    return Object.fromEntries(this.placements.filter((p) => p.user === user).map((p) => [p.source, p.feed]));
  }

  async fetchFeeds(user: string): Promise<FetchedFeeds> {
    await this.step(`fetch ${user}`);
    const feeds = this.feeds
      .filter((f) => f.user === user)
      .sort((a, b) => a.position - b.position)
      .map((f) => ({
        id: f.id,
        name: f.name,
        position: f.position,
        sourceIds: this.placements.filter((p) => p.user === user && p.feed === f.id).map((p) => p.source),
      }));
    return { feeds, rhovexName: null };
  }

  async insertFeed(user: string, name: string, position: number): Promise<CustomFeed> {
    await this.step(`insert ${name}@${position}`);
    const id = `feed-${this.next++}`;
    this.feeds.push({ user, id, name, position });
    return { id, name, position, sourceIds: [] };
  }

  async updateFeedName(user: string, id: string, name: string): Promise<void> {
    await this.step(`name ${id}=${name}`);
    for (const f of this.feeds) if (f.user === user && f.id === id) f.name = name;
  }

  async updateFeedPosition(user: string, id: string, position: number): Promise<void> {
    await this.step(`position ${id}=${position}`);
    for (const f of this.feeds) if (f.user === user && f.id === id) f.position = position;
  }

  async deleteFeed(user: string, id: string): Promise<void> {
    await this.step(`delete ${id}`);
    this.feeds = this.feeds.filter((f) => !(f.user === user && f.id === id));
    this.placements = this.placements.filter((p) => !(p.user === user && p.feed === id));
  }

  async placeSource(user: string, source: string, feed: string): Promise<void> {
    await this.step(`place ${source}→${feed}`);
    this.placements = this.placements.filter((p) => !(p.user === user && p.source === source));
    this.placements.push({ user, source, feed });
  }

  async unplaceSource(user: string, source: string): Promise<void> {
    await this.step(`unplace ${source}`);
    this.placements = this.placements.filter((p) => !(p.user === user && p.source === source));
  }
}

const U = 'user-1';
const V = 'user-2';
const feed = (id: string, position: number, sourceIds: string[] = [], name = id.toUpperCase()): CustomFeed => ({
  id,
  name,
  position,
  sourceIds,
});

let cloud: FakeFeedsCloud;
let rec: ReturnType<typeof recordingLog>;
let storage: Map<string, string>;
let locked: boolean;
let sourceLists: SourceLists;

beforeEach(() => {
  installBrowserGlobals();
  cloud = new FakeFeedsCloud();
  rec = recordingLog();
  storage = new Map();
  locked = false;
  sourceLists = lists({});
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function makeFeeds(): FeedsStore {
  return createFeedsStore({
    cloud,
    lists: () => sourceLists,
    feedLocked: () => locked,
    storage: { set: (k, v) => void storage.set(k, v), remove: (k) => void storage.delete(k) },
    log: rec.log,
  });
}

/** Lets every pending promise settle. */
const settle = () => new Promise<void>((r) => setTimeout(r, 0));

async function loadedFor(user: string, seeded: CustomFeed[]): Promise<FeedsStore> {
  cloud.seed(user, seeded);
  const store = makeFeeds();
  store.setUser(user);
  await settle();
  expect(store.get().loaded).toBe(true);
  return store;
}

const shape = (store: FeedsStore) => store.get().feeds.map((f) => [f.id, f.name, f.position, [...f.sourceIds]]);

describe('loading', () => {
  it('loads the user’s feeds with their placements; the page starts on the all-sources feed', async () => {
    storage.set(ACTIVE_FEED_KEY, 'b');
    const store = await loadedFor(U, [feed('a', 0, ['s1']), feed('b', 1, ['s2'])]);
    expect(shape(store)).toEqual([
      ['a', 'A', 0, ['s1']],
      ['b', 'B', 1, ['s2']],
    ]);
    expect(store.get().activeFeedId).toBeNull();
    expect(storage.get(ACTIVE_FEED_KEY)).toBe('b');
  });

  it('a failed load disables the feeds and logs why', async () => {
    cloud.failing.set(`fetch ${U}`, new Error('boom'));
    const store = makeFeeds();
    store.setUser(U);
    await settle();
    expect(store.get()).toMatchObject({ loaded: false, feeds: [] });
    expect(rec.texts()).toContain('[RH] fetchFeeds failed — feeds disabled:');
  });

  it('drops a result that arrives after the user changed', async () => {
    cloud.seed(U, [feed('mine', 0)]);
    cloud.seed(V, [feed('theirs', 0)]);
    const held = cloud.hold(`fetch ${U}`);
    const store = makeFeeds();
    store.setUser(U);
    store.setUser(V);
    await settle();
    held.release();
    await settle();
    expect(store.get()).toMatchObject({ userId: V, loaded: true });
    expect(shape(store).map(([id]) => id)).toEqual(['theirs']);
  });
});

describe('create, rename and choose', () => {
  it('stores a trimmed name at the end and views the new feed', async () => {
    const store = await loadedFor(U, [feed('a', 0)]);
    await store.createFeed('  Guitars  ');
    expect(cloud.calls).toContain('insert Guitars@1');
    const made = store.get().feeds[1]!;
    expect(made).toMatchObject({ name: 'Guitars', position: 1, sourceIds: [] });
    expect(store.get().activeFeedId).toBe(made.id);
    expect(storage.get(ACTIVE_FEED_KEY)).toBe(made.id);
    store.selectFeed(null);
    expect(storage.has(ACTIVE_FEED_KEY)).toBe(false);
  });

  it('applies the name rule before any request', async () => {
    const store = await loadedFor(U, [feed('a', 0)]);
    const before = cloud.calls.length;
    await expect(store.createFeed('   ')).rejects.toThrow('Feed name must be 1–40 characters');
    await expect(store.renameFeed('a', 'x'.repeat(41))).rejects.toThrow('Feed name must be 1–40 characters');
    expect(cloud.calls.length).toBe(before);
  });

  it('renames in the backend first, then on the tab; without a user it fails', async () => {
    const store = await loadedFor(U, [feed('a', 0)]);
    await store.renameFeed('a', ' Drums ');
    expect(shape(store)[0]![1]).toBe('Drums');
    expect(cloud.feeds[0]!.name).toBe('Drums');
    await expect(makeFeeds().renameFeed('a', 'x')).rejects.toThrow('not logged in');
  });
});

describe('placing a source', () => {
  it('one placement per source, in memory and in the backend', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['s1']), feed('b', 1)]);
    await store.assignSourceToFeed('s1', 'b');
    expect(shape(store).map((f) => f[3])).toEqual([[], ['s1']]);
    expect(cloud.placed(U)).toEqual({ s1: 'b' });
    await store.assignSourceToFeed('s1', null);
    expect(cloud.placed(U)).toEqual({});
    expect(store.feedOfSource('s1')).toBeNull();
  });

  it('a failed write puts back only that source, keeping what changed while it ran', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['s1', 's2']), feed('b', 1)]);
    const held = cloud.hold('place s1→b');
    cloud.failing.set('place s1→b', new Error('500'));
    const move = store.assignSourceToFeed('s1', 'b');
    expect(store.feedOfSource('s1')).toBe('b');
    // Meanwhile: another source moves and a feed is renamed.
    await store.assignSourceToFeed('s2', 'b');
    await store.renameFeed('a', 'Renamed');
    held.release();
    await move;
    expect(shape(store)).toEqual([
      ['a', 'Renamed', 0, ['s1']],
      ['b', 'B', 1, ['s2']],
    ]);
    expect(rec.texts()).toContain('[RH] assignSourceToFeed failed — reverting:');
  });

  it('when an earlier write fails and a later one lands, the source stays where the later one put it', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['s1']), feed('b', 1), feed('c', 2)]);
    const first = cloud.hold('place s1→b');
    cloud.failing.set('place s1→b', new Error('500'));
    const toB = store.assignSourceToFeed('s1', 'b');
    const toC = store.assignSourceToFeed('s1', 'c');
    await toC;
    first.release();
    await toB;
    expect(store.feedOfSource('s1')).toBe('c');
    expect(cloud.placed(U)).toEqual({ s1: 'c' });
  });

  it('does nothing while the feed lock is on', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['s1']), feed('b', 1)]);
    locked = true;
    await store.assignSourceToFeed('s1', 'b');
    expect(store.feedOfSource('s1')).toBe('a');
    expect(cloud.calls.some((c) => c.startsWith('place'))).toBe(false);
  });

  it('a failure that settles after the user changed leaves the new user’s feeds alone', async () => {
    cloud.seed(V, [feed('v', 0)]);
    const store = await loadedFor(U, [feed('a', 0, ['s1']), feed('b', 1)]);
    const held = cloud.hold('place s1→b');
    cloud.failing.set('place s1→b', new Error('500'));
    const move = store.assignSourceToFeed('s1', 'b');
    store.setUser(V);
    await settle();
    held.release();
    await move;
    expect(shape(store)).toEqual([['v', 'V', 0, []]]);
  });
});

describe('reordering', () => {
  it('writes only the positions that changed', async () => {
    const store = await loadedFor(U, [feed('a', 0), feed('b', 1), feed('c', 2), feed('d', 3)]);
    await store.reorderFeeds(['c', 'a', 'b', 'd']);
    expect(cloud.calls.filter((c) => c.startsWith('position')).sort()).toEqual([
      'position a=1',
      'position b=2',
      'position c=0',
    ]);
    expect(cloud.positions(U)).toEqual({ c: 0, a: 1, b: 2, d: 3 });
    expect(shape(store).map(([id]) => id)).toEqual(['c', 'a', 'b', 'd']);
  });

  it('ignores an order that does not name every feed once', async () => {
    const store = await loadedFor(U, [feed('a', 0), feed('b', 1)]);
    await store.reorderFeeds(['b', 'x']);
    expect(shape(store).map(([id]) => id)).toEqual(['a', 'b']);
    expect(cloud.calls.some((c) => c.startsWith('position'))).toBe(false);
  });

  it('a failed write restores the order, takes back the writes that landed and keeps a rename made meanwhile', async () => {
    const store = await loadedFor(U, [feed('a', 0), feed('b', 1), feed('c', 2)]);
    const held = cloud.hold('position a=1');
    cloud.failing.set('position a=1', new Error('500'));
    const reorder = store.reorderFeeds(['c', 'a', 'b']);
    expect(shape(store).map(([id]) => id)).toEqual(['c', 'a', 'b']);
    await store.renameFeed('b', 'Bass');
    held.release();
    await reorder;
    expect(shape(store)).toEqual([
      ['a', 'A', 0, []],
      ['b', 'Bass', 1, []],
      ['c', 'C', 2, []],
    ]);
    expect(cloud.positions(U)).toEqual({ a: 0, b: 1, c: 2 });
    expect(rec.texts()).toContain('[RH] reorderFeeds failed — reverting:');
  });
});

describe('deleting a feed', () => {
  it('deleting the viewed feed views all sources; its sources stay listed and lose the placement', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['s1']), feed('b', 1)]);
    store.selectFeed('a');
    const removed: string[] = [];
    await store.deleteFeed('a', false, async (_n, id) => void removed.push(id));
    expect(removed).toEqual([]);
    expect(shape(store).map(([id]) => id)).toEqual(['b']);
    expect(store.get().activeFeedId).toBeNull();
    expect(storage.has(ACTIVE_FEED_KEY)).toBe(false);
    expect(cloud.placed(U)).toEqual({});
  });

  it('with its profiles: removes them one after the other in table order, then the feed', async () => {
    sourceLists = lists({ youtube: [src('y1', 'y')], facebook: [src('f1', 'f'), src('f2', 'g')] });
    const store = await loadedFor(U, [feed('a', 0, ['y1', 'f2', 'f1'])]);
    const order: string[] = [];
    await store.deleteFeed('a', true, async (network: Network, id) => {
      order.push(`${network}/${id}`);
      await settle();
    });
    expect(order).toEqual(['Facebook/f1', 'Facebook/f2', 'YouTube/y1']);
    expect(cloud.calls.at(-1)).toBe('delete a');
  });

  it('a failed delete fails and keeps the feed; the lock and unknown ids do nothing', async () => {
    const store = await loadedFor(U, [feed('a', 0)]);
    cloud.failing.set('delete a', new Error('500'));
    await expect(store.deleteFeed('a', false, async () => {})).rejects.toThrow('500');
    expect(shape(store).map(([id]) => id)).toEqual(['a']);
    await store.deleteFeed('nope', false, async () => {});
    locked = true;
    await store.deleteFeed('a', false, async () => {});
    expect(cloud.calls.filter((c) => c.startsWith('delete'))).toEqual(['delete a']);
  });
});

describe('with the source edits', () => {
  const NOW = Date.parse('2031-02-03T04:05:06.000Z');
  function ops(store: FeedsStore, sourcesCloud: FakeCloud, initial: SourceLists): SourceOpsContext {
    return {
      store: makeStore(initial),
      userId: () => U,
      cloud: sourcesCloud,
      engine: fakeEngine(),
      feedLocked: () => locked,
      now: () => NOW,
      log: rec.log,
      feeds: store.placement,
    };
  }

  it('an add while a custom feed is viewed ends with the canonical id in that feed', async () => {
    const store = await loadedFor(U, [feed('a', 0)]);
    store.selectFeed('a');
    const sourcesCloud = new FakeCloud();
    await addSource(ops(store, sourcesCloud, lists({})), 'Instagram', 'nasa', 'nasa');
    expect(shape(store)).toEqual([['a', 'A', 0, ['row-1']]]);
    expect(cloud.placed(U)).toEqual({ 'row-1': 'a' });
  });

  it('a failed add leaves the feed as it was', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['old'])]);
    store.selectFeed('a');
    const sourcesCloud = new FakeCloud();
    sourcesCloud.fail.upsert = new Error('500');
    await expect(addSource(ops(store, sourcesCloud, lists({})), 'Instagram', 'nasa', 'nasa')).rejects.toThrow();
    expect(shape(store)).toEqual([['a', 'A', 0, ['old']]]);
  });

  it('removing a source takes it out of its feed', async () => {
    const store = await loadedFor(U, [feed('a', 0, ['f1'])]);
    const ctx = ops(store, new FakeCloud(), lists({ facebook: [src('f1', 'f')] }));
    await removeSource(ctx, 'Facebook', 'f1');
    expect(shape(store)).toEqual([['a', 'A', 0, []]]);
    expect(cloud.calls).toContain('unplace f1');
  });
});
