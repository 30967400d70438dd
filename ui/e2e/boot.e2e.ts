import { describe, expect, it } from 'vitest';
import {
  appPerTest,
  storedSession,
  TEST_USER,
  waitForCalls,
  waitForConsole,
  waitForPage,
  type AppPage,
} from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const AUTH = 'rh-supabase-auth-v1';
const FLAG = 'rh-storage-migrated-v1';

describe('boot', () => {
  it('without a stored session shows the start page and asks for sign-in once', async () => {
    app = await open({ bridge: {} });
    await waitForPage(app, 'start');
    await waitForConsole(app, '[RH] No active session');
    const calls = await app.calls();
    const names = calls.map((c) => c.cmd);
    // Migration first (nothing to move), then the client reads the stored session.
    expect(calls[0]).toEqual({ cmd: 'rh_kv_get', args: { key: FLAG } });
    expect(calls[1]).toEqual({ cmd: 'rh_kv_set', args: { key: FLAG, value: '1' } });
    expect(calls.slice(2).some((c) => c.cmd === 'rh_kv_get' && (c.args as { key: string }).key === AUTH)).toBe(true);
    expect(names).toContain('plugin:deep-link|get_current');
    expect(await app.page.evaluate(() => window.__rhListeners['deep-link://new-url'])).toBe(1);
    expect(await app.page.getAttribute('html', 'data-platform')).toBe('desktop');
    expect(await app.page.getAttribute('[data-login-requested]', 'data-login-requested')).toBe('yes');
    // The open sign-in dialog hides the page behind it from assistive technology.
    const enter = app.page.getByRole('button', { name: 'Sign up / Sign in', includeHidden: true });
    await expect(enter.isVisible()).resolves.toBe(true);
    // Nothing but loopback was reached.
    for (const host of app.hosts) expect(host.startsWith('127.0.0.1:')).toBe(true);
  });

  it('with a stored session restores it, shows the feed page and records the app version', async () => {
    app = await open({ bridge: { kv: { [FLAG]: '1', [AUTH]: storedSession() } } });
    await waitForPage(app, 'feed');
    await waitForConsole(app, `[RH] Auth restored: ${TEST_USER.email}`);
    expect(await app.page.getByTestId('account-email').textContent()).toBe(TEST_USER.email);
    // The migration ran before, found its flag and did nothing.
    const calls = await app.calls();
    expect(calls.filter((c) => c.cmd === 'rh_kv_set' && (c.args as { key: string }).key === FLAG)).toEqual([]);
    // The user's metadata gets the version from the shell.
    await waitForCalls(app, (cs) => cs.some((c) => c.cmd === 'plugin:app|version'));
    while (!app.backend.some((r) => r.path === '/auth/v1/user' && r.method === 'PUT')) {
      await app.page.waitForTimeout(25);
    }
    const update = app.backend.find((r) => r.path === '/auth/v1/user' && r.method === 'PUT')!;
    expect(update.body).toMatchObject({
      data: { app_version: '0.1.41', platform: 'other', first_app_version: '0.1.41', first_platform: 'other' },
    });
  });

  it('logs out: the backend is told, the stored session is removed and the start page shows', async () => {
    app = await open({
      bridge: { kv: { [FLAG]: '1', [AUTH]: storedSession() } },
      // The test user has no password: keep the set-password prompt put off.
      localStorage: { 'rh-pw-prompt-later-v1': String(Date.now()) },
    });
    await waitForPage(app, 'feed');
    await app.page.getByRole('button', { name: TEST_USER.email }).click();
    await app.page.getByRole('menuitem', { name: 'Log out' }).click();
    await waitForPage(app, 'start');
    await waitForConsole(app, '[RH] User logged out');
    expect(app.backend.some((r) => r.path === '/auth/v1/logout')).toBe(true);
    expect(Object.keys(await app.kv())).not.toContain(AUTH);
    const calls = await app.calls();
    expect(calls.some((c) => c.cmd === 'rh_kv_remove' && (c.args as { key: string }).key === AUTH)).toBe(true);
  });

  it('renders account text as text, never as markup', async () => {
    const session = JSON.parse(storedSession());
    session.user.email = '<b>bold</b>@example.test';
    app = await open({
      bridge: { kv: { [FLAG]: '1', [AUTH]: JSON.stringify(session) } },
      backendUser: session.user,
    });
    await waitForPage(app, 'feed');
    expect(await app.page.getByTestId('account-email').textContent()).toBe('<b>bold</b>@example.test');
    expect(await app.page.locator('[data-testid="account-email"] b').count()).toBe(0);
  });
});

describe('storage migration', () => {
  it('moves a session from web storage into the native store once, then signs in with it', async () => {
    const session = storedSession();
    app = await open({ bridge: {}, localStorage: { [AUTH]: session } });
    await waitForPage(app, 'feed');
    const first = await app.calls();
    // The stored text is moved as it is, before the flag is written.
    expect(first.slice(0, 3)).toEqual([
      { cmd: 'rh_kv_get', args: { key: FLAG } },
      { cmd: 'rh_kv_set', args: { key: AUTH, value: session } },
      { cmd: 'rh_kv_set', args: { key: FLAG, value: '1' } },
    ]);
    const kv = await app.kv();
    expect(JSON.parse(kv[AUTH]!).access_token).toBe('test-access-token');
    expect(kv[FLAG]).toBe('1');
    expect(await app.page.evaluate((k) => localStorage.getItem(k), AUTH)).toBeNull();
    await waitForConsole(app, 'migrated');

    // A second start does nothing.
    await app.page.reload();
    await waitForPage(app, 'feed');
    const calls = await app.calls();
    expect(calls[0]).toEqual({ cmd: 'rh_kv_get', args: { key: FLAG } });
    expect(calls.some((c) => c.cmd === 'rh_kv_set' && (c.args as { key: string }).key === FLAG)).toBe(false);
  });

  it('is skipped with a warning when the native store fails, and the start goes on', async () => {
    app = await open({
      bridge: { failing: { rh_kv_get: 'kv broken' } },
      localStorage: { [AUTH]: storedSession() },
    });
    await waitForPage(app, 'start');
    await waitForConsole(app, 'migration skipped');
    await waitForConsole(app, `[RH] kv_get(${AUTH}) failed:`);
    expect(await app.page.evaluate((k) => localStorage.getItem(k), AUTH)).not.toBeNull();
  });

  it('an unreadable stored session means no session, not a crash', async () => {
    app = await open({ bridge: { kv: { [FLAG]: '1', [AUTH]: '{not json' } } });
    await waitForPage(app, 'start');
    await waitForConsole(app, '[RH] No active session');
  });
});

describe('deep links', () => {
  it('a launch link to "play" sets the watch target and a new "post" link replaces it', async () => {
    app = await open({
      bridge: { kv: { [FLAG]: '1', [AUTH]: storedSession() }, launchUrls: ['ravlohub://play?id=p1'] },
    });
    await waitForPage(app, 'feed');
    const target = app.page.locator('[data-watch-target]');
    await target.waitFor();
    expect(JSON.parse((await target.getAttribute('data-watch-target'))!)).toMatchObject({
      id: 'p1',
      url: '',
      play: true,
    });
    await app.emit('deep-link://new-url', ['ravlohub://post?id=p2&url=https%3A%2F%2Fx.test%2Fp']);
    await app.page.locator('[data-watch-target*="p2"]').waitFor();
    expect(JSON.parse((await target.getAttribute('data-watch-target'))!)).toMatchObject({
      id: 'p2',
      url: 'https://x.test/p',
      play: false,
    });
  });

  it('reads hosts in any case and ignores other schemes, hosts and malformed payloads', async () => {
    app = await open({ bridge: {} });
    await waitForPage(app, 'start');
    await app.emit('deep-link://new-url', 'ravlohub://share?url=not-a-list');
    await app.emit('deep-link://new-url', ['https://share?url=evil', 'ravlohub://shares?url=evil', 12]);
    await app.emit('deep-link://new-url', ['ravlohub://SHARE?url=https%3A%2F%2Fbsky.app%2Fprofile%2Fnasa.bsky.social']);
    await app.page.locator('[data-pending-share]').waitFor({ state: 'attached' });
    // Read at once; a usable profile waits for the feed page.
    expect(JSON.parse((await app.page.getAttribute('[data-pending-share]', 'data-pending-share')) ?? '')).toEqual({
      ok: true,
      network: 'Bluesky',
      identifier: 'nasa.bsky.social',
    });
    expect(await app.page.getByText('Add shared profile?').count()).toBe(0);
    await waitForConsole(app, '[RH] Deep link received: hostname=share');
    // An auth-callback while no Google sign-in awaits its return changes nothing.
    await app.emit('deep-link://new-url', ['ravlohub://auth-callback#access_token=a&refresh_token=r']);
    await waitForConsole(app, 'hostname=auth-callback');
    await waitForPage(app, 'start');
    expect(app.backend.length).toBe(0);
  });
});
