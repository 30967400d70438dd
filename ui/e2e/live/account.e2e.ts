// The account menu against the local backend: deletion only after the
// matching address, and then nothing of the account stays anywhere (the feed
// lock of the running page included).
import { describe, expect, it } from 'vitest';
import { liveAppPerTest, newEmail, nodeClient, waitForLine, type LiveApp } from '../support/live';

const open = liveAppPerTest();
let app: LiveApp | undefined;

const interfaceKeys = (o: Record<string, string>) => Object.keys(o).filter((k) => k.startsWith('rh-'));

describe('account deletion', () => {
  it('needs the matching address, then removes the account, its rows and every "rh-" key on the device', async () => {
    const email = newEmail('del');
    const password = 'delete-me-1';
    const owner = nodeClient();
    const { data: signedUp, error } = await owner.auth.signUp({
      email,
      password,
      options: { data: { has_password: true } },
    });
    expect(error).toBeNull();
    const userId = signedUp.user!.id;
    const inserted = await owner.from('user_sources').insert({ platform: 'facebook', identifier: 'nasa' }).select();
    expect(inserted.error).toBeNull();
    const rows = () => owner.from('user_sources').select('id').eq('user_id', userId);
    expect((await rows()).data).toHaveLength(1);

    app = await open({
      localStorage: {
        'rh-theme-v2': 'light',
        'rh-sources-v2': JSON.stringify({ facebook: [{ id: 's1', nazov: 'NASA' }] }),
        // A feed lock set up on this device (not locked, so the account menu is reachable).
        'rh-safe-mode-v1': JSON.stringify({ salt: '00'.repeat(16), hash: '11'.repeat(32), locked: false, feedId: null }),
      },
      bridge: { kv: { 'rh-posts-s1': '{"posts":[]}', 'rh-platform-cooldown-v1': '{}' } },
    });
    await app.page.getByRole('dialog').waitFor();
    await app.page.getByRole('button', { name: 'Already have an account? Sign in' }).click();
    await app.page.getByPlaceholder('you@example.com').fill(email);
    await app.page.getByPlaceholder('Password').fill(password);
    await app.page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await app.page.locator('[data-page="feed"]').waitFor();

    await app.page.getByRole('button', { name: email }).click();
    if (process.env.RH_E2E_SHOTS) {
      await app.page.waitForTimeout(300); // past the fade-in
      await app.page.screenshot({ path: `${process.env.RH_E2E_SHOTS}/account-menu-light.png` });
    }
    await app.page.getByRole('menuitem', { name: 'Delete account' }).click();
    const dialog = app.page.getByRole('dialog', { name: 'Delete account?' });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain(`To confirm, type your email: ${email}`);
    const confirm = dialog.getByRole('button', { name: 'Delete account' });
    const field = dialog.getByPlaceholder('type your email');
    expect(await confirm.isDisabled()).toBe(true);
    await field.fill(`x${email}`);
    expect(await confirm.isDisabled()).toBe(true);
    await field.fill(`  ${email.toUpperCase()} `);
    expect(await confirm.isDisabled()).toBe(false);
    if (process.env.RH_E2E_SHOTS) await app.page.screenshot({ path: `${process.env.RH_E2E_SHOTS}/delete-light.png` });
    await confirm.click();

    await app.page.locator('[data-page="start"]').waitFor();
    await waitForLine(app, '[RH] Auth event: SIGNED_OUT');
    expect(interfaceKeys(await app.kv())).toEqual([]);
    expect(interfaceKeys(await app.webStorage())).toEqual([]);

    // On the backend: the old, still unexpired token reads no rows of the
    // user any more, and the account no longer signs in.
    const left = await rows();
    expect(left.error).toBeNull();
    expect(left.data).toEqual([]);
    const again = await nodeClient().auth.signInWithPassword({ email, password });
    expect(again.error?.message).toMatch(/invalid login credentials/i);

    // The lock went with the account in the running page too: the next user on the
    // device finds no password set up.
    const next = newEmail('after-del');
    await nodeClient().auth.signUp({ email: next, password, options: { data: { has_password: true } } });
    await app.page.evaluate(() => localStorage.setItem('rh-howto-tour-seen-v1', '1'));
    await app.page.getByRole('dialog').waitFor();
    await app.page.getByRole('button', { name: 'Already have an account? Sign in' }).click();
    await app.page.getByPlaceholder('you@example.com').fill(next);
    await app.page.getByPlaceholder('Password').fill(password);
    await app.page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await app.page.locator('[data-page="feed"]').waitFor();
    await app.page.getByRole('button', { name: 'Settings', exact: true }).click();
    await app.page.getByRole('menuitem', { name: 'Safe mode' }).click();
    expect(await app.page.getByTestId('feed-lock-dialog').getAttribute('data-view')).toBe('setup');
  });

  it('a failed deletion shows the error, keeps the session and can be confirmed again; Cancel closes', async () => {
    const email = newEmail('keep');
    const password = 'keep-me-123';
    await nodeClient().auth.signUp({ email, password, options: { data: { has_password: true } } });
    app = await open({ localStorage: { 'rh-has-logged-in-v1': '1' } });
    await app.page.getByPlaceholder('you@example.com').fill(email);
    await app.page.getByPlaceholder('Password').fill(password);
    await app.page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await app.page.locator('[data-page="feed"]').waitFor();

    // The function answers with an error once, when the test lets it.
    let failures = 1;
    let answer!: () => void;
    const held = new Promise<void>((r) => (answer = r));
    await app.page.route('**/functions/v1/delete-account', async (route) => {
      if (failures-- <= 0) return route.fallback();
      await held;
      return route.fulfill({ status: 500, body: '{"error":"boom"}' });
    });
    await app.page.getByRole('button', { name: email }).click();
    await app.page.getByRole('menuitem', { name: 'Delete account' }).click();
    const dialog = app.page.getByRole('dialog', { name: 'Delete account?' });
    await dialog.getByPlaceholder('type your email').fill(email);
    await dialog.getByRole('button', { name: 'Delete account' }).click();
    // While the deletion runs neither Escape nor the backdrop closes the dialog.
    await dialog.getByRole('button', { name: 'Deleting…' }).waitFor();
    await app.page.keyboard.press('Escape');
    await app.page.getByTestId('dialog-overlay').click({ position: { x: 5, y: 5 } });
    expect(await dialog.isVisible()).toBe(true);
    answer();
    expect(await dialog.getByRole('alert').textContent()).toBe(
      'Could not delete account. Try again or contact support.',
    );
    await waitForLine(app, '[RH] delete-account failed:');
    expect(await app.page.locator('[data-page="feed"]').count()).toBe(1);
    expect((await app.kv())['rh-supabase-auth-v1']).toBeTruthy();
    expect(await dialog.getByRole('button', { name: 'Delete account' }).isDisabled()).toBe(false);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await nodeClient().auth.signInWithPassword({ email, password }).then((r) => r.error)).toBeNull();
  });
});
