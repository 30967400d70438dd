// The feed lock in the running interface against the local backend: set up on a custom
// feed, what it hides and what the cards still do, a restart that opens locked, a wrong
// and the right password, locking again, a shared profile that is not added, a locked
// feed deleted elsewhere, and the e-mail code that removes the lock.
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { pngDataUrl } from '../support/feedWorld';
import { latestCode, liveAppPerTest, passwordAccount, type LiveApp } from '../support/live';

const open = liveAppPerTest();

const HOUR = 3_600_000;
const PASSWORD = 'kids-only-4821';
const VIDEO = 'dQw4w9WgXcQ';

interface World {
  email: string;
  password: string;
  id: string;
  client: SupabaseClient;
  feedId: string;
  kv: Record<string, string>;
}

/** An account with three sources, a feed "Kids" holding two of them, and their cached posts. */
async function world(tag: string): Promise<World> {
  const { email, password, id, client } = await passwordAccount(tag);
  const rows: Record<string, string> = {};
  const seed: [string, string][] = [
    ['bluesky', 'kids.bsky.social'],
    ['youtube', 'kidstube'],
    ['facebook', 'grownups'],
  ];
  for (const [position, [platform, identifier]] of seed.entries()) {
    const r = await client.from('user_sources').insert({ user_id: id, platform, identifier, position }).select('id').single();
    expect(r.error).toBeNull();
    rows[identifier] = (r.data as { id: string }).id;
  }
  const feed = await client.from('user_feeds').insert({ user_id: id, name: 'Kids', position: 0 }).select('id').single();
  expect(feed.error).toBeNull();
  const feedId = (feed.data as { id: string }).id;
  for (const s of ['kids.bsky.social', 'kidstube']) {
    expect((await client.from('user_feed_sources').insert({ source_id: rows[s], feed_id: feedId, user_id: id })).error).toBeNull();
  }

  const now = Date.now();
  const cache = (identifier: string, network: string, posts: object[]) =>
    JSON.stringify({
      savedAt: now - 60_000,
      posts: posts.map((p, i) => ({
        id: `${identifier}-${i}`,
        network,
        sourceId: rows[identifier],
        sourceName: identifier,
        publishedAt: new Date(now - (i + 1) * HOUR).toISOString(),
        ...p,
      })),
    });
  const kv = {
    [`rh-posts-${rows['kids.bsky.social']}`]: cache('kids.bsky.social', 'Bluesky', [
      { body: 'Kids post one', permalink: 'https://bsky.app/profile/kids.bsky.social/post/1' },
      { body: 'Kids post two', permalink: 'https://bsky.app/profile/kids.bsky.social/post/2' },
    ]),
    [`rh-posts-${rows.kidstube}`]: cache('kidstube', 'YouTube', [
      { body: 'Kids video', permalink: `https://www.youtube.com/watch?v=${VIDEO}`, videoThumbUrl: pngDataUrl(7000) },
    ]),
    [`rh-posts-${rows.grownups}`]: cache('grownups', 'Facebook', [
      { body: 'Grown-up post', permalink: 'https://www.facebook.com/grownups/posts/1' },
    ]),
  };
  return { email, password, id, client, feedId, kv };
}

async function device(w: World): Promise<LiveApp> {
  const app = await open({
    localStorage: { 'rh-has-logged-in-v1': '1', 'rh-pw-prompt-later-v1': String(Date.now()) },
    bridge: { kv: w.kv },
  });
  return app;
}

async function signIn(app: LiveApp, w: World): Promise<void> {
  await app.page.getByRole('dialog').getByRole('heading', { name: 'Sign in' }).waitFor();
  await app.page.getByPlaceholder('you@example.com').fill(w.email);
  await app.page.getByPlaceholder('Password').fill(w.password);
  await app.page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await app.page.locator('[data-page="feed"]').waitFor();
}

const tabs = (page: Page) => page.getByTestId('feed-tabs');
const cardTexts = async (page: Page) => (await page.getByTestId('post-card').allTextContents()).join('\n');
const panelToggle = (page: Page) => page.locator('[data-howto="sources"]');
const lockDialog = (page: Page) => page.getByTestId('feed-lock-dialog');

async function openLockFromMenu(page: Page) {
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Safe mode' }).click();
  await lockDialog(page).waitFor();
}

async function closeDialog(page: Page) {
  await lockDialog(page).getByRole('button', { name: 'Close', exact: true }).click();
  await lockDialog(page).waitFor({ state: 'detached' });
}

/** What the page shows of the locked state. */
async function expectLockedOnKids(app: LiveApp) {
  const { page } = app;
  await expect.poll(() => cardTexts(page)).toContain('Kids post one');
  expect(await tabs(page).count()).toBe(0);
  expect(await panelToggle(page).count()).toBe(0);
  expect(await page.getByTestId('safe-mode-button').isVisible()).toBe(true);
  const texts = await cardTexts(page);
  expect(texts).toContain('Kids video');
  expect(texts).not.toContain('Grown-up post');
}

const opened = async (app: LiveApp) => (await app.calls()).filter((c) => c.cmd === 'plugin:opener|open_url' || c.cmd === 'rh_open_external_url');

describe('the feed lock', () => {
  it('locks a custom feed, hides the rest, keeps cards inside the app, opens locked after a restart and unlocks', async () => {
    const w = await world('lock');
    const app = await device(w);
    await signIn(app, w);
    const { page } = app;
    await expect.poll(() => cardTexts(page)).toContain('Grown-up post');

    // Not set up: too short, then no custom feed open.
    await openLockFromMenu(page);
    expect(await lockDialog(page).getAttribute('data-view')).toBe('setup');
    const field = lockDialog(page).getByPlaceholder('Password (min. 4 characters)');
    expect(await field.getAttribute('autocomplete')).toBe('off');
    await field.fill('abc');
    await lockDialog(page).getByRole('button', { name: 'Set password and lock' }).click();
    await lockDialog(page).getByText('Password must be at least 4 characters.').waitFor();
    await field.fill(PASSWORD);
    await lockDialog(page).getByRole('button', { name: 'Set password and lock' }).click();
    await lockDialog(page).getByText('Open one of your own feeds first (not the Rhovex), then lock.').waitFor();
    expect((await app.webStorage())['rh-safe-mode-v1']).toBeUndefined();
    await closeDialog(page);

    // In the feed "Kids": set the password and lock.
    await tabs(page).getByRole('button', { name: 'Kids', exact: true }).click();
    await openLockFromMenu(page);
    await lockDialog(page).getByPlaceholder('Password (min. 4 characters)').fill(PASSWORD);
    await lockDialog(page).getByRole('button', { name: 'Set password and lock' }).click();
    await lockDialog(page).waitFor({ state: 'detached' });
    await expectLockedOnKids(app);

    const stored = JSON.parse((await app.webStorage())['rh-safe-mode-v1']!);
    expect(stored).toEqual({
      salt: expect.stringMatching(/^[0-9a-f]{32}$/),
      hash: expect.stringMatching(/^[0-9a-f]{64}$/),
      locked: true,
      feedId: w.feedId,
    });
    // The password is nowhere: not in storage, the native store or the console.
    expect(JSON.stringify(await app.webStorage())).not.toContain(PASSWORD);
    expect(JSON.stringify(await app.kv())).not.toContain(PASSWORD);
    expect(app.console.join('\n')).not.toContain(PASSWORD);

    // The account button opens nothing; the menu still offers the lock.
    const account = page.getByRole('button', { name: w.email });
    expect(await account.getAttribute('aria-disabled')).toBe('true');
    await account.click({ force: true });
    await page.waitForTimeout(200);
    expect(await page.getByRole('menuitem', { name: 'Log out' }).count()).toBe(0);

    // Cards open nothing; the video still plays, in a sandbox, without its "open" button.
    const before = (await opened(app)).length;
    await page.getByTestId('post-card').filter({ hasText: 'Kids post one' }).click();
    const video = page.getByTestId('post-card').filter({ hasText: 'Kids video' });
    await video.locator('button, [role="button"]').first().click();
    const frame = video.locator('iframe');
    await frame.waitFor({ state: 'attached' });
    expect(await frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-presentation');
    expect(await video.getByText('Open on YouTube').count()).toBe(0);
    await page.waitForTimeout(300);
    expect((await opened(app)).length).toBe(before);

    // A restart opens locked on the same feed.
    await page.reload();
    await page.locator('[data-page="feed"]').waitFor();
    await expectLockedOnKids(app);

    // A wrong password keeps the lock; the right one lifts it.
    await page.getByTestId('safe-mode-button').click();
    expect(await lockDialog(page).getAttribute('data-view')).toBe('locked');
    await lockDialog(page).getByText('Feed is locked. Enter the password to edit it.').waitFor();
    const unlockField = lockDialog(page).getByPlaceholder('Password (min. 4 characters)');
    await unlockField.fill('wrong-code');
    await lockDialog(page).getByRole('button', { name: 'Unlock', exact: true }).click();
    await lockDialog(page).getByText('Wrong password.').waitFor();
    await unlockField.fill(PASSWORD);
    expect(await lockDialog(page).getByText('Wrong password.').count()).toBe(0); // typing clears it
    await lockDialog(page).getByRole('button', { name: 'Unlock', exact: true }).click();
    await lockDialog(page).waitFor({ state: 'detached' });
    await tabs(page).waitFor();
    expect(await panelToggle(page).count()).toBe(1);
    expect(await page.getByTestId('safe-mode-button').count()).toBe(0);
    await expect.poll(() => cardTexts(page)).toContain('Grown-up post');
    expect(JSON.parse((await app.webStorage())['rh-safe-mode-v1']!)).toMatchObject({ locked: false, feedId: null });

    // "Lock feed" locks again without the password, onto the custom feed open now:
    // none right after the restart, so it asks for one first.
    await openLockFromMenu(page);
    expect(await lockDialog(page).getAttribute('data-view')).toBe('unlocked');
    await lockDialog(page).getByRole('button', { name: 'Lock feed', exact: true }).click();
    await lockDialog(page).getByText('Open one of your own feeds first (not the Rhovex), then lock.').waitFor();
    await closeDialog(page);
    await tabs(page).getByRole('button', { name: 'Kids', exact: true }).click();
    await openLockFromMenu(page);
    await lockDialog(page).getByRole('button', { name: 'Lock feed', exact: true }).click();
    await lockDialog(page).waitFor({ state: 'detached' });
    await expectLockedOnKids(app);
    await page.getByTestId('safe-mode-button').click();
    expect(await lockDialog(page).getByRole('button', { name: 'Remove password' }).count()).toBe(0);
    await lockDialog(page).getByPlaceholder('Password (min. 4 characters)').fill(PASSWORD);
    await lockDialog(page).getByRole('button', { name: 'Unlock', exact: true }).click();
    await lockDialog(page).waitFor({ state: 'detached' });

    // "Remove password" is offered once unlocked and takes the record away.
    await openLockFromMenu(page);
    await lockDialog(page).getByRole('button', { name: 'Remove password' }).click();
    expect(await lockDialog(page).getAttribute('data-view')).toBe('setup');
    expect((await app.webStorage())['rh-safe-mode-v1']).toBeUndefined();
  }, 180_000);

  it('an e-mail code removes a lock whose password is forgotten', async () => {
    const w = await world('lockcode');
    const app = await device(w);
    await signIn(app, w);
    const { page } = app;
    await tabs(page).getByRole('button', { name: 'Kids', exact: true }).click();
    await openLockFromMenu(page);
    await lockDialog(page).getByPlaceholder('Password (min. 4 characters)').fill(PASSWORD);
    await lockDialog(page).getByRole('button', { name: 'Set password and lock' }).click();
    await lockDialog(page).waitFor({ state: 'detached' });
    await expectLockedOnKids(app);

    // A profile shared into the app while locked is neither added nor named.
    const link = `ravlohub://share?url=${encodeURIComponent('https://www.facebook.com/profile.php?id=100012345')}`;
    await app.emit('deep-link://new-url', [link]);
    const share = page.getByRole('dialog', { name: 'Add shared profile?' });
    await share.waitFor();
    await share.getByRole('textbox', { name: 'Profile name' }).fill('Shared Cousin');
    await share.getByRole('button', { name: 'Add' }).click();
    await share.waitFor({ state: 'detached' });
    await page.waitForTimeout(500);
    const identifiers = ((await w.client.from('user_sources').select('identifier').eq('user_id', w.id)).data ?? []).map(
      (r) => (r as { identifier: string }).identifier,
    );
    expect(identifiers).toContain('kidstube');
    expect(identifiers).not.toContain('100012345');
    expect(JSON.stringify(await app.webStorage())).not.toContain('Shared Cousin');
    expect((await app.calls()).some((c) => JSON.stringify(c.args).includes('100012345'))).toBe(false);

    // The feed page's notices while locked: the feed deleted on another device leaves it empty.
    expect((await w.client.from('user_feeds').delete().eq('id', w.feedId)).error).toBeNull();
    await page.reload();
    await page.getByText('This feed is empty. Add a profile in the sources panel.').waitFor();
    expect(await page.getByTestId('post-card').count()).toBe(0);

    await page.getByTestId('safe-mode-button').click();
    await lockDialog(page).getByRole('button', { name: 'Forgot password? Send a code to my e-mail' }).click();
    await lockDialog(page).getByText(`We sent a code to ${w.email}.`).waitFor();
    const codeField = lockDialog(page).getByPlaceholder('Code from e-mail');
    expect(await codeField.getAttribute('autocomplete')).toBe('one-time-code');
    await codeField.fill('00000000');
    await lockDialog(page).getByRole('button', { name: 'Confirm code and remove lock' }).click();
    await lockDialog(page).getByText('Wrong or expired code.').waitFor();
    expect((await app.webStorage())['rh-safe-mode-v1']).toBeDefined();

    await codeField.fill((await latestCode(w.email))!);
    await lockDialog(page).getByRole('button', { name: 'Confirm code and remove lock' }).click();
    await expect.poll(() => lockDialog(page).getAttribute('data-view')).toBe('setup');
    expect((await app.webStorage())['rh-safe-mode-v1']).toBeUndefined();
    expect(await lockDialog(page).getByPlaceholder('Password (min. 4 characters)').inputValue()).toBe('');
    await closeDialog(page);
    await tabs(page).waitFor();
    expect(await panelToggle(page).count()).toBe(1);
  }, 180_000);
});
