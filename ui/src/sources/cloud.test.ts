import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SourceLists } from '../engine/networks';
import { getSourceAlias, setSourceAlias } from './aliases';
import {
  createSyncGenerations,
  fetchUserSources,
  mergeAndSync,
  SOURCES_OWNER_KEY,
  syncSourcesOnSignIn,
  type SignInSyncDeps,
} from './cloud';
import { loadHiddenSources, loadSources } from './storage';
import { FakeCloud, installBrowserGlobals, lists, makeStore, recordingLog, row, src, type MemoryWebStorage } from './testing/fakes';

const U = 'user-1';
const OLD = '2030-01-01T00:00:00.000Z';
const NEWER = '2030-06-01T00:00:00.000Z';

let storage: MemoryWebStorage;
let cloud: FakeCloud;
let rec: ReturnType<typeof recordingLog>;
beforeEach(() => {
  ({ storage } = installBrowserGlobals());
  cloud = new FakeCloud();
  rec = recordingLog();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const ctx = () => ({ cloud, log: rec.log });
const ids = (l: SourceLists, key: keyof SourceLists) => l[key].map((s) => s.id);

describe('pull-only read', () => {
  it('lists rows in position order, leaves out tombstones, skips unknown platforms with a warning', async () => {
    cloud.add(U, row('r2', 'youtube', 'chan', { position: 1, visible: false }));
    cloud.add(U, row('r1', 'YouTube', 'first', { position: 0 }));
    cloud.add(U, row('r3', 'youtube', 'gone', { position: 2, deleted_at: NEWER }));
    cloud.add(U, row('r4', 'myspace', 'tom', { position: 3 }));
    cloud.add('someone-else', row('r9', 'youtube', 'theirs'));
    const res = await fetchUserSources(ctx(), U);
    expect(res.sources.youtube).toEqual([
      { id: 'r1', nazov: 'first', url: '', scrapeQuery: 'first', updatedAt: OLD, deletedAt: null },
      { id: 'r2', nazov: 'chan', url: '', scrapeQuery: 'chan', updatedAt: OLD, deletedAt: null },
    ]);
    expect(res.hiddenKeys).toEqual(['YouTube:r2']);
    const warn = rec.lines.find((l) => l.text === '[RH] user_sources: unknown platform, skipping row');
    expect(warn?.detail[0]).toMatchObject({ id: 'r4' });
  });

  it('a failed read fails', async () => {
    cloud.fail.read = new Error('offline');
    await expect(fetchUserSources(ctx(), U)).rejects.toThrow('offline');
  });
});

describe('alias pull', () => {
  it('the cloud alias wins; a local alias for a row without one is written to the cloud', async () => {
    setSourceAlias('Facebook', '111', 'Local name');
    setSourceAlias('Facebook', '222', 'Only here');
    setSourceAlias('Facebook', '333', 'Tombstoned');
    cloud.add(U, row('a', 'facebook', '111', { alias: 'Cloud name' }));
    cloud.add(U, row('b', 'facebook', '222', { alias: '  ' }));
    cloud.add(U, row('c', 'facebook', '333', { deleted_at: NEWER }));
    await fetchUserSources(ctx(), U);
    expect(getSourceAlias('Facebook', '111')).toBe('Cloud name');
    expect(getSourceAlias('Facebook', '222')).toBe('Only here');
    expect(cloud.pushedAliases).toEqual([['Facebook', '222', 'Only here']]);
  });
});

describe('merge', () => {
  type Case = {
    name: string;
    local: SourceLists;
    rows: ReturnType<typeof row>[];
    want: Partial<Record<keyof SourceLists, string[]>>;
    hidden?: string[];
    upserts?: string[];
  };
  const cases: Case[] = [
    {
      name: 'a local source absent from the cloud is uploaded at its index and takes the answered id',
      local: lists({ instagram: [src('r1', 'kept', { updatedAt: OLD }), src('tmp', 'fresh', { updatedAt: NEWER })] }),
      rows: [row('r1', 'instagram', 'kept', { updated_at: NEWER })],
      want: { instagram: ['r1', 'row-1'] },
      upserts: ['upsert Instagram/fresh@1'],
    },
    {
      name: 'a tombstone newer than the local source removes it',
      local: lists({ facebook: [src('r1', 'gone', { updatedAt: OLD })] }),
      rows: [row('r1', 'facebook', 'gone', { updated_at: NEWER, deleted_at: NEWER })],
      want: { facebook: [] },
      upserts: [],
    },
    {
      name: 'a local source newer than the tombstone revives the row under its id, visible',
      local: lists({ facebook: [src('tmp', 'back', { updatedAt: NEWER })] }),
      rows: [row('r7', 'facebook', 'back', { updated_at: OLD, deleted_at: OLD, visible: false })],
      want: { facebook: ['r7'] },
      hidden: [],
      upserts: ['upsert Facebook/back@0'],
    },
    {
      name: 'a local source without updatedAt never wins',
      local: lists({ youtube: [src('r1', 'chan', { nazov: 'Local name' })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: '1970-01-01T00:00:00.001Z', visible: false })],
      want: { youtube: ['r1'] },
      hidden: ['YouTube:r1'],
      upserts: [],
    },
    {
      name: 'at equal times the row wins',
      local: lists({ youtube: [src('tmp', 'chan', { nazov: 'Local', updatedAt: OLD })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: '2030-01-01T00:00:00Z' })],
      want: { youtube: ['r1'] },
      upserts: [],
    },
    {
      name: 'identity matches are case-sensitive',
      local: lists({ youtube: [src('tmp', 'Chan', { updatedAt: OLD })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: NEWER })],
      want: { youtube: ['row-1', 'r1'] },
      upserts: ['upsert YouTube/Chan@0'],
    },
    {
      name: 'cloud-only rows follow the device sources of their network in position order',
      local: lists({ bluesky: [src('r5', 'mine', { updatedAt: OLD })] }),
      rows: [
        row('r6', 'bluesky', 'b', { position: 2 }),
        row('r5', 'bluesky', 'mine', { position: 0, updated_at: NEWER }),
        row('r4', 'bluesky', 'a', { position: 1, visible: false }),
        row('rx', 'orkut', 'x', { position: 3 }),
        row('rt', 'bluesky', 'dead', { position: 4, deleted_at: OLD }),
      ],
      want: { bluesky: ['r5', 'r4', 'r6'] },
      hidden: ['Bluesky:r4'],
    },
    {
      name: 'local sources marked deleted are skipped',
      local: lists({ threads: [src('x', 'x', { deletedAt: OLD, updatedAt: NEWER })] }),
      rows: [],
      want: { threads: [] },
      upserts: [],
    },
  ];

  it.each(cases)('$name', async (c) => {
    for (const r of c.rows) cloud.add(U, r);
    const res = await mergeAndSync(ctx(), U, c.local);
    for (const [key, want] of Object.entries(c.want)) expect(ids(res.sources, key as keyof SourceLists)).toEqual(want);
    if (c.hidden) expect(res.hiddenKeys).toEqual(c.hidden);
    if (c.upserts) expect(cloud.calls.filter((x) => x.startsWith('upsert'))).toEqual(c.upserts);
  });

  it('a winning local source keeps its fields, is visible and its old hidden key is not carried over', async () => {
    cloud.add(U, row('r1', 'facebook', '42', { visible: false, updated_at: OLD }));
    const local = lists({ facebook: [src('r1', '42', { nazov: 'Named', updatedAt: NEWER })] });
    const res = await mergeAndSync(ctx(), U, local);
    expect(res.sources.facebook).toEqual([{ ...local.facebook[0], id: 'r1' }]);
    expect(res.hiddenKeys).toEqual([]);
    expect(cloud.rows[0]).toMatchObject({ visible: true, position: 0 });
  });

  it('a failed upload is logged, its source keeps its id, and the others complete', async () => {
    cloud.failUpsertFor.add('bad');
    const local = lists({
      instagram: [src('t1', 'good', { updatedAt: NEWER }), src('t2', 'bad', { nazov: 'Bad one', updatedAt: NEWER })],
    });
    const res = await mergeAndSync(ctx(), U, local);
    expect(ids(res.sources, 'instagram')).toEqual(['row-1', 't2']);
    expect(rec.texts()).toContain('[RH] mergeAndSync pushing 2 local-favored rows to cloud');
    expect(rec.texts()).toContain('[RH] mergeAndSync push failed for Bad one:');
    expect(rec.texts()).toContain(
      '[RH] mergeAndSync done: merged=2 (fb=0 ig=2 yt=0 bsky=0 tt=0 pin=0 th=0), hidden=0, pushed=1, renames=1',
    );
  });

  it('a failed read fails without uploading', async () => {
    cloud.fail.read = new Error('offline');
    await expect(mergeAndSync(ctx(), U, lists({ facebook: [src('a', 'a', { updatedAt: NEWER })] }))).rejects.toThrow();
    expect(cloud.calls).toEqual([`read ${U}`]);
  });
});

describe('sign-in sync', () => {
  const user = { id: U, email: 'u@example.test' };
  const marks = (owner: string | null, synced: boolean) => {
    if (owner) storage.setItem(SOURCES_OWNER_KEY, owner);
    if (synced) storage.setItem(`rh-cloud-synced-once-${U}`, OLD);
  };
  const deps = (store = makeStore()): SignInSyncDeps => ({ cloud, log: rec.log, store, now: () => Date.parse(NEWER) });

  it.each([
    ['first sign-in on this device', null, false, 'pull-only', 'owner=none'],
    ['another user owns the stored lists', 'user-0', true, 'pull-only', 'owner=user-0 MISMATCH'],
    ['this user synced here before and owns the lists', U, true, 'merged', `owner=${U}`],
    ['synced before, no owner recorded', null, true, 'merged', 'owner=none'],
  ])('%s: %s', async (_name, owner, synced, mode, ownerText) => {
    marks(owner, synced);
    cloud.add(U, row('r1', 'facebook', 'cloudy', { updated_at: OLD }));
    const store = makeStore(lists({ facebook: [src('l1', 'local', { updatedAt: NEWER })] }));
    expect(await syncSourcesOnSignIn(deps(store), user, () => true)).toBe('synced');
    const want = mode === 'pull-only' ? ['r1'] : ['row-1', 'r1'];
    expect(ids(store.get().lists, 'facebook')).toEqual(want);
    expect(cloud.calls.some((c) => c.startsWith('upsert'))).toBe(mode === 'merged');
    expect(rec.texts()).toContain(
      `[RH] user_sources ${mode} for u@example.test (hasFlag=${synced}, ${ownerText}): fb=${want.length} ig=0 yt=0 hidden=0`,
    );
    expect(store.get().synced).toBe(true);
    expect(storage.getItem(SOURCES_OWNER_KEY)).toBe(U);
    expect(storage.getItem(`rh-cloud-synced-once-${U}`)).toBe(NEWER);
    expect(ids(loadSources(), 'facebook')).toEqual(want);
  });

  it('replaces the hidden set with the rows that are not visible', async () => {
    cloud.add(U, row('r1', 'youtube', 'c', { visible: false }));
    const store = makeStore(lists({}), ['Facebook:stale']);
    await syncSourcesOnSignIn(deps(store), user, () => true);
    expect([...store.get().hidden]).toEqual(['YouTube:r1']);
    expect([...loadHiddenSources()]).toEqual(['YouTube:r1']);
  });

  it('keeps sources added while the request ran, by identity ignoring case', async () => {
    let release = () => {};
    cloud.gate = new Promise((r) => (release = r));
    cloud.add(U, row('r1', 'instagram', 'nasa'));
    const store = makeStore();
    const run = syncSourcesOnSignIn(deps(store), user, () => true);
    store.setLists(lists({ instagram: [src('n1', 'NASA'), src('n2', 'esa')], youtube: [src('n3', 'yt')] }));
    release();
    await run;
    expect(ids(store.get().lists, 'instagram')).toEqual(['r1', 'n2']);
    expect(ids(store.get().lists, 'youtube')).toEqual(['n3']);
    expect(rec.texts()).toContain('[RH] cloud-sync salvage: appended local extras (fb=0 ig=1 yt=1)');
  });

  it('an overtaken run changes nothing', async () => {
    let release = () => {};
    cloud.gate = new Promise((r) => (release = r));
    cloud.add(U, row('r1', 'facebook', 'x'));
    const gens = createSyncGenerations();
    const store = makeStore(lists({ facebook: [src('l', 'local')] }));
    const run = syncSourcesOnSignIn(deps(store), user, gens.begin());
    gens.begin();
    release();
    expect(await run).toBe('dropped');
    expect(ids(store.get().lists, 'facebook')).toEqual(['l']);
    expect(store.get().synced).toBe(false);
    expect(storage.getItem(SOURCES_OWNER_KEY)).toBeNull();
    expect(rec.texts().some((t) => t.startsWith('[RH] user_sources pull-only'))).toBe(false);
  });

  it('a failure keeps lists, hidden set and marks and leaves the sources not synced', async () => {
    marks(U, true);
    cloud.fail.read = new Error('offline');
    const before = lists({ facebook: [src('l', 'local')] });
    const store = makeStore(before, ['Facebook:l']);
    store.setSynced(true);
    expect(await syncSourcesOnSignIn(deps(store), user, () => true)).toBe('failed');
    expect(store.get()).toMatchObject({ lists: before, synced: false });
    expect([...store.get().hidden]).toEqual(['Facebook:l']);
    expect(storage.getItem(`rh-cloud-synced-once-${U}`)).toBe(OLD);
    expect(rec.lines.at(-1)).toMatchObject({ level: 'warn', text: '[RH] user_sources sync failed (keeping local cache):' });
  });

  it('generations: only the latest run is current, and invalidate ends it', () => {
    const g = createSyncGenerations();
    const a = g.begin();
    const b = g.begin();
    expect([a(), b()]).toEqual([false, true]);
    g.invalidate();
    expect(b()).toBe(false);
  });
});
