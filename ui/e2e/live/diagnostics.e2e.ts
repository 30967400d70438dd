// Scrape diagnostics against the local backend: the rows of a user the operators listed
// arrive (planning and scrape results, with version and user agent, no credentials);
// a user who is not listed sends none, and the access rules refuse such rows anyway.
import type { SupabaseClient } from '@supabase/supabase-js';
import { describe, expect, inject, it } from 'vitest';
import { liveAppPerTest, passwordAccount, type LiveApp } from '../support/live';

const open = liveAppPerTest();

const SOURCE = 'diag.bsky.social';
/** Past the 15-second batching of the rows. */
const FLUSH_WAIT_MS = 30_000;

interface Account {
  email: string;
  password: string;
  id: string;
  client: SupabaseClient;
  sourceId: string;
}

async function account(tag: string): Promise<Account> {
  const { email, password, id, client } = await passwordAccount(tag);
  const row = await client.from('user_sources').insert({ user_id: id, platform: 'bluesky', identifier: SOURCE, position: 0 }).select('id').single();
  expect(row.error).toBeNull();
  return { email, password, id, client, sourceId: (row.data as { id: string }).id };
}

async function optIn(a: Account): Promise<void> {
  const res = await fetch(`${inject('operatorUrl')}/diag-optin?user=${a.id}`, { method: 'POST' });
  expect(res.status).toBe(204);
}

/** Signs in on a fresh device, waits for the source's scrape and answers it with two posts. */
async function signInAndScrape(a: Account): Promise<LiveApp> {
  const app = await open({
    localStorage: { 'rh-has-logged-in-v1': '1', 'rh-pw-prompt-later-v1': String(Date.now()) },
  });
  const { page } = app;
  await page.getByRole('dialog').getByRole('heading', { name: 'Sign in' }).waitFor();
  await page.getByPlaceholder('you@example.com').fill(a.email);
  await page.getByPlaceholder('Password').fill(a.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.locator('[data-page="feed"]').waitFor();
  await expect
    .poll(async () => (await app.calls()).some((c) => c.cmd === 'rh_scrape_profile' && (c.args as { sourceId?: string }).sourceId === a.sourceId), {
      timeout: 30_000,
    })
    .toBe(true);
  const now = Date.now();
  await app.emit('rh-scraped-posts', {
    network: 'Bluesky',
    sourceId: a.sourceId,
    status: 'ok',
    quick: false,
    posts: [
      { permalink: `https://bsky.app/profile/${SOURCE}/post/1`, body: 'First', publishedAt: new Date(now - 60_000).toISOString() },
      { permalink: `https://bsky.app/profile/${SOURCE}/post/2`, body: 'Second', publishedAt: new Date(now - 120_000).toISOString() },
    ],
  });
  await page.getByTestId('post-card').filter({ hasText: 'First' }).waitFor();
  return app;
}

type Row = Record<string, unknown>;

async function ownDiagRows(a: Account): Promise<Row[]> {
  const { data, error } = await a.client.from('scrape_diag').select('*').eq('user_id', a.id);
  expect(error).toBeNull();
  return (data ?? []) as Row[];
}

const diagInserts = (app: LiveApp) => app.requests.filter((u) => new URL(u).pathname === '/rest/v1/scrape_diag');

describe('scrape diagnostics', () => {
  it("an opted-in user's rows arrive; another user's are neither sent nor accepted", async () => {
    const listed = await account('diag-in');
    const other = await account('diag-out');
    await optIn(listed);

    const [listedApp, otherApp] = await Promise.all([signInAndScrape(listed), signInAndScrape(other)]);
    expect(listedApp.console.some((l) => l.includes('[RH DIAG] zapnutá pre tohto používateľa'))).toBe(true);

    await expect
      .poll(async () => (await ownDiagRows(listed)).some((r) => r.event === 'result' && r.detail !== 'quick' && r.posts === 2), {
        timeout: FLUSH_WAIT_MS,
        interval: 500,
      })
      .toBe(true);
    const rows = await ownDiagRows(listed);
    expect(rows.map((r) => r.event)).toContain('plan');
    const result = rows.find((r) => r.event === 'result')!;
    expect(result).toMatchObject({
      user_id: listed.id,
      app_version: '0.1.41',
      network: 'Bluesky',
      source: SOURCE,
      status: 'ok',
      posts: 2,
      ts_unknown: 0,
    });
    expect(String(result.ua)).toContain('Chrome');
    // No credentials in any row: no signed token, no key.
    const session = (await listed.client.auth.getSession()).data.session!;
    const text = JSON.stringify(rows);
    expect(text).not.toContain('eyJ');
    expect(text).not.toContain(session.refresh_token);
    expect(text).not.toContain(inject('backendKey'));

    // The other user: no diagnostics line, no insert request in the same time.
    expect(otherApp.console.some((l) => l.includes('[RH DIAG]'))).toBe(false);
    expect(diagInserts(otherApp)).toEqual([]);
    expect(await ownDiagRows(other)).toEqual([]);

    // The access rules: the user who is not listed cannot insert, and a listed user
    // cannot write rows in another's name.
    const refused = await other.client.from('scrape_diag').insert([{ user_id: other.id, event: 'plan', detail: 'x' }]);
    expect(refused.error?.code).toBe('42501');
    const forged = await listed.client.from('scrape_diag').insert([{ user_id: other.id, event: 'plan', detail: 'x' }]);
    expect(forged.error?.code).toBe('42501');
  }, 120_000);
});
