// A data folder keeps accounts, rows and the token secret across restarts.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { call, client, PASSWORD, signedUp, start } from './support.ts';

test('accounts, rows and sessions survive a restart on the same data folder', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rh-backend-'));
  try {
    let f = await start({ dataDir: dir });
    const u = await signedUp(f.backend, 'persist');
    await u.c.from('user_feeds').insert({ user_id: u.id, name: 'Kept' });
    const token = (await u.c.auth.getSession()).data.session!.access_token;
    await f.backend.close();
    assert.equal(fs.statSync(path.join(dir, 'jwt-secret')).mode & 0o077, 0, 'the secret is private');

    f = await start({ dataDir: dir });
    try {
      const me = await call(f.backend, '/auth/v1/user', { headers: { Authorization: `Bearer ${token}` } });
      assert.equal(me.status, 200, 'the old access token still verifies');
      const c = client(f.backend);
      assert.equal((await c.auth.signInWithPassword({ email: u.email, password: PASSWORD })).error, null);
      assert.deepEqual((await c.from('user_feeds').select('name')).data, [{ name: 'Kept' }]);
    } finally {
      await f.backend.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
