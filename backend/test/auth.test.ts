// Account flows through the official client: sign-up and sign-in, e-mail codes, token
// refresh, user updates, sign-out, account deletion and Google sign-in with PKCE.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { call, client, email, GOOGLE_EMAIL, PASSWORD, signedUp, start, type Fixture } from './support.ts';

let f: Fixture;

before(async () => {
  f = await start();
});

after(async () => {
  await f.backend.close();
});

async function userCount(address: string): Promise<number> {
  const r = await f.db.query<{ n: number }>(`select count(*)::int as n from auth.users where lower(email) = lower($1)`, [address]);
  return r.rows[0].n;
}

describe('password accounts', () => {
  test('sign-up gives a session with the metadata and the email provider; sign-in works with the password only', async () => {
    const c = client(f.backend);
    const address = email('Mixed.Case');
    const up = await c.auth.signUp({ email: address.toUpperCase(), password: PASSWORD, options: { data: { has_password: true } } });
    assert.equal(up.error, null);
    assert.equal(up.data.user?.email, address.toLowerCase());
    assert.equal(up.data.user?.user_metadata.has_password, true);
    assert.deepEqual(up.data.user?.app_metadata.providers, ['email']);
    assert.ok(up.data.session?.access_token);

    const c2 = client(f.backend);
    const ok = await c2.auth.signInWithPassword({ email: address, password: PASSWORD });
    assert.equal(ok.error, null);
    assert.equal(ok.data.session?.user.email, address.toLowerCase());

    for (const [who, pw] of [
      [address, 'wrong password'],
      [email('nobody'), PASSWORD],
    ]) {
      const bad = await client(f.backend).auth.signInWithPassword({ email: who, password: pw });
      assert.equal(bad.error?.status, 400);
      assert.equal(bad.error?.code, 'invalid_credentials');
      assert.equal(bad.error?.message, 'Invalid login credentials');
    }
  });

  test('sign-up refuses a taken address, a short password and a malformed address', async () => {
    const { email: taken } = await signedUp(f.backend, 'taken');
    const cases: [string, string, number, string][] = [
      [taken, PASSWORD, 422, 'user_already_exists'],
      [email('short'), '1234567', 422, 'weak_password'],
      ['not-an-address', PASSWORD, 400, 'validation_failed'],
      ["x'; drop table auth.users;--@example.com", PASSWORD, 400, 'validation_failed'],
    ];
    for (const [address, pw, status, code] of cases) {
      const r = await client(f.backend).auth.signUp({ email: address, password: pw });
      assert.equal(r.error?.status, status, address);
      assert.equal(r.error?.code, code, address);
    }
    assert.equal(await userCount(taken), 1);
  });
});

describe('e-mail codes', () => {
  test('a code for an unknown address is refused and never creates an account', async () => {
    const address = email('unknown');
    const r = await client(f.backend).auth.signInWithOtp({ email: address, options: { shouldCreateUser: true } });
    assert.match(`${r.error?.code} ${r.error?.message}`, /signups? not allowed/i);
    assert.equal(r.error?.status, 422);
    assert.equal(await userCount(address), 0);
    assert.equal(await f.backend.latestCode(address), null);
  });

  test('an 8-digit code signs in once; a newer code replaces it; wrong codes are refused', async () => {
    const { email: address } = await signedUp(f.backend, 'otp');
    const c = client(f.backend);
    assert.equal((await c.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } })).error, null);
    const first = await f.backend.latestCode(address);
    assert.match(first ?? '', /^\d{8}$/);
    const viaEndpoint = (await (await fetch(`${f.backend.url}/__test/codes?email=${encodeURIComponent(address)}`)).json()) as { code: string };
    assert.equal(viaEndpoint.code, first);

    await c.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } });
    const second = (await f.backend.latestCode(address))!;
    for (const token of [first!, second === '00000000' ? '11111111' : '00000000', '1234', "1' or '1'='1"]) {
      if (token === second) continue;
      const bad = await c.auth.verifyOtp({ email: address, token, type: 'email' });
      assert.match(bad.error?.message ?? '', /invalid|expired/i, token);
    }
    const good = await c.auth.verifyOtp({ email: address, token: second, type: 'email' });
    assert.equal(good.error, null);
    assert.equal(good.data.session?.user.email, address);
    const reuse = await client(f.backend).auth.verifyOtp({ email: address, token: second, type: 'email' });
    assert.match(reuse.error?.message ?? '', /invalid|expired/i);
  });

  test('a code stops working after ten wrong guesses', async () => {
    const { email: address } = await signedUp(f.backend, 'guess');
    const c = client(f.backend);
    await c.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } });
    const code = (await f.backend.latestCode(address))!;
    const wrong = code === '99999999' ? '99999998' : '99999999';
    for (let i = 0; i < 10; i++) await c.auth.verifyOtp({ email: address, token: wrong, type: 'email' });
    const r = await c.auth.verifyOtp({ email: address, token: code, type: 'email' });
    assert.ok(r.error);
  });

  test('a code account gets the email provider and no has_password', async () => {
    const { email: address, c: owner } = await signedUp(f.backend, 'codeonly');
    await owner.auth.updateUser({ data: { has_password: null } });
    const c = client(f.backend);
    await c.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } });
    const r = await c.auth.verifyOtp({ email: address, token: (await f.backend.latestCode(address))!, type: 'email' });
    assert.deepEqual(r.data.user?.app_metadata.providers, ['email']);
    assert.equal(r.data.user?.user_metadata.has_password, null);
  });
});

describe('sessions', () => {
  test('refresh rotates the token; an old token past the grace period ends the session', async () => {
    const { c } = await signedUp(f.backend, 'refresh');
    const s0 = (await c.auth.getSession()).data.session!;
    const r1 = await c.auth.refreshSession();
    assert.equal(r1.error, null);
    const s1 = r1.data.session!;
    assert.notEqual(s1.refresh_token, s0.refresh_token);
    assert.equal(s1.user.id, s0.user.id);

    const raw = (token: string) =>
      call(f.backend, '/auth/v1/token?grant_type=refresh_token', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh_token: token }),
      });
    assert.equal((await raw('made-up-token')).status, 400);
    await f.db.query(`update auth.refresh_tokens set revoked_at = now() - interval '1 minute' where revoked_at is not null`);
    const reused = await raw(s0.refresh_token);
    assert.equal(reused.status, 400);
    assert.equal(((await reused.json()) as { code: string }).code, 'refresh_token_already_used');
    assert.equal((await raw(s1.refresh_token)).status, 400, 'the whole session ended');
  });

  test('user updates merge metadata and change the password', async () => {
    const { c, email: address } = await signedUp(f.backend, 'update');
    const meta = { app_version: '2.1.0', platform: 'other', first_app_version: '2.1.0', first_platform: 'other' };
    const u = await c.auth.updateUser({ data: meta });
    assert.equal(u.error, null);
    assert.deepEqual(u.data.user?.user_metadata, { has_password: true, ...meta });
    assert.deepEqual((await c.auth.getUser()).data.user?.user_metadata, { has_password: true, ...meta });

    assert.equal((await c.auth.updateUser({ password: PASSWORD })).error?.code, 'same_password');
    assert.equal((await c.auth.updateUser({ password: 'short' })).error?.code, 'weak_password');
    assert.equal((await c.auth.updateUser({ password: 'a new password', data: { has_password: true } })).error, null);
    assert.ok((await client(f.backend).auth.signInWithPassword({ email: address, password: PASSWORD })).error);
    assert.equal((await client(f.backend).auth.signInWithPassword({ email: address, password: 'a new password' })).error, null);
  });

  test('sign-out ends the session on the server', async () => {
    const { c } = await signedUp(f.backend, 'signout');
    const s = (await c.auth.getSession()).data.session!;
    assert.equal((await c.auth.signOut()).error, null);
    assert.equal((await c.auth.getSession()).data.session, null);
    const me = await call(f.backend, '/auth/v1/user', { headers: { Authorization: `Bearer ${s.access_token}` } });
    assert.equal(me.status, 403);
    assert.equal(((await me.json()) as { code: string }).code, 'session_not_found');
    const refresh = await call(f.backend, '/auth/v1/token?grant_type=refresh_token', {
      method: 'POST',
      body: JSON.stringify({ refresh_token: s.refresh_token }),
    });
    assert.equal(refresh.status, 400);
  });

  test('delete-account removes the user and all its rows', async () => {
    const { c, id, email: address } = await signedUp(f.backend, 'delete');
    const src = await c.from('user_sources').insert({ user_id: id, platform: 'facebook', identifier: 'p' }).select('id').single();
    const feed = await c.from('user_feeds').insert({ user_id: id, name: 'F' }).select('id').single();
    await c.from('user_feed_sources').insert({ source_id: src.data!.id, feed_id: feed.data!.id, user_id: id });
    await c.from('user_feed_settings').insert({ user_id: id, rhovex_name: 'R' });
    await c.rpc('mark_first_sign_in');

    assert.equal((await client(f.backend).functions.invoke('delete-account', { method: 'POST' })).error?.name, 'FunctionsHttpError');
    const r = await c.functions.invoke('delete-account', { method: 'POST' });
    assert.equal(r.error, null);
    const left = await f.db.query<{ n: number }>(
      `select (select count(*) from auth.users where id = $1) + (select count(*) from public.user_sources where user_id = $1)
            + (select count(*) from public.user_feeds where user_id = $1) + (select count(*) from public.user_feed_sources where user_id = $1)
            + (select count(*) from public.user_feed_settings where user_id = $1) + (select count(*) from public.user_first_sign_in where user_id = $1)
            + (select count(*) from auth.sessions where user_id = $1) as n`,
      [id],
    );
    assert.equal(Number(left.rows[0].n), 0);
    assert.ok((await client(f.backend).auth.signInWithPassword({ email: address, password: PASSWORD })).error);
  });
});

describe('Google sign-in with PKCE', () => {
  async function consent(authorizeUrl: string, decision: 'allow' | 'deny'): Promise<URL> {
    const page = await fetch(authorizeUrl);
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.ok(html.includes(GOOGLE_EMAIL));
    const flow = /name="flow_state" value="([^"]+)"/.exec(html)![1];
    const res = await fetch(`${f.backend.url}/auth/v1/callback`, {
      method: 'POST',
      body: new URLSearchParams({ flow_state: flow, decision }),
      redirect: 'manual',
    });
    assert.equal(res.status, 303);
    return new URL(res.headers.get('location')!);
  }

  async function start(c: ReturnType<typeof client>) {
    const r = await c.auth.signInWithOAuth({
      provider: 'google',
      options: { redirectTo: 'ravlohub://auth-callback', skipBrowserRedirect: true },
    });
    assert.equal(r.error, null);
    return r.data.url!;
  }

  test('consent returns a one-time code to the app; the code and verifier give the session', async () => {
    const c = client(f.backend);
    const back = await consent(await start(c), 'allow');
    assert.equal(`${back.protocol}//${back.host}`, 'ravlohub://auth-callback');
    assert.equal(back.hash, '', 'no tokens in the address');
    assert.ok(!back.search.includes('access_token'));
    const code = back.searchParams.get('code')!;
    const s = await c.auth.exchangeCodeForSession(code);
    assert.equal(s.error, null);
    assert.equal(s.data.user?.email, GOOGLE_EMAIL);
    assert.ok((s.data.user?.app_metadata.providers as string[]).includes('google'));

    const again = await call(f.backend, '/auth/v1/token?grant_type=pkce', {
      method: 'POST',
      body: JSON.stringify({ auth_code: code, code_verifier: 'x'.repeat(43) }),
    });
    assert.equal(again.status, 404, 'a code works once');
  });

  test('a wrong verifier is refused and uses the code up', async () => {
    const c = client(f.backend);
    const code = (await consent(await start(c), 'allow')).searchParams.get('code')!;
    const wrong = await call(f.backend, '/auth/v1/token?grant_type=pkce', {
      method: 'POST',
      body: JSON.stringify({ auth_code: code, code_verifier: 'y'.repeat(56) }),
    });
    assert.equal(wrong.status, 400);
    assert.ok((await c.auth.exchangeCodeForSession(code)).error);
  });

  test('cancel returns an error, no code', async () => {
    const back = await consent(await start(client(f.backend)), 'deny');
    assert.equal(back.searchParams.get('error'), 'access_denied');
    assert.equal(back.searchParams.get('code'), null);
  });

  test('authorize refuses other providers, other return addresses and requests without PKCE', async () => {
    const good = new URL(await start(client(f.backend)));
    const variants: [string, (u: URL) => void][] = [
      ['provider', (u) => u.searchParams.set('provider', 'github')],
      ['redirect', (u) => u.searchParams.set('redirect_to', 'https://evil.example/cb')],
      ['no challenge', (u) => u.searchParams.delete('code_challenge')],
      ['bad method', (u) => u.searchParams.set('code_challenge_method', 'md5')],
    ];
    for (const [name, change] of variants) {
      const u = new URL(good);
      change(u);
      const r = await fetch(u);
      assert.equal(r.status, 400, name);
    }
    const forged = await fetch(`${f.backend.url}/auth/v1/callback`, {
      method: 'POST',
      body: new URLSearchParams({ flow_state: '00000000-0000-0000-0000-000000000000', decision: 'allow' }),
      redirect: 'manual',
    });
    assert.equal(forged.status, 400);
  });
});

describe('keys', () => {
  test('only the configured publishable key is accepted', async () => {
    for (const key of [undefined, 'sb_publishable_other', '']) {
      const headers: Record<string, string> = key === undefined ? {} : { apikey: key };
      const r = await fetch(`${f.backend.url}/rest/v1/user_sources?select=id`, { headers });
      assert.equal(r.status, 401, String(key));
    }
    const wrong = client(f.backend, 'sb_publishable_other');
    assert.equal((await wrong.auth.signInWithPassword({ email: email('k'), password: PASSWORD })).error?.status, 401);
  });

  test('a token signed with another secret is refused', async () => {
    const { c } = await signedUp(f.backend, 'forge');
    const token = (await c.auth.getSession()).data.session!.access_token;
    const [h, p] = token.split('.');
    const claims = JSON.parse(Buffer.from(p, 'base64url').toString());
    const forged = `${h}.${Buffer.from(JSON.stringify({ ...claims, sub: '00000000-0000-0000-0000-000000000001' })).toString('base64url')}.${token.split('.')[2]}`;
    for (const t of [forged, `${h}.${p}.`, 'eyJhbGciOiJub25lIn0.e30.']) {
      const r = await call(f.backend, '/rest/v1/user_sources?select=id', { headers: { Authorization: `Bearer ${t}` } });
      assert.equal(r.status, 401);
      const u = await call(f.backend, '/auth/v1/user', { headers: { Authorization: `Bearer ${t}` } });
      assert.equal(u.status, 403);
    }
  });
});
