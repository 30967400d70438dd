// The sources' cloud reads and writes against the local backend, through the same
// client library the interface uses (no browser needed).
import type { SupabaseClient } from '@supabase/supabase-js';
import { beforeAll, describe, expect, it } from 'vitest';
import { emptySourceLists, type Source } from '../../src/engine/networks';
import {
  createCloudSources,
  fetchUserSources,
  mergeAndSync,
  USER_SOURCES_SELECT,
  type CloudSources,
  type CloudSourcesReader,
  type SyncContext,
} from '../../src/sources/cloud';
import { newEmail, nodeClient } from '../support/live';

interface Account {
  client: SupabaseClient;
  id: string;
  cloud: CloudSources & CloudSourcesReader;
  sync: SyncContext;
  lines: string[];
}

async function account(tag: string): Promise<Account> {
  const client = nodeClient();
  const { data, error } = await client.auth.signUp({ email: newEmail(tag), password: `pw-${tag}-12345` });
  expect(error).toBeNull();
  const id = data.user!.id;
  const lines: string[] = [];
  const log = {
    log: (text: string) => void lines.push(text),
    warn: (text: string) => void lines.push(text),
  };
  const cloud = createCloudSources(client, () => id, log);
  return { client, id, cloud, sync: { cloud, log }, lines };
}

const source = (id: string, identity: string, extra: Partial<Source> = {}): Source => ({
  id,
  nazov: identity,
  url: '',
  scrapeQuery: identity,
  deletedAt: null,
  ...extra,
});

async function rowsOf(a: Account) {
  const { data, error } = await a.client.from('user_sources').select(USER_SOURCES_SELECT).eq('user_id', a.id);
  expect(error).toBeNull();
  return data ?? [];
}

let a: Account;
let b: Account;
beforeAll(async () => {
  a = await account('src-a');
  b = await account('src-b');
});

describe('user_sources through the interface calls', () => {
  it('an upsert of the same profile twice gives one row and the same id; the alias is left alone', async () => {
    const first = await a.cloud.upsertUserSourceByIdent(a.id, source('tmp-1', 'nasa'), 'Instagram', 0);
    await a.cloud.pushSourceAlias('Instagram', 'nasa', '  NASA  ');
    const second = await a.cloud.upsertUserSourceByIdent(a.id, source('tmp-2', 'nasa'), 'Instagram', 3);
    expect(second.id).toBe(first.id);
    const rows = (await rowsOf(a)).filter((r) => r.identifier === 'nasa');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: first.id, platform: 'instagram', position: 3, visible: true, alias: 'NASA' });
    expect(a.lines).toContain(`[RH] source upsert ok (Instagram/nasa, pos=3, canonical id adopted tmp-2 → ${first.id})`);
  });

  it('a removed row is left out of reads, and adding the profile again revives it with its id, visible', async () => {
    const { id } = await a.cloud.upsertUserSourceByIdent(a.id, source('x', 'chan'), 'YouTube', 0);
    await a.cloud.setUserSourceVisible(id, false);
    await a.cloud.deleteUserSource(id);
    expect((await rowsOf(a)).find((r) => r.id === id)?.deleted_at).not.toBeNull();
    expect((await fetchUserSources(a.sync, a.id)).sources.youtube.map((s) => s.id)).not.toContain(id);

    const again = await a.cloud.upsertUserSourceByIdent(a.id, source('y', 'chan'), 'YouTube', 1);
    expect(again.id).toBe(id);
    expect((await rowsOf(a)).find((r) => r.id === id)).toMatchObject({ deleted_at: null, visible: true, position: 1 });
  });

  it('hiding writes visible=false, and the read reports the hidden key', async () => {
    const { id } = await a.cloud.upsertUserSourceByIdent(a.id, source('x', 'hideme'), 'Bluesky', 0);
    await a.cloud.setUserSourceVisible(id, false);
    expect((await fetchUserSources(a.sync, a.id)).hiddenKeys).toContain(`Bluesky:${id}`);
    expect(a.lines).toContain(`[RH] source visible=false ok (${id})`);
  });

  it('reads come in position order', async () => {
    const p = await account('src-pos');
    const put = (identity: string, pos: number) =>
      p.cloud.upsertUserSourceByIdent(p.id, source('t', identity), 'Facebook', pos);
    await put('third', 2);
    await put('first', 0);
    await put('second', 1);
    const res = await fetchUserSources(p.sync, p.id);
    expect(res.sources.facebook.map((s) => s.nazov)).toEqual(['first', 'second', 'third']);
  });

  it('a merge uploads local winners in parallel and adopts the ids the backend answers', async () => {
    const m = await account('src-merge');
    const newer = new Date(Date.now() + 60_000).toISOString();
    const existing = await m.cloud.upsertUserSourceByIdent(m.id, source('t', 'old'), 'Facebook', 0);
    const local = {
      ...emptySourceLists(),
      facebook: [source('tmp-a', 'old', { updatedAt: newer }), source('tmp-b', 'new1', { updatedAt: newer })],
      threads: [source('tmp-c', 'new2', { updatedAt: newer })],
    };
    const res = await mergeAndSync(m.sync, m.id, local);
    const rows = await rowsOf(m);
    expect(rows).toHaveLength(3);
    const idOf = (identifier: string) => rows.find((r) => r.identifier === identifier)?.id;
    expect(res.sources.facebook.map((s) => s.id)).toEqual([existing.id, idOf('new1')]);
    expect(res.sources.threads.map((s) => s.id)).toEqual([idOf('new2')]);
  });
});

describe("another user's rows", () => {
  let theirs: string;
  beforeAll(async () => {
    theirs = (await a.cloud.upsertUserSourceByIdent(a.id, source('t', 'private-one'), 'TikTok', 0)).id;
  });

  it('are invisible', async () => {
    const res = await b.client.from('user_sources').select('id').eq('user_id', a.id);
    expect(res.data ?? []).toEqual([]);
    expect((await b.cloud.readUserSourceRows(a.id)).map((r) => r.id)).not.toContain(theirs);
  });

  it('cannot be changed, removed, renamed or taken over', async () => {
    const before = (await rowsOf(a)).find((r) => r.id === theirs);
    await b.cloud.setUserSourceVisible(theirs, false).catch(() => {});
    await b.cloud.deleteUserSource(theirs).catch(() => {});
    await b.cloud.pushSourceAlias('TikTok', 'private-one', 'Mine now');
    // Writing a row in A's name is refused.
    await expect(b.cloud.upsertUserSourceByIdent(a.id, source('t', 'private-one'), 'TikTok', 5)).rejects.toBeTruthy();
    // B's own upsert of the same profile makes B's own row.
    const own = await b.cloud.upsertUserSourceByIdent(b.id, source('t', 'private-one'), 'TikTok', 0);
    expect(own.id).not.toBe(theirs);
    expect((await rowsOf(a)).find((r) => r.id === theirs)).toEqual(before);
  });
});
