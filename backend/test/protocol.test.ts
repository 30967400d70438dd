// The table interface's protocol: what the app sends works, anything outside the
// whitelist of tables, columns and operators is refused, and SQL-looking input stays data.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { isAllowedOrigin, isLoopbackAddress } from '../src/http.ts';
import { parseInList } from '../src/rest/parse.ts';
import { call, signedUp, start, type Fixture } from './support.ts';

let f: Fixture;
let u: { c: SupabaseClient; id: string };
let token: string;

before(async () => {
  f = await start();
  u = await signedUp(f.backend, 'proto');
  token = (await u.c.auth.getSession()).data.session!.access_token;
  const rows = ['a', 'b,c', 'd(e)', "x'); drop table public.user_sources; --"].map((identifier, position) => ({
    user_id: u.id,
    platform: 'facebook',
    identifier,
    position,
  }));
  const r = await u.c.from('user_sources').insert(rows);
  assert.equal(r.error, null);
});

after(async () => {
  await f.backend.close();
});

function rest(path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set('Authorization', `Bearer ${token}`);
  return call(f.backend, `/rest/v1/${path}`, { ...init, headers });
}

describe('reads', () => {
  test('filters, order, limit, offset, count and the single-object answer', async () => {
    const ids = await u.c.from('user_sources').select('identifier').in('identifier', ['a', 'b,c', 'd(e)']).order('position', { ascending: false });
    assert.deepEqual(ids.data, [{ identifier: 'd(e)' }, { identifier: 'b,c' }, { identifier: 'a' }]);
    const page = await u.c.from('user_sources').select('position', { count: 'exact' }).order('position').range(1, 2);
    assert.deepEqual(page.data, [{ position: 1 }, { position: 2 }]);
    assert.equal(page.count, 4);
    assert.deepEqual((await u.c.from('user_sources').select('identifier').is('deleted_at', null).eq('position', 0)).data, [{ identifier: 'a' }]);
    assert.deepEqual((await u.c.from('user_sources').select('position').gte('position', 2).lt('position', 3)).data, [{ position: 2 }]);
    assert.deepEqual((await u.c.from('user_sources').select('identifier').eq('position', 0).single()).data, { identifier: 'a' });
    const none = await u.c.from('user_sources').select('identifier').eq('position', 99).single();
    assert.equal(none.status, 406);
    assert.equal(none.error?.code, 'PGRST116');
    assert.equal((await u.c.from('user_sources').select('identifier').eq('position', 99).maybeSingle()).data, null);
    const head = await rest('user_sources?select=id', { method: 'HEAD' });
    assert.equal(head.status, 200);
  });

  test('SQL-looking values are compared as data', async () => {
    const evil = "x'); drop table public.user_sources; --";
    assert.deepEqual((await u.c.from('user_sources').select('identifier').eq('identifier', evil)).data, [{ identifier: evil }]);
    assert.deepEqual((await u.c.from('user_sources').select('id').eq('identifier', "a' or '1'='1")).data, []);
    assert.equal((await u.c.from('user_sources').select('id')).data?.length, 4, 'the table is intact');
    const badUuid = await u.c.from('user_sources').select('id').eq('id', "1' or 1=1 --");
    assert.equal(badUuid.status, 400);
  });

  test('names outside the whitelist and unknown syntax are refused', async () => {
    const cases: [string, number][] = [
      ['nope?select=*', 404],
      ['users?select=*', 404],
      ['pg_authid?select=*', 404],
      ['user_sources;drop?select=*', 404],
      ['user_sources?select=password', 400],
      ['user_sources?select=id::text', 400],
      ['user_sources?select=*,user_feeds(*)', 400],
      ['user_sources?select=id,(select 1)', 400],
      ['user_sources?nope=eq.1', 400],
      ['user_sources?identifier=like.a*', 400],
      ['user_sources?identifier=eq', 400],
      ['user_sources?or=(id.eq.1,id.eq.2)', 400],
      ['user_sources?deleted_at=is.nothing', 400],
      ['user_sources?identifier=in.(a', 400],
      ['user_sources?order=position;drop', 400],
      ['user_sources?order=position.sideways', 400],
      ['user_sources?limit=1;select', 400],
      ['user_sources?offset=-1', 400],
      ['rpc/pg_sleep', 404],
      ['rpc/mark_first_sign_in;x', 404],
    ];
    for (const [path, status] of cases) {
      const r = await rest(path);
      assert.equal(r.status, status, path);
      const body = (await r.json()) as { message?: string };
      assert.equal(typeof body.message, 'string', path);
    }
  });
});

describe('writes', () => {
  test('insert, upsert, update and delete answer as the client expects', async () => {
    const ins = await u.c.from('user_feeds').insert({ user_id: u.id, name: '  Guitars ', position: 0 }).select('id, name, position').single();
    assert.equal(ins.status, 201);
    assert.equal(ins.data?.name, '  Guitars ');
    const minimal = await u.c.from('user_feeds').insert({ user_id: u.id, name: 'Two', position: 1 });
    assert.equal(minimal.status, 201);
    assert.equal(minimal.data, null);
    const upd = await u.c.from('user_feeds').update({ name: 'Bass' }).eq('id', ins.data!.id);
    assert.equal(upd.status, 204);
    const ups = await u.c.from('user_feed_settings').upsert({ user_id: u.id, rhovex_name: 'One' }).select('rhovex_name').single();
    assert.equal(ups.data?.rhovex_name, 'One');
    const ups2 = await u.c.from('user_feed_settings').upsert({ user_id: u.id, rhovex_name: 'Two' }, { onConflict: 'user_id' }).select('rhovex_name');
    assert.deepEqual(ups2.data, [{ rhovex_name: 'Two' }]);
    const ignored = await u.c.from('user_feed_settings').upsert({ user_id: u.id, rhovex_name: 'Three' }, { ignoreDuplicates: true }).select('rhovex_name');
    assert.deepEqual(ignored.data, []);
    const del = await u.c.from('user_feeds').delete().eq('name', 'Two').select('name');
    assert.deepEqual(del.data, [{ name: 'Two' }]);
    const empty = await u.c.from('user_feeds').insert({ user_id: u.id, name: '   ' });
    assert.equal(empty.error?.code, '23514', 'a blank feed name breaks the check');
  });

  test('unknown columns, conflict targets and malformed bodies are refused harmlessly', async () => {
    const cases: [string, RequestInit, number][] = [
      ['user_feeds', { method: 'POST', body: JSON.stringify({ user_id: u.id, name: 'x', is_admin: true }) }, 400],
      ['user_feeds', { method: 'POST', body: JSON.stringify({ user_id: u.id, 'name" text); drop table x; --': 'x' }) }, 400],
      ['user_feeds?columns="name","evil"', { method: 'POST', body: JSON.stringify({ name: 'x' }) }, 400],
      ['user_feeds?on_conflict=id;drop', { method: 'POST', headers: { Prefer: 'resolution=merge-duplicates' }, body: JSON.stringify({ name: 'x' }) }, 400],
      ['user_feeds?on_conflict=name', { method: 'POST', headers: { Prefer: 'resolution=merge-duplicates' }, body: JSON.stringify({ user_id: u.id, name: 'x' }) }, 400],
      ['user_feeds', { method: 'POST', body: '{not json' }, 400],
      ['user_feeds', { method: 'POST', body: JSON.stringify([1, 2]) }, 400],
      ['user_feeds', { method: 'PATCH', body: JSON.stringify([{ name: 'x' }]) }, 400],
      ['user_feeds?id=eq.x', { method: 'PATCH', body: JSON.stringify({ owner: 'x' }) }, 400],
      ['user_feeds?limit=1', { method: 'DELETE' }, 400],
      ['user_feeds', { method: 'POST', body: JSON.stringify({ name: 'x'.repeat(2 << 20) }) }, 413],
      ['user_feeds', { method: 'PUT', body: '{}' }, 405],
      ['rpc/mark_first_sign_in', { method: 'POST', body: JSON.stringify({ user_id: u.id }) }, 400],
    ];
    for (const [path, init, status] of cases) {
      const headers = new Headers(init.headers);
      headers.set('Content-Type', 'application/json');
      const r = await rest(path, { ...init, headers });
      assert.equal(r.status, status, `${init.method} ${path.slice(0, 60)}`);
    }
    const feeds = await u.c.from('user_feeds').select('name');
    assert.ok(!feeds.data?.some((x) => x.name === 'x'), 'nothing was written');
  });
});

describe('edges of the server', () => {
  test('CORS answers preflights for the app and loopback pages only', async () => {
    for (const [origin, allowed] of [
      ['rhapp://localhost', true],
      ['http://127.0.0.1:5173', true],
      ['http://localhost:4173', true],
      ['https://evil.example', false],
      ['null', false],
    ] as const) {
      const r = await fetch(`${f.backend.url}/rest/v1/user_sources`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'apikey, authorization, content-type, prefer, x-region' },
      });
      assert.equal(r.status, 204);
      assert.equal(r.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
      if (allowed) assert.match(r.headers.get('access-control-allow-headers') ?? '', /prefer.*x-region/);
    }
    const codes = await fetch(`${f.backend.url}/__test/codes?email=a@example.com`, { headers: { Origin: 'http://127.0.0.1:5173' } });
    assert.equal(codes.status, 200);
    assert.equal(codes.headers.get('access-control-allow-origin'), null, 'codes are not readable by web pages');
  });

  test('the page-script function answers an empty script', async () => {
    const r = await call(f.backend, '/functions/v1/get-zen-script/all', { headers: { Authorization: `Bearer ${f.backend.publishableKey}` } });
    assert.equal(r.status, 200);
    const body = (await r.json()) as Record<string, unknown>;
    assert.equal(body.network, 'all');
    assert.equal(body.script_content, null);
    assert.equal((await call(f.backend, '/functions/v1/nope')).status, 404);
  });

  test('helpers: loopback peers, allowed origins and in-lists', () => {
    assert.deepEqual(
      ['127.0.0.1', '::1', '::ffff:127.0.0.2', '10.0.0.1', '::ffff:192.168.1.2', undefined].map(isLoopbackAddress),
      [true, true, true, false, false, false],
    );
    assert.deepEqual(
      ['rhapp://localhost', 'http://[::1]:3000', 'http://127.0.0.1.evil.example', 'file://', 'rhapp://evil'].map((o) => isAllowedOrigin(o, [])),
      [true, true, false, false, false],
    );
    assert.deepEqual(parseInList('(a,"b,c",  d ,"e\\"f")'), ['a', 'b,c', 'd', 'e"f']);
    assert.deepEqual(parseInList('()'), []);
  });
});
