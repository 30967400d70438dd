// Sign-in against the local backend: password, e-mail code, reviewer and
// Google through the system browser and the app's deep link.
import { describe, expect, inject, it } from 'vitest';
import { followOAuth, latestCode, liveAppPerTest, newEmail, nodeClient, waitForLine, type LiveApp } from '../support/live';

const AUTH = 'rh-supabase-auth-v1';
const HAS_LOGGED_IN = 'rh-has-logged-in-v1';
const OPEN_URL = 'plugin:opener|open_url';

const open = liveAppPerTest();

/** Saves a picture of the page when RH_E2E_SHOTS names a folder. */
async function shot(app: LiveApp, name: string) {
  const dir = process.env.RH_E2E_SHOTS;
  if (!dir) return;
  await app.page.waitForTimeout(300); // past the fade-in
  await app.page.screenshot({ path: `${dir}/${name}.png` });
}

const dialog = (a: LiveApp) => a.page.getByRole('dialog');
const button = (a: LiveApp, name: string) => a.page.getByRole('button', { name, exact: true });
const feed = (a: LiveApp) => a.page.locator('[data-page="feed"]').waitFor();
const alertText = (a: LiveApp) => a.page.getByRole('alert').textContent();

describe('password', () => {
  it('signs up, signs out, refuses a wrong password and signs in again', async () => {
    const email = newEmail('pw');
    const app = await open();
    await dialog(app).getByRole('heading', { name: 'Create account' }).waitFor();
    await shot(app, 'signin-dark');
    // A seven-character password is not enough.
    await app.page.getByPlaceholder('you@example.com').fill(email);
    await app.page.getByPlaceholder('Password').fill('1234567');
    expect(await button(app, 'Create account').isDisabled()).toBe(true);
    await app.page.getByPlaceholder('Password').fill('correct-horse-1');
    await button(app, 'Create account').click();
    await feed(app);
    expect(await app.page.getByTestId('account-email').textContent()).toBe(email);
    expect(JSON.parse((await app.kv())[AUTH]!).user.email).toBe(email);
    expect((await app.webStorage())[HAS_LOGGED_IN]).toBe('1');
    // The account has a password: no prompt to set one.
    expect(await dialog(app).count()).toBe(0);

    await app.page.getByRole('button', { name: email }).click();
    await app.page.getByRole('menuitem', { name: 'Log out' }).click();
    await app.page.locator('[data-page="start"]').waitFor();
    // The sign-in dialog opens by itself, now in sign-in mode.
    await dialog(app).getByRole('heading', { name: 'Sign in' }).waitFor();
    expect((await app.kv())[AUTH]).toBeUndefined();

    await app.page.getByPlaceholder('you@example.com').fill(email.toUpperCase());
    await app.page.getByPlaceholder('Password').fill('wrong-horse-1');
    await button(app, 'Sign in').click();
    expect(await alertText(app)).toBe(
      'Wrong email or password. If you don\'t have a password yet, use “Email me a code”.',
    );
    await app.page.getByPlaceholder('Password').fill('correct-horse-1');
    await button(app, 'Sign in').click();
    await feed(app);
  });

  it('sign-up of an existing address says so', async () => {
    const email = newEmail('dup');
    await nodeClient().auth.signUp({ email, password: 'first-pass-1' });
    const app = await open();
    await app.page.getByPlaceholder('you@example.com').fill(email);
    await app.page.getByPlaceholder('Password').fill('second-pass-1');
    await button(app, 'Create account').click();
    expect(await alertText(app)).toBe(
      'An account with this email already exists. Sign in, or use “Email me a code”.',
    );
  });
});

describe('e-mail code', () => {
  it('no account, wrong code, resend after the countdown, sign-in and the set-password prompt put off', async () => {
    const email = newEmail('otp');
    // An account without a password (as e-mail code accounts are).
    const { error } = await nodeClient().auth.signUp({ email, password: 'node-side-1' });
    expect(error).toBeNull();
    const app = await open({ clock: true });
    await dialog(app).waitFor();

    await app.page.getByPlaceholder('you@example.com').fill(newEmail('nobody'));
    await button(app, 'No password or forgot it? Email me a code').click();
    expect(await alertText(app)).toBe('No account found for this email. Create one first.');

    await app.page.getByPlaceholder('you@example.com').fill(email);
    await button(app, 'No password or forgot it? Email me a code').click();
    await dialog(app).getByRole('heading', { name: 'Enter code' }).waitFor();
    await shot(app, 'code-dark');
    expect(await dialog(app).textContent()).toContain(`We've sent a code to ${email}.`);
    const first = await latestCode(email);
    expect(first).toMatch(/^\d{8}$/);
    expect(await button(app, 'Resend code in 60s').isDisabled()).toBe(true);

    // Blanks between digit groups are dropped; a ninth digit is cut.
    const code = app.page.getByPlaceholder('12345678');
    await code.fill('1234 5678 9');
    expect(await code.inputValue()).toBe('12345678');
    const wrong = first === '12345678' ? '87654321' : '12345678';
    await code.fill(wrong);
    await button(app, 'Sign in').click();
    expect(await alertText(app)).toBe('Code is incorrect or expired. Check your email.');

    // Half-way the button still counts down (real time also passes meanwhile).
    await app.page.clock.runFor(30_000);
    const halfway = app.page.getByRole('button', { name: /^Resend code in (2\d|30)s$/ });
    await halfway.waitFor();
    expect(await halfway.isDisabled()).toBe(true);
    await app.page.clock.runFor(31_000);
    await button(app, 'Resend code').click();
    await button(app, 'Resend code in 60s').waitFor();
    let second = first;
    while (second === first) second = await latestCode(email);
    await code.fill(second!);
    await button(app, 'Sign in').click();
    await feed(app);
    await waitForLine(app, '[RH] OTP verified, user:');

    // No password yet: the prompt asks for one; "Later" puts it off.
    await dialog(app).getByRole('heading', { name: 'Welcome back' }).waitFor();
    await button(app, 'Later').click();
    await dialog(app).waitFor({ state: 'detached' });
    expect(Number((await app.webStorage())['rh-pw-prompt-later-v1'])).toBeGreaterThan(0);
    await app.page.reload();
    await feed(app);
    await waitForLine(app, `[RH] Auth restored: ${email}`);
    expect(await dialog(app).count()).toBe(0);
  });

  it('the set-password prompt saves a password that then signs in', async () => {
    const email = newEmail('setpw');
    await nodeClient().auth.signUp({ email, password: 'node-side-1' });
    const app = await open();
    await app.page.getByPlaceholder('you@example.com').fill(email);
    await button(app, 'No password or forgot it? Email me a code').click();
    await dialog(app).getByRole('heading', { name: 'Enter code' }).waitFor();
    await app.page.getByPlaceholder('12345678').fill((await latestCode(email))!);
    await button(app, 'Sign in').click();
    await dialog(app).getByRole('heading', { name: 'Welcome back' }).waitFor();
    await shot(app, 'password-prompt-dark');
    // Escape does not dismiss it.
    await app.page.keyboard.press('Escape');
    const field = app.page.getByPlaceholder('New password');
    await field.fill('short');
    expect(await button(app, 'Save password').isDisabled()).toBe(true);
    await field.fill('a-new-password-1');
    await button(app, 'Save password').click();
    await dialog(app).waitFor({ state: 'detached' });

    const check = nodeClient();
    const { data, error } = await check.auth.signInWithPassword({ email, password: 'a-new-password-1' });
    expect(error).toBeNull();
    expect(data.user?.user_metadata.has_password).toBe(true);
  });
});

describe('a backend that cannot be reached', () => {
  it('is said so for a password, a code and a sign-up, never as the raw network error', async () => {
    const app = await open();
    await app.page.route('**/auth/v1/**', (route) => route.abort('connectionrefused'));
    const unreachable = 'The service cannot be reached. Check your connection and try again.';
    await app.page.getByPlaceholder('you@example.com').fill(newEmail('down'));
    await app.page.getByPlaceholder('Password').fill('correct-horse-1');
    await button(app, 'Create account').click();
    await app.page.getByRole('alert').filter({ hasText: unreachable }).waitFor();
    expect(await alertText(app)).not.toMatch(/fetch/i);
    await app.page.getByPlaceholder('Password').fill('');
    await button(app, 'No password or forgot it? Email me a code').click();
    await app.page.getByRole('alert').filter({ hasText: unreachable }).waitFor();
    expect(await alertText(app)).not.toMatch(/fetch/i);
  });
});

describe('closing while a request runs', () => {
  it('Escape closes the dialog while a code is being sent; the late answer is dropped', async () => {
    const email = newEmail('late');
    await nodeClient().auth.signUp({ email, password: 'node-side-1' });
    const app = await open();
    const errors: string[] = [];
    app.page.on('pageerror', (e) => errors.push(e.message));
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await app.page.route('**/auth/v1/otp', async (route) => {
      await held;
      await route.fallback();
    });
    await app.page.getByPlaceholder('you@example.com').fill(email);
    await button(app, 'No password or forgot it? Email me a code').click();
    await app.page.keyboard.press('Escape');
    await dialog(app).waitFor({ state: 'detached' });
    const answered = app.page.waitForResponse((r) => r.url().includes('/auth/v1/otp') && r.request().method() === 'POST');
    release();
    expect((await answered).ok()).toBe(true);
    await app.page.waitForTimeout(200);
    expect(await dialog(app).count()).toBe(0);
    expect(errors).toEqual([]);
  });
});

describe('reviewer', () => {
  it('signs in with the access code checked by the backend; a wrong code is refused', async () => {
    const app = await open({ localStorage: { 'rh-theme-v2': 'light' } });
    await dialog(app).waitFor();
    await shot(app, 'signin-light');
    await app.page.getByPlaceholder('you@example.com').fill(inject('reviewerEmail').toUpperCase());
    const secret = app.page.getByPlaceholder('access code');
    await secret.fill('wrong-code');
    // No e-mail code for the reviewer; four characters are enough.
    expect(await button(app, 'No password or forgot it? Email me a code').count()).toBe(0);
    await button(app, 'Create account').click();
    expect(await alertText(app)).toBe('Code is incorrect or expired. Check your email.');
    expect(await dialog(app).textContent()).toContain('Enter the reviewer access code');
    await shot(app, 'reviewer-error-light');

    await app.page.getByPlaceholder('access code').fill(inject('reviewerCode'));
    await button(app, 'Sign in').click();
    await feed(app);
    await waitForLine(app, '[RH] Reviewer login OK:');
    // The reviewer path leaves no has-logged-in mark, and the reviewer gets no password prompt.
    expect((await app.webStorage())[HAS_LOGGED_IN]).toBeUndefined();
    expect(await dialog(app).count()).toBe(0);
    // The code never ships in the interface: it travelled only in the request body.
    const bundle = app.requests.filter((u) => u.endsWith('.js'));
    for (const url of bundle) expect(await (await fetch(url)).text()).not.toContain(inject('reviewerCode'));
  });
});

describe('Google', () => {
  it('a dialog closed before the browser returns still signs in through the deep link, without the mark', async () => {
    const app = await open();
    await dialog(app).waitFor();
    await button(app, 'Continue with Google').click();
    let opened: string | undefined;
    while (!opened) {
      opened = ((await app.calls()).find((c) => c.cmd === OPEN_URL)?.args as { url?: string } | undefined)?.url;
      if (!opened) await app.page.waitForTimeout(25);
    }
    await app.page.keyboard.press('Escape');
    await dialog(app).waitFor({ state: 'detached' });
    await app.emit('deep-link://new-url', [await followOAuth(opened)]);
    await feed(app);
    expect(await app.page.getByTestId('account-email').textContent()).toBe(inject('googleEmail'));
    expect((await app.webStorage())[HAS_LOGGED_IN]).toBeUndefined();
  });

  it('an abandoned sign-in keeps the button busy for 90 seconds; a late callback is then ignored', async () => {
    const app = await open({ clock: true });
    await dialog(app).waitFor();
    await button(app, 'Continue with Google').click();
    await button(app, 'Signing in…').waitFor();
    let opened: string | undefined;
    while (!opened) {
      opened = ((await app.calls()).find((c) => c.cmd === OPEN_URL)?.args as { url?: string } | undefined)?.url;
      if (!opened) await app.page.waitForTimeout(25);
    }
    await app.page.clock.runFor(60_000);
    expect(await button(app, 'Signing in…').isDisabled()).toBe(true);
    await app.page.clock.runFor(31_000);
    await button(app, 'Continue with Google').waitFor();
    expect(await button(app, 'Continue with Google').isDisabled()).toBe(false);
    const callback = await followOAuth(opened);
    await app.emit('deep-link://new-url', [callback]);
    await waitForLine(app, '[RH] Deep link received: hostname=auth-callback');
    await app.page.waitForTimeout(300);
    expect(app.requests.some((u) => u.includes('/auth/v1/token'))).toBe(false);
    expect(await app.page.locator('[data-page="start"]').count()).toBe(1);
  });

  it('signs in through the system browser and the auth-callback link; a callback nobody awaits is ignored', async () => {
    const app = await open();
    await dialog(app).waitFor();
    await button(app, 'Continue with Google').click();
    await button(app, 'Signing in…').waitFor();
    let opened: string | undefined;
    while (!opened) {
      const call = (await app.calls()).find((c) => c.cmd === OPEN_URL);
      opened = (call?.args as { url?: string } | undefined)?.url;
      if (!opened) await app.page.waitForTimeout(25);
    }
    const authorize = new URL(opened);
    expect(authorize.pathname).toBe('/auth/v1/authorize');
    expect(authorize.searchParams.get('redirect_to')).toBe('ravlohub://auth-callback');
    expect(authorize.searchParams.get('code_challenge_method')).toBe('s256');
    // The verifier stays in the native store.
    expect((await app.kv())[`${AUTH}-code-verifier`]).toBeTruthy();

    const callback = await followOAuth(opened);
    expect(callback).toMatch(/^ravlohub:\/\/auth-callback\?code=/);

    // Another window where nothing awaits a return: the same link changes nothing.
    const idle = await open();
    await dialog(idle).waitFor();
    await idle.emit('deep-link://new-url', [callback]);
    await waitForLine(idle, '[RH] Deep link received: hostname=auth-callback');
    await idle.page.waitForTimeout(300);
    expect(idle.requests.some((u) => u.includes('/auth/v1/token'))).toBe(false);
    expect(await idle.page.locator('[data-page="start"]').count()).toBe(1);

    await app.emit('deep-link://new-url', [callback]);
    await feed(app);
    expect(await app.page.getByTestId('account-email').textContent()).toBe(inject('googleEmail'));
    expect((await app.webStorage())[HAS_LOGGED_IN]).toBe('1');
    // The callback address is never logged.
    const code = new URL(callback.replace('ravlohub://', 'http://x/')).searchParams.get('code')!;
    for (const line of [...app.console, ...idle.console]) expect(line).not.toContain(code);
    // A Google account gets no password prompt.
    expect(await dialog(app).count()).toBe(0);
    expect((await app.kv())[`${AUTH}-code-verifier`]).toBeUndefined();
  });
});
