// Access rules: through the same HTTP interface and client library the app uses, a user
// can neither read nor change another user's rows in any table.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { client, signedUp, start, type Fixture } from './support.ts';

let f: Fixture;
let a: { c: SupabaseClient; id: string };
let b: { c: SupabaseClient; id: string };
let bSourceId: string;
let bFeedId: string;
let aFeedId: string;
/** A source's placement is keyed per user. */
const PLACEMENT_KEY = 'user_id,source_id';

function ok<T>(r: { data: T; error: unknown }): NonNullable<T> {
  assert.equal(r.error, null, JSON.stringify(r.error));
  return r.data as NonNullable<T>;
}

before(async () => {
  f = await start();
  a = await signedUp(f.backend, 'a');
  b = await signedUp(f.backend, 'b');
  bSourceId = ok(
    await b.c
      .from('user_sources')
      .upsert({ user_id: b.id, platform: 'facebook', identifier: 'shared', visible: true, position: 0, deleted_at: null }, {
        onConflict: 'user_id,platform,identifier',
      })
      .select('id')
      .single(),
  ).id;
  bFeedId = ok(await b.c.from('user_feeds').insert({ user_id: b.id, name: 'B feed', position: 0 }).select('id, name, position').single()).id;
  aFeedId = ok(await a.c.from('user_feeds').insert({ user_id: a.id, name: 'A feed', position: 0 }).select('id').single()).id;
  ok(await b.c.from('user_feed_sources').upsert({ source_id: bSourceId, feed_id: bFeedId, user_id: b.id }, { onConflict: PLACEMENT_KEY }));
  ok(await b.c.from('user_feed_settings').insert({ user_id: b.id, rhovex_name: 'B name' }));
  await f.db.query(`insert into public.scrape_diag_optin (user_id) values ($1)`, [b.id]);
  ok(await b.c.from('scrape_diag').insert([{ user_id: b.id, event: 'plan', detail: 'all=1 due=1 batched=1' }]));
});

after(async () => {
  await f.backend.close();
});

interface Case {
  table: string;
  /** Column and value that pick B's row. */
  key: () => [string, string];
  /** A row claiming to be B's. */
  asB: () => Record<string, unknown>;
  /** An update A tries on B's row. */
  change: () => Record<string, unknown>;
  /** An upsert by A that runs into B's row. */
  hijack: () => { row: Record<string, unknown>; onConflict: string };
}

const cases: Case[] = [
  {
    table: 'user_sources',
    key: () => ['id', bSourceId],
    asB: () => ({ user_id: b.id, platform: 'instagram', identifier: 'planted' }),
    change: () => ({ alias: 'pwned', visible: false }),
    hijack: () => ({ row: { user_id: b.id, platform: 'facebook', identifier: 'shared', alias: 'pwned' }, onConflict: 'user_id,platform,identifier' }),
  },
  {
    table: 'user_feeds',
    key: () => ['id', bFeedId],
    asB: () => ({ user_id: b.id, name: 'planted', position: 9 }),
    change: () => ({ name: 'pwned' }),
    hijack: () => ({ row: { id: bFeedId, user_id: a.id, name: 'pwned', position: 0 }, onConflict: 'id' }),
  },
  {
    table: 'user_feed_sources',
    key: () => ['source_id', bSourceId],
    asB: () => ({ source_id: 'planted', feed_id: bFeedId, user_id: b.id }),
    change: () => ({ feed_id: aFeedId }),
    hijack: () => ({ row: { source_id: bSourceId, feed_id: aFeedId, user_id: b.id }, onConflict: PLACEMENT_KEY }),
  },
  {
    table: 'user_feed_settings',
    key: () => ['user_id', b.id],
    asB: () => ({ user_id: b.id, rhovex_name: 'planted' }),
    change: () => ({ rhovex_name: 'pwned' }),
    hijack: () => ({ row: { user_id: b.id, rhovex_name: 'pwned' }, onConflict: 'user_id' }),
  },
  {
    table: 'scrape_diag_optin',
    key: () => ['user_id', b.id],
    asB: () => ({ user_id: b.id }),
    change: () => ({ user_id: a.id }),
    hijack: () => ({ row: { user_id: b.id }, onConflict: 'user_id' }),
  },
  {
    table: 'scrape_diag',
    key: () => ['user_id', b.id],
    asB: () => ({ user_id: b.id, event: 'planted' }),
    change: () => ({ detail: 'pwned' }),
    hijack: () => ({ row: { user_id: b.id, event: 'pwned' }, onConflict: 'id' }),
  },
];

/** B's own view of its rows in a table. */
async function bRows(table: string): Promise<unknown[]> {
  return ok(await b.c.from(table).select('*').eq('user_id', b.id).order('user_id'));
}

describe("another user's rows", () => {
  for (const c of cases) {
    test(`${c.table}: A cannot read, insert as B, update, upsert over or delete B's rows`, async () => {
      const before = await bRows(c.table);
      assert.ok(before.length > 0, 'B has a row to attack');
      const [col, val] = c.key();

      const all = ok(await a.c.from(c.table).select('*'));
      assert.ok((all as { user_id: string }[]).every((r) => r.user_id === a.id), 'A sees only its own rows');
      assert.deepEqual(ok(await a.c.from(c.table).select('*').eq(col, val)), []);
      assert.deepEqual(ok(await a.c.from(c.table).select('*').eq('user_id', b.id)), []);

      const ins = await a.c.from(c.table).insert(c.asB());
      assert.ok(ins.error, 'insert as B is refused');
      assert.ok([401, 403].includes(ins.status), `status ${ins.status}`);

      const upd = await a.c.from(c.table).update(c.change()).eq(col, val).select();
      assert.ok(upd.error !== null || (upd.data as unknown[]).length === 0, 'update reaches no row of B');

      const { row, onConflict } = c.hijack();
      const ups = await a.c.from(c.table).upsert(row, { onConflict }).select();
      assert.ok(ups.error, `upsert over B's row is refused (${JSON.stringify(ups.data)})`);

      const del = await a.c.from(c.table).delete().eq(col, val).select();
      assert.ok(del.error !== null || (del.data as unknown[]).length === 0, 'delete reaches no row of B');
      const delAll = await a.c.from(c.table).delete().eq('user_id', b.id);
      assert.ok(delAll.error !== null || delAll.status === 204);

      assert.deepEqual(await bRows(c.table), before, "B's rows are unchanged");
    });
  }

  test('A cannot place a source into B\'s feed, nor hand its own placement to B', async () => {
    const r = await a.c.from('user_feed_sources').upsert({ source_id: 'a-src', feed_id: bFeedId, user_id: a.id }, { onConflict: PLACEMENT_KEY });
    assert.equal(r.error?.code, '42501');
    ok(await a.c.from('user_feed_sources').upsert({ source_id: 'a-own', feed_id: aFeedId, user_id: a.id }, { onConflict: PLACEMENT_KEY }));
    const moved = await a.c.from('user_feed_sources').update({ user_id: b.id, feed_id: bFeedId }).eq('source_id', 'a-own').select();
    assert.equal(moved.error?.code, '42501');
    ok(await a.c.from('user_feed_sources').delete().eq('source_id', 'a-own').eq('user_id', a.id));
    // The table itself, not only the access rule, keeps a placement in its owner's feeds.
    await assert.rejects(
      f.db.query(`insert into public.user_feed_sources (user_id, source_id, feed_id) values ($1, 'x', $2)`, [a.id, bFeedId]),
      /user_feed_sources_feed_fkey/,
    );
  });

  test('placements are keyed per user: A placing B\'s source id makes A\'s own placement and leaves B\'s alone', async () => {
    const before = await bRows('user_feed_sources');
    const r = await a.c
      .from('user_feed_sources')
      .upsert({ source_id: bSourceId, feed_id: aFeedId, user_id: a.id }, { onConflict: PLACEMENT_KEY })
      .select('source_id, feed_id');
    assert.equal(r.error, null, 'no conflict with the other user’s row (nothing tells A the id is taken)');
    assert.equal(r.status, 201);
    assert.deepEqual(r.data, [{ source_id: bSourceId, feed_id: aFeedId }]);
    assert.deepEqual(await bRows('user_feed_sources'), before);
    // Deleting by source id alone, as the interface may, reaches only A's row.
    ok(await a.c.from('user_feed_sources').delete().eq('source_id', bSourceId));
    assert.deepEqual(await bRows('user_feed_sources'), before);
    assert.deepEqual(ok(await a.c.from('user_feed_sources').select('source_id').eq('source_id', bSourceId)), []);
  });

  test('the first-sign-in mark is per user', async () => {
    assert.equal(ok(await b.c.rpc('mark_first_sign_in')), true);
    assert.equal(ok(await a.c.rpc('mark_first_sign_in')), true);
    assert.equal(ok(await a.c.rpc('mark_first_sign_in')), false);
    assert.equal(ok(await b.c.rpc('mark_first_sign_in')), false);
  });
});

describe('own rows and diagnostics', () => {
  test('a user reads and writes its own rows as the app does', async () => {
    const row = ok(
      await a.c
        .from('user_sources')
        .upsert({ user_id: a.id, platform: 'youtube', identifier: '@chan', visible: true, position: 3, deleted_at: null }, {
          onConflict: 'user_id,platform,identifier',
        })
        .select('id')
        .single(),
    );
    const again = ok(
      await a.c
        .from('user_sources')
        .upsert({ user_id: a.id, platform: 'youtube', identifier: '@chan', visible: true, position: 4, deleted_at: null }, {
          onConflict: 'user_id,platform,identifier',
        })
        .select('id')
        .single(),
    );
    assert.equal(again.id, row.id, 'the upsert keeps the row id');
    const [before] = ok(await a.c.from('user_sources').select('updated_at').eq('id', row.id));
    ok(await a.c.from('user_sources').update({ alias: 'Chan', deleted_at: new Date().toISOString() }).eq('id', row.id));
    const [after] = ok(await a.c.from('user_sources').select('alias, position, updated_at, deleted_at').eq('id', row.id));
    assert.equal(after.alias, 'Chan');
    assert.equal(after.position, 4);
    assert.ok(after.deleted_at !== null);
    assert.ok(Date.parse(after.updated_at) >= Date.parse(before.updated_at), 'updated_at moves on change');

    const placed = await a.c.from('user_feed_sources').upsert({ source_id: row.id, feed_id: aFeedId, user_id: a.id }, { onConflict: PLACEMENT_KEY });
    assert.equal(placed.error, null);
    ok(await a.c.from('user_feed_sources').delete().eq('source_id', row.id));
    assert.deepEqual(ok(await a.c.from('user_feed_sources').select('source_id, feed_id')), []);
  });

  test('custom feeds as the interface keeps them: one placement per source, moved by upsert, gone with the feed', async () => {
    const read = () => a.c.from('user_feed_sources').select('source_id, feed_id').eq('user_id', a.id).order('source_id');
    const second = ok(await a.c.from('user_feeds').insert({ user_id: a.id, name: '  Second  ', position: 1 }).select('id, name, position').single());
    assert.equal(second.position, 1);
    const place = (source: string, feed: string) =>
      a.c.from('user_feed_sources').upsert({ source_id: source, feed_id: feed, user_id: a.id }, { onConflict: PLACEMENT_KEY });
    ok(await place('s1', aFeedId));
    ok(await place('s2', aFeedId));
    ok(await place('s1', second.id));
    assert.deepEqual(ok(await read()), [
      { source_id: 's1', feed_id: second.id },
      { source_id: 's2', feed_id: aFeedId },
    ]);
    // Renames and reorders by id.
    ok(await a.c.from('user_feeds').update({ name: 'Renamed' }).eq('id', second.id).eq('user_id', a.id));
    ok(await a.c.from('user_feeds').update({ position: 0 }).eq('id', second.id).eq('user_id', a.id));
    const feeds = ok(await a.c.from('user_feeds').select('id, name, position').eq('id', second.id).eq('user_id', a.id));
    assert.deepEqual(feeds, [{ id: second.id, name: 'Renamed', position: 0 }]);
    // A blank or over-long name is refused by the table too.
    assert.equal((await a.c.from('user_feeds').update({ name: '   ' }).eq('id', second.id)).error?.code, '23514');
    assert.equal((await a.c.from('user_feeds').insert({ user_id: a.id, name: 'x'.repeat(41), position: 2 })).error?.code, '23514');
    // Deleting a feed removes its placements.
    ok(await a.c.from('user_feeds').delete().eq('id', second.id).eq('user_id', a.id));
    assert.deepEqual(ok(await read()), [{ source_id: 's2', feed_id: aFeedId }]);
    // A placement needs an existing feed of the user.
    assert.ok((await place('s3', second.id)).error, 'a placement into a deleted feed is refused');
    ok(await a.c.from('user_feed_sources').delete().eq('source_id', 's2'));
  });

  test('the feed settings row is the user\'s own and updated_at moves on change', async () => {
    ok(await a.c.from('user_feed_settings').insert({ user_id: a.id, rhovex_name: null }));
    const [before] = ok(await a.c.from('user_feed_settings').select('updated_at').eq('user_id', a.id));
    ok(await a.c.from('user_feed_settings').update({ rhovex_name: 'Mine' }).eq('user_id', a.id));
    const row = ok(await a.c.from('user_feed_settings').select('rhovex_name, updated_at').eq('user_id', a.id).maybeSingle());
    assert.equal(row.rhovex_name, 'Mine');
    assert.ok(Date.parse(row.updated_at) > Date.parse(before.updated_at));
  });

  test('diagnostics are taken only from opted-in users', async () => {
    const optin = await a.c.from('scrape_diag_optin').select('user_id').eq('user_id', a.id).maybeSingle();
    assert.equal(optin.data, null);
    const row = { user_id: a.id, app_version: '1.0.0', ua: 'test', event: 'plan', detail: 'all=0 due=0 batched=0' };
    assert.equal((await a.c.from('scrape_diag').insert([row])).error?.code, '42501');
    await f.db.query(`insert into public.scrape_diag_optin (user_id) values ($1)`, [a.id]);
    assert.deepEqual(ok(await a.c.from('scrape_diag_optin').select('user_id').eq('user_id', a.id).maybeSingle()), { user_id: a.id });
    assert.equal((await a.c.from('scrape_diag').insert([row, { ...row, event: 'timeout', detail: '90s' }])).error, null);
    const long = await a.c.from('scrape_diag').insert([{ ...row, detail: 'x'.repeat(501) }]);
    assert.equal(long.error?.code, '23514', 'detail longer than 500 characters is refused');
  });

  test('without a session no table can be read or written', async () => {
    const anon = client(f.backend);
    for (const c of cases) {
      const r = await anon.from(c.table).select('*');
      assert.equal(r.status, 401, c.table);
    }
    assert.equal((await anon.from('user_sources').insert({ user_id: b.id, platform: 'x', identifier: 'y' })).status, 401);
    assert.equal((await anon.rpc('mark_first_sign_in')).status, 401);
  });
});
