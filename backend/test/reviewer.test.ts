// The reviewer's access-code sign-in: the configured address only, the code from the
// server's settings, single-use short-lived token hashes and a limit on failed attempts.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { client, REVIEWER_CODE, REVIEWER_EMAIL, start, type Fixture } from './support.ts';

let f: Fixture;

before(async () => {
  f = await start();
});

after(async () => {
  await f.backend.close();
});

async function reviewerLogin(body: unknown): Promise<{ status: number; json: Record<string, unknown> }> {
  const r = await fetch(`${f.backend.url}/functions/v1/reviewer-login`, {
    method: 'POST',
    headers: { apikey: f.backend.publishableKey, Authorization: `Bearer ${f.backend.publishableKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: r.status, json: (await r.json()) as Record<string, unknown> };
}

test('the right code for the reviewer gives a token hash that signs in once', async () => {
  const c = client(f.backend);
  const r = await c.functions.invoke('reviewer-login', { body: { email: ` ${REVIEWER_EMAIL.toUpperCase()} `, code: ` ${REVIEWER_CODE} ` } });
  assert.equal(r.error, null);
  const tokenHash = (r.data as { token_hash: string }).token_hash;
  assert.ok(tokenHash.length >= 32);
  const v = await c.auth.verifyOtp({ token_hash: tokenHash, type: 'magiclink' });
  assert.equal(v.error, null);
  assert.equal(v.data.user?.email, REVIEWER_EMAIL);
  const again = await client(f.backend).auth.verifyOtp({ token_hash: tokenHash, type: 'email' });
  assert.match(again.error?.message ?? '', /invalid|expired/i);
});

test('an expired token hash is refused', async () => {
  const { json } = await reviewerLogin({ email: REVIEWER_EMAIL, code: REVIEWER_CODE });
  await f.db.query(`update auth.one_time_tokens set expires_at = now() - interval '1 second' where kind = 'reviewer'`);
  const v = await client(f.backend).auth.verifyOtp({ token_hash: json.token_hash as string, type: 'magiclink' });
  assert.ok(v.error);
});

test('wrong codes, other addresses and bad bodies are refused, then the attempt limit locks out', async () => {
  const bad: unknown[] = [
    { email: REVIEWER_EMAIL, code: 'wrong' },
    { email: 'someone@example.com', code: REVIEWER_CODE },
    { email: REVIEWER_EMAIL, code: REVIEWER_CODE.slice(0, -1) },
    { email: REVIEWER_EMAIL },
    ['not', 'an', 'object'],
  ];
  for (const body of bad) {
    const r = await reviewerLogin(body);
    assert.equal(r.status, 401, JSON.stringify(body));
    assert.equal(r.json.token_hash, undefined);
  }
  const locked = await reviewerLogin({ email: REVIEWER_EMAIL, code: REVIEWER_CODE });
  assert.equal(locked.status, 429, 'five failures lock out even the right code');
  assert.equal(locked.json.token_hash, undefined);
});

test('the sign-in dialog sees the failure as an error without token_hash', async () => {
  const r = await client(f.backend).functions.invoke('reviewer-login', { body: { email: REVIEWER_EMAIL, code: 'nope' } });
  assert.ok(r.error);
  assert.equal(r.data, null);
});
