import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { networkKey, networkTable, type Source, type SourceLists } from '../engine/networks';
import { getSourceAlias, setSourceAlias } from './aliases';
import {
  createSyncGenerations,
  fetchUserSources,
  mergeAndSync,
  SOURCES_OWNER_KEY,
  syncSourcesOnSignIn,
  type SignInSyncDeps,
} from './cloud';
import { adoptUploadedIds, mergeSources, pulledSources, salvageLocalExtras, syncMode } from './cloudMerge';
import { removeSource, type SourceOpsContext } from './operations';
import { loadHiddenSources, loadSources, sourceIdentity } from './storage';
import {
  FakeCloud,
  installBrowserGlobals,
  lists,
  makeStore,
  recordingLog,
  row,
  src,
  type MemoryWebStorage,
} from './testing/fakes';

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
const allIds = (l: SourceLists) => networkTable.flatMap((net) => ids(l, net.key));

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

describe('sync mode', () => {
  it.each([
    ['first sign-in on this device', { syncedOnce: false, owner: null }, true, false],
    ['first sign-in, another user owns the lists', { syncedOnce: false, owner: 'user-0' }, true, true],
    ['synced here before, but another user owns the lists', { syncedOnce: true, owner: 'user-0' }, true, true],
    ['synced here before and owns the lists', { syncedOnce: true, owner: U }, false, false],
    ['synced here before, no owner recorded', { syncedOnce: true, owner: null }, false, false],
  ])('%s', (_name, marks, pullOnly, otherOwner) => {
    expect(syncMode(marks, U)).toEqual({ pullOnly, otherOwner });
  });
});

describe('merge', () => {
  type Case = {
    name: string;
    local: SourceLists;
    rows: ReturnType<typeof row>[];
    want: Partial<Record<keyof SourceLists, string[]>>;
    hidden?: string[];
    /** Network/identity@index of each source to write back. */
    uploads?: string[];
  };
  const cases: Case[] = [
    {
      name: 'a local source absent from the cloud is uploaded at its index',
      local: lists({ instagram: [src('r1', 'kept', { updatedAt: OLD }), src('tmp', 'fresh', { updatedAt: NEWER })] }),
      rows: [row('r1', 'instagram', 'kept', { updated_at: NEWER })],
      want: { instagram: ['r1', 'tmp'] },
      uploads: ['Instagram/fresh@1'],
    },
    {
      name: 'a tombstone newer than the local source removes it',
      local: lists({ facebook: [src('r1', 'gone', { updatedAt: OLD })] }),
      rows: [row('r1', 'facebook', 'gone', { updated_at: NEWER, deleted_at: NEWER })],
      want: { facebook: [] },
      uploads: [],
    },
    {
      name: 'a local source newer than the tombstone revives the row under its id, visible',
      local: lists({ facebook: [src('tmp', 'back', { updatedAt: NEWER })] }),
      rows: [row('r7', 'facebook', 'back', { updated_at: OLD, deleted_at: OLD, visible: false })],
      want: { facebook: ['r7'] },
      hidden: [],
      uploads: ['Facebook/back@0'],
    },
    {
      name: 'a hidden source whose local change is newer becomes visible',
      local: lists({ youtube: [src('r1', 'chan', { updatedAt: NEWER })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: OLD, visible: false })],
      want: { youtube: ['r1'] },
      hidden: [],
      uploads: ['YouTube/chan@0'],
    },
    {
      name: 'a local source without updatedAt never wins',
      local: lists({ youtube: [src('r1', 'chan', { nazov: 'Local name' })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: '1970-01-01T00:00:00.001Z', visible: false })],
      want: { youtube: ['r1'] },
      hidden: ['YouTube:r1'],
      uploads: [],
    },
    {
      name: 'at equal times the row wins',
      local: lists({ youtube: [src('tmp', 'chan', { nazov: 'Local', updatedAt: OLD })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: '2030-01-01T00:00:00Z' })],
      want: { youtube: ['r1'] },
      uploads: [],
    },
    {
      name: 'identity matches are case-sensitive',
      local: lists({ youtube: [src('tmp', 'Chan', { updatedAt: OLD })] }),
      rows: [row('r1', 'youtube', 'chan', { updated_at: NEWER })],
      want: { youtube: ['tmp', 'r1'] },
      uploads: ['YouTube/Chan@0'],
    },
    {
      name: 'cloud-only rows follow the device sources of their network in position order',
      local: lists({ bluesky: [src('r5', 'mine', { updatedAt: OLD })] }),
      rows: [
        row('r5', 'bluesky', 'mine', { position: 0, updated_at: NEWER }),
        row('r4', 'bluesky', 'a', { position: 1, visible: false }),
        row('r6', 'bluesky', 'b', { position: 2 }),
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
      uploads: [],
    },
    {
      name: 'a profile whose row is stored under another case of its platform is listed once',
      local: lists({ youtube: [src('r1', 'chan', { updatedAt: NEWER })] }),
      rows: [row('r1', 'YouTube', 'chan', { updated_at: OLD }), row('r2', 'youtube', 'chan', { position: 1 })],
      want: { youtube: ['r1'] },
      uploads: ['YouTube/chan@0'],
    },
  ];

  it.each(cases)('$name', (c) => {
    const res = mergeSources(c.local, c.rows);
    for (const [key, want] of Object.entries(c.want)) expect(ids(res.sources, key as keyof SourceLists)).toEqual(want);
    if (c.hidden) expect(res.hiddenKeys).toEqual(c.hidden);
    if (c.uploads) {
      const uploads = res.uploads.map(({ network, index }) => {
        const s = res.sources[network.key][index] as Source;
        return `${network.wire}/${sourceIdentity(s)}@${index}`;
      });
      expect(uploads).toEqual(c.uploads);
    }
  });

  it('written back: each upload takes the id the backend answers, visible, at its index', async () => {
    cloud.add(U, row('r1', 'facebook', '42', { visible: false, updated_at: OLD }));
    const local = lists({
      facebook: [src('r1', '42', { nazov: 'Named', updatedAt: NEWER }), src('tmp', 'new', { updatedAt: NEWER })],
    });
    const res = await mergeAndSync(ctx(), U, local);
    expect(res.sources.facebook).toEqual([{ ...local.facebook[0], id: 'r1' }, { ...local.facebook[1], id: 'row-1' }]);
    expect(res.hiddenKeys).toEqual([]);
    expect(cloud.rows.map((r) => [r.id, r.visible, r.position])).toEqual([
      ['r1', true, 0],
      ['row-1', true, 1],
    ]);
    expect(rec.texts()).toContain(
      '[RH] mergeAndSync done: merged=2 (fb=2 ig=0 yt=0 bsky=0 tt=0 pin=0 th=0), hidden=0, pushed=2, renames=1',
    );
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
  /** Holds the next reads until the returned function is called. */
  const holdReads = () => {
    let release = () => {};
    cloud.gate = new Promise((r) => (release = r));
    return () => release();
  };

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
    const release = holdReads();
    cloud.add(U, row('r1', 'instagram', 'nasa'));
    const store = makeStore();
    const run = syncSourcesOnSignIn(deps(store), user, () => true);
    const added = { updatedAt: NEWER };
    store.setLists(lists({ instagram: [src('n1', 'NASA', added), src('n2', 'esa', added)], youtube: [src('n3', 'yt', added)] }));
    release();
    await run;
    expect(ids(store.get().lists, 'instagram')).toEqual(['r1', 'n2']);
    expect(ids(store.get().lists, 'youtube')).toEqual(['n3']);
    expect(rec.texts()).toContain('[RH] cloud-sync salvage: appended local extras (fb=0 ig=1 yt=1)');
  });

  it.each([
    ['a source the merge dropped for a newer tombstone', U, true, OLD],
    ['another user’s source, in a pull-only sync', 'user-0', true, OLD],
    ['another user’s source stamped after the sync began (a server clock ahead)', 'user-0', true, '2031-01-01T00:00:00Z'],
    ['a source of the lists in memory at a first sign-in', null, false, OLD],
  ])('a change meanwhile does not bring back %s', async (_name, owner, synced, heldAt) => {
    marks(owner, synced);
    cloud.add(U, row('r1', 'facebook', 'gone', { updated_at: NEWER, deleted_at: NEWER }));
    const held = src('r1', 'gone', { updatedAt: heldAt });
    const store = makeStore(lists({ facebook: [held] }));
    const release = holdReads();
    const run = syncSourcesOnSignIn(deps(store), user, () => true);
    store.setLists(lists({ facebook: [held, src('n1', 'new', { updatedAt: NEWER })] }));
    release();
    await run;
    expect(ids(store.get().lists, 'facebook')).toEqual(['n1']);
  });

  it('an overtaken run changes nothing', async () => {
    const release = holdReads();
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

describe('signing out and in as another user', () => {
  const A = 'user-a';
  const B = 'user-b';

  // A's lists are on the device and A is signed in; B has synced on this device before.
  // A removes a source, signs out while that write is pending, B signs in, and A's
  // write fails while B's lists are being read.
  it.each([
    ['A’s failed removal is undone while B’s read runs', false],
    ['A’s source reappears in memory while B’s read runs', true],
  ])('B sees and uploads nothing of A: %s', async (_name, forceBack) => {
    storage.setItem(SOURCES_OWNER_KEY, A);
    storage.setItem(`rh-cloud-synced-once-${A}`, OLD);
    storage.setItem(`rh-cloud-synced-once-${B}`, OLD);
    cloud.add(A, row('a1', 'facebook', 'a-page', { updated_at: OLD }));
    cloud.add(A, row('a2', 'youtube', 'a-chan', { updated_at: OLD }));
    cloud.add(B, row('b1', 'youtube', 'b-chan', { updated_at: OLD }));
    const aLists = lists({
      facebook: [src('a1', 'a-page', { updatedAt: OLD })],
      youtube: [src('a2', 'a-chan', { updatedAt: OLD }), src('a3', 'a-local', { updatedAt: NEWER })],
    });
    const store = makeStore(aLists, ['YouTube:a2']);
    store.setSynced(true);

    let session: string | null = A;
    let failDelete = (_e: Error) => {};
    const deleteWrite = new Promise<void>((_ok, fail) => (failDelete = fail));
    const ops: SourceOpsContext = {
      store,
      userId: () => session,
      cloud: { ...wrapCloud(cloud), deleteUserSource: () => deleteWrite },
      engine: null,
      feedLocked: () => false,
      now: () => Date.parse(NEWER),
      log: rec.log,
    };
    const removal = removeSource(ops, 'Facebook', 'a1');

    session = null;
    store.clearInMemory(lists({}));
    session = B;
    let release = () => {};
    cloud.gate = new Promise((r) => (release = r));
    const sync = syncSourcesOnSignIn(
      { cloud, log: rec.log, store, now: () => Date.parse('2030-07-01T00:00:00.000Z') },
      { id: B, email: 'b@example.test' },
      () => true,
    );
    failDelete(new Error('offline'));
    await removal;
    if (forceBack) store.setLists(aLists);
    release();
    expect(await sync).toBe('synced');

    const seenByB = [allIds(store.get().lists), allIds(loadSources()), [...store.get().hidden], [...loadHiddenSources()]];
    expect(seenByB).toEqual([['b1'], ['b1'], [], []]);
    expect(cloud.calls).toEqual([`read ${B}`]);
    expect(rec.texts()).toContain(
      `[RH] user_sources pull-only for b@example.test (hasFlag=true, owner=${A} MISMATCH): fb=0 ig=0 yt=1 hidden=0`,
    );
  });
});

/** The cloud's calls as plain functions, so one of them can be swapped. */
function wrapCloud(c: FakeCloud): SourceOpsContext['cloud'] {
  return {
    upsertUserSourceByIdent: (...a) => c.upsertUserSourceByIdent(...a),
    deleteUserSource: (id) => c.deleteUserSource(id),
    setUserSourceVisible: (id, v) => c.setUserSourceVisible(id, v),
    pushSourceAlias: (...a) => c.pushSourceAlias(...a),
  };
}

// ---------------------------------------------------------------------------
// Randomized check of the merge: seeded, so a failure names the case that shows it.

/** mulberry32: a small seeded generator of numbers in [0, 1). */
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface TableRow extends ReturnType<typeof row> {
  readonly user_id: string;
}

const ME = 'u';
const OTHERS = ['o', 'p'];
// Times repeat on purpose (ties), two texts name the same instant, and two cannot be read.
const TIMES = [
  undefined,
  '',
  'yesterday',
  '2030-01-01T00:00:00.000Z',
  '2030-01-01T00:00:00Z',
  '2030-02-01T00:00:00.000Z',
  '2030-03-01T00:00:00.000Z',
];
const SYNC_START = Date.parse('2030-12-01T00:00:00.000Z');
const ADDED_AT = '2030-12-02T00:00:00.000Z';
/** The backend stamps every write with its own clock, later than any time above. */
const WRITTEN_AT = '2031-01-01T00:00:00.000Z';
const PLATFORMS = ['facebook', 'youtube', 'spotify', 'YouTube', 'Facebook', 'orkut'];
const NETS = ['facebook', 'youtube', 'spotify'] as const;
const identities = (user: string) => (user === ME ? ['a', 'b', 'c', 'A', 'B'] : [`${user}.a`, `${user}.b`, `${user}.A`]);

function generate(seed: number) {
  const r = seeded(seed);
  const pick = <T,>(xs: readonly T[]): T => xs[Math.floor(r() * xs.length)] as T;
  const chance = (p: number) => r() < p;
  let serial = 0;

  const table: TableRow[] = [];
  for (const user of [ME, ...OTHERS]) {
    const n = Math.floor(r() * 9);
    for (let i = 0; i < n; i++) {
      const platform = pick(PLATFORMS);
      const identifier = pick(identities(user));
      if (table.some((t) => t.user_id === user && t.platform === platform && t.identifier === identifier)) continue;
      const time = pick(TIMES.slice(1)) as string;
      const dead = chance(0.25);
      table.push({
        ...row(`${user}:r${serial++}`, platform, identifier, {
          visible: chance(0.7),
          position: Math.floor(r() * 6),
          updated_at: time,
          deleted_at: dead ? time : null,
        }),
        user_id: user,
      });
    }
  }

  // The device's lists as their owner left them: some of the owner's rows as sources
  // (some edited since, some removed locally) and sources only on the device.
  const owner = pick([null, ME, ...OTHERS]);
  const marks = { owner, syncedOnce: owner === ME ? true : chance(0.5) };
  const device: Record<string, Source[]> = Object.fromEntries(networkTable.map((n) => [n.key, []]));
  const taken = (key: string, identity: string) => device[key]!.some((s) => !s.deletedAt && sourceIdentity(s) === identity);
  if (owner === null) {
    device.facebook!.push(src('d1', 'NASA', { scrapeQuery: undefined }), src('d2', 'BBC', { scrapeQuery: undefined }));
  } else {
    for (const t of table) {
      const net = networkTable.find((n) => n.key === t.platform.toLowerCase());
      if (t.user_id !== owner || !net || !chance(0.6) || taken(net.key, t.identifier)) continue;
      device[net.key]!.push(
        src(t.id, t.identifier, { updatedAt: chance(0.5) ? t.updated_at : pick(TIMES), deletedAt: chance(0.1) ? OLD : null }),
      );
    }
    for (let i = Math.floor(r() * 4); i > 0; i--) {
      const key = pick(NETS);
      const identity = pick(identities(owner));
      if (taken(key, identity)) continue;
      const named = chance(0.5);
      device[key]!.push(
        src(`${owner}:t${serial++}`, named ? `Name of ${identity}` : identity, {
          scrapeQuery: named ? identity : undefined,
          updatedAt: pick(TIMES),
        }),
      );
    }
  }
  const local = device as unknown as SourceLists;
  const read = (user: string) =>
    table
      .filter((t) => t.user_id === user)
      .sort((x, y) => x.position - y.position)
      .map(({ user_id: _, ...rest }) => rest);

  // While the sync runs, this user adds sources, and an edit of the owner's may put
  // one of the owner's sources back into memory; the lists in memory at the start are
  // the device's or, after a sign-out, empty.
  const before = chance(0.3) ? lists({}) : local;
  const current: Record<string, Source[]> = Object.fromEntries(networkTable.map((n) => [n.key, [...before[n.key]]]));
  const addedMeanwhile: [string, Source][] = [];
  for (let i = Math.floor(r() * 3); i > 0; i--) {
    const key = pick(NETS);
    const s = src(`${ME}:n${serial++}`, pick(identities(ME)), { updatedAt: ADDED_AT });
    if (current[key]!.some((x) => sourceIdentity(x).toLowerCase() === sourceIdentity(s).toLowerCase())) continue;
    current[key]!.push(s);
    addedMeanwhile.push([key, s]);
  }
  const stale = networkTable.flatMap((n) => local[n.key].map((s) => [n.key, s] as const));
  if (stale.length > 0 && chance(0.5)) {
    const [key, s] = pick(stale);
    if (!current[key]!.some((x) => x.id === s.id)) current[key]!.push(s);
  }

  return { r, table, read, marks, local, before, current: current as unknown as SourceLists, addedMeanwhile };
}

/** What the backend does with the uploads: the conflict rule on (user, platform, identifier); some fail. */
function writeBack(
  table: TableRow[],
  merged: ReturnType<typeof mergeSources>,
  fails: () => boolean,
): { answers: (string | null)[]; failed: Set<string> } {
  const failed = new Set<string>();
  const answers = merged.uploads.map(({ network, index }) => {
    const s = merged.sources[network.key][index] as Source;
    const identifier = sourceIdentity(s);
    if (fails()) {
      failed.add(`${network.key}:${identifier}`);
      return null;
    }
    const platform = networkKey(network.wire);
    const i = table.findIndex((t) => t.user_id === ME && t.platform === platform && t.identifier === identifier);
    const fields = { visible: true, position: index, deleted_at: null, updated_at: WRITTEN_AT };
    if (i >= 0) {
      table[i] = { ...(table[i] as TableRow), ...fields };
      return (table[i] as TableRow).id;
    }
    const id = `${ME}:w${table.length}`;
    table.push({ ...row(id, platform, identifier, fields), user_id: ME });
    return id;
  });
  return { answers, failed };
}

/** The lists as the rows carry them: per network, ids and identities in order (names and links stay on the device). */
const carried = (l: SourceLists) =>
  Object.fromEntries(networkTable.map((n) => [n.key, l[n.key].map((s) => `${s.id}=${sourceIdentity(s)}`)]));

describe('the merge, over generated devices and tables', () => {
  const seeds = Array.from({ length: 400 }, (_, i) => i + 1);

  /** One sign-in sync without I/O: mode, read, merge, write-back. */
  function signIn(c: ReturnType<typeof generate>, local: SourceLists, marks: ReturnType<typeof generate>['marks']) {
    const mode = syncMode(marks, ME);
    const rows = c.read(ME);
    if (mode.pullOnly) {
      const pulled = pulledSources(rows);
      return { mode, hiddenKeys: pulled.hiddenKeys, sources: pulled.sources, uploads: 0, failed: new Set<string>() };
    }
    const merged = mergeSources(local, rows);
    const { answers, failed } = writeBack(c.table, merged, () => c.r() < 0.2);
    const { sources } = adoptUploadedIds(merged.sources, merged.uploads, answers);
    return { mode, hiddenKeys: merged.hiddenKeys, sources, uploads: merged.uploads.length, failed };
  }

  it('merging again what a sync wrote back changes nothing and writes only what failed', () => {
    for (const seed of seeds) {
      const c = generate(seed);
      const first = signIn(c, c.local, c.marks);
      const again = mergeSources(first.sources, c.read(ME));
      const rewritten = again.uploads.map(({ network, index }) => {
        return `${network.key}:${sourceIdentity(again.sources[network.key][index] as Source)}`;
      });
      expect(carried(again.sources), `seed ${seed}`).toEqual(carried(first.sources));
      expect([...again.hiddenKeys].sort(), `seed ${seed}`).toEqual([...first.hiddenKeys].sort());
      expect(rewritten.filter((k) => !first.failed.has(k)), `seed ${seed}`).toEqual([]);
    }
  });

  it('no id or identity of another user ever reaches the lists or the uploads; sources added meanwhile stay', () => {
    for (const seed of seeds) {
      const c = generate(seed);
      const foreign = new Set<string>();
      for (const t of c.table) if (t.user_id !== ME) foreign.add(t.id).add(t.identifier);
      if (c.marks.owner !== null && c.marks.owner !== ME) {
        for (const n of networkTable) for (const s of c.local[n.key]) foreign.add(s.id).add(sourceIdentity(s));
      }
      const mine = c.table.filter((t) => t.user_id === ME).length;
      const first = signIn(c, c.before, c.marks);
      const written = c.table.filter((t) => t.user_id === ME).slice(mine);
      const { sources } = salvageLocalExtras(first.sources, c.before, c.current, SYNC_START);

      const seen = [
        ...networkTable.flatMap((n) => sources[n.key].flatMap((s) => [s.id, sourceIdentity(s)])),
        ...first.hiddenKeys.map((k) => k.slice(k.indexOf(':') + 1)),
        ...written.flatMap((t) => [t.id, t.identifier]),
      ];
      expect(seen.filter((x) => foreign.has(x)), `seed ${seed}`).toEqual([]);
      for (const [key, s] of c.addedMeanwhile) {
        const held = sources[key as keyof SourceLists].map((x) => sourceIdentity(x).toLowerCase());
        expect(held, `seed ${seed}`).toContain(sourceIdentity(s).toLowerCase());
      }
    }
  });
});
