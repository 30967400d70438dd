// A user's sources and custom feeds in the running interface against the local
// backend. Two browser contexts are two devices of one user: what one device changes
// reaches the other at its next sign-in. Failures are injected by answering a table's
// requests with an error, and each edit is seen to take back only what failed.
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { liveAppPerTest, passwordAccount, type LiveApp } from '../support/live';

const open = liveAppPerTest();

// ---------------------------------------------------------------------------
// Accounts and devices

interface Account {
  email: string;
  password: string;
  id: string;
  /** Signed in as the account, on the test's side. */
  client: SupabaseClient;
  /** Row id per seeded identifier. */
  rows: Record<string, string>;
}

async function account(tag: string, seeded: [platform: string, identifier: string][] = []): Promise<Account> {
  const { email, password, id, client } = await passwordAccount(tag);
  const rows: Record<string, string> = {};
  for (const [position, [platform, identifier]] of seeded.entries()) {
    const r = await client
      .from('user_sources')
      .insert({ user_id: id, platform, identifier, position })
      .select('id')
      .single();
    expect(r.error).toBeNull();
    rows[identifier] = (r.data as { id: string }).id;
  }
  return { email, password, id, client, rows };
}

const HOUR = 3_600_000;

/** A posts cache of `n` recent posts for a source, as the device stores it. */
function cached(sourceId: string, network: string, n: number): string {
  const now = Date.now();
  const posts = Array.from({ length: n }, (_, i) => ({
    id: `${sourceId}-${i}`,
    network,
    sourceId,
    sourceName: sourceId,
    body: `Post ${i} of ${sourceId}`,
    permalink: `https://example.com/${sourceId}/${i}`,
    publishedAt: new Date(now - (i + 1) * HOUR).toISOString(),
  }));
  return JSON.stringify({ savedAt: now - 60_000, posts });
}

/** A fresh device showing the sign-in dialog. */
async function device(kv: Record<string, string> = {}): Promise<LiveApp> {
  const app = await open({
    localStorage: { 'rh-has-logged-in-v1': '1', 'rh-pw-prompt-later-v1': String(Date.now()) },
    bridge: { kv },
  });
  return app;
}

/** Waits for a console line containing `text` written after line `since`. */
async function lineAfter(app: LiveApp, since: number, text: string): Promise<string> {
  for (;;) {
    const line = app.console.slice(since).find((l) => l.includes(text));
    if (line !== undefined) return line;
    await app.page.waitForTimeout(25);
  }
}

/** Signs in through the dialog and waits until the sources are synced; answers the sync's line. */
async function signIn(app: LiveApp, a: Account): Promise<string> {
  const since = app.console.length;
  await app.page.getByRole('dialog').getByRole('heading', { name: 'Sign in' }).waitFor();
  await app.page.getByPlaceholder('you@example.com').fill(a.email);
  await app.page.getByPlaceholder('Password').fill(a.password);
  await app.page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await app.page.locator('[data-page="feed"]').waitFor();
  return lineAfter(app, since, '[RH] user_sources ');
}

async function signOut(app: LiveApp, a: Account): Promise<void> {
  await app.page.getByRole('button', { name: a.email }).click();
  await app.page.getByRole('menuitem', { name: 'Log out' }).click();
  await app.page.locator('[data-page="start"]').waitFor();
}

/** Saves a picture of the page when RH_E2E_SHOTS names a folder. */
async function shot(app: LiveApp, name: string) {
  const dir = process.env.RH_E2E_SHOTS;
  if (!dir) return;
  await app.page.waitForTimeout(300); // past the fade-in
  await app.page.screenshot({ path: `${dir}/${name}.png` });
}

// ---------------------------------------------------------------------------
// The sources panel

async function openSection(page: Page, network: string): Promise<Locator> {
  const panel = page.locator('[aria-controls="filter-panel-body"]');
  if ((await panel.getAttribute('aria-expanded')) !== 'true') await panel.click();
  const head = page.locator(`[data-howto="net-${network}"]`);
  if ((await head.getAttribute('aria-expanded')) !== 'true') await head.click();
  return page.getByTestId(`net-section-${network}`);
}

/** The names of a network's rows in the panel, in order. */
async function rowNames(page: Page, network: string): Promise<string[]> {
  const section = await openSection(page, network);
  return (await section.getByTestId('source-row').allTextContents()).map((t) => t.trim());
}

async function rowOf(page: Page, network: string, name: string): Promise<Locator> {
  const section = await openSection(page, network);
  const row = section.getByTestId('source-row').filter({ hasText: name });
  await row.waitFor();
  return row;
}

/** Opens a row's options sheet, lets `fill` work in it and saves. */
async function editRow(page: Page, network: string, name: string, fill: (sheet: Locator) => Promise<void>) {
  const row = await rowOf(page, network, name);
  await row.getByRole('button', { name: 'Profile options' }).click();
  const sheet = page.getByRole('dialog');
  await sheet.waitFor();
  await fill(sheet);
  await sheet.getByRole('button', { name: 'Save', exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
}

const moveRow = (page: Page, network: string, name: string, feed: string) =>
  editRow(page, network, name, (sheet) => sheet.getByLabel('Feed').selectOption({ label: feed }).then(() => undefined));

async function removeRow(page: Page, network: string, name: string) {
  const row = await rowOf(page, network, name);
  await row.getByRole('button', { name: 'Profile options' }).click();
  await page.getByRole('button', { name: 'Remove profile' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove', exact: true }).click();
}

// ---------------------------------------------------------------------------
// The feed tabs

const tabs = (page: Page) => page.getByTestId('feed-tabs');
const tab = (page: Page, name: string) => tabs(page).getByRole('button', { name, exact: true });
const tabNames = async (page: Page) => (await tabs(page).getByTestId('feed-tab').allTextContents()).map((t) => t.trim());
const viewedTab = async (page: Page) => (await tabs(page).locator('[aria-current="true"]').textContent())?.trim();
const cards = (page: Page) => page.getByTestId('post-card');

async function createFeed(page: Page, name: string) {
  await tabs(page).getByRole('button', { name: 'New feed' }).click();
  await page.getByPlaceholder('Feed name (e.g. Guitars)').fill(name);
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await tab(page, name.trim()).waitFor();
}

/** Opens the edit form of a feed (choosing it first). */
async function editFeed(page: Page, name: string) {
  if ((await viewedTab(page)) !== name) await tab(page, name).click();
  await expect.poll(() => viewedTab(page)).toBe(name);
  await tab(page, name).click();
  await page.getByTestId('feed-edit-form').waitFor();
}

/** Drags one tab onto another with the mouse. */
async function dragTab(page: Page, from: string, to: string) {
  const a = (await tab(page, from).boundingBox())!;
  const b = (await tab(page, to).boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + (b.x < a.x ? -10 : 10), a.y + a.height / 2, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.mouse.up();
}

const nextFrames = (page: Page) =>
  page.evaluate(() => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));

/** What the drag announcements say, read from their live region. */
const announced = (page: Page, text: string) => page.getByRole('status').filter({ hasText: text }).waitFor({ state: 'attached' });

/**
 * Moves a tab one place with the keyboard: Space picks it up, an arrow moves it,
 * Space drops it; each step waits for what the screen reader is told.
 */
async function keyboardMove(page: Page, name: string, key: 'ArrowLeft' | 'ArrowRight', to: number, of: number) {
  const from = (await tabNames(page)).indexOf(name) + 1;
  await tabs(page).scrollIntoViewIfNeeded();
  await tab(page, name).focus();
  await page.keyboard.press('Space');
  // Picked up: the tab is over its own place. The tabs are measured in the frames after.
  await announced(page, `Feed ${name} is at position ${from} of ${of}.`);
  await nextFrames(page);
  await page.keyboard.press(key);
  await announced(page, `Feed ${name} is at position ${to} of ${of}.`);
  await page.keyboard.press('Space');
  await announced(page, `Feed ${name} dropped at position ${to} of ${of}.`);
}

// ---------------------------------------------------------------------------
// The backend, as the account sees it

async function feedRows(a: Account) {
  const { data, error } = await a.client.from('user_feeds').select('id, name, position').eq('user_id', a.id).order('position');
  expect(error).toBeNull();
  return (data ?? []) as { id: string; name: string; position: number }[];
}

async function placements(a: Account): Promise<Record<string, string>> {
  const feeds = new Map((await feedRows(a)).map((f) => [f.id, f.name]));
  const { data, error } = await a.client.from('user_feed_sources').select('source_id, feed_id').eq('user_id', a.id);
  expect(error).toBeNull();
  return Object.fromEntries(
    ((data ?? []) as { source_id: string; feed_id: string }[]).map((p) => [p.source_id, feeds.get(p.feed_id) ?? '?']),
  );
}

async function sourceRows(a: Account) {
  const { data, error } = await a.client
    .from('user_sources')
    .select('id, platform, identifier, visible, alias, deleted_at')
    .eq('user_id', a.id);
  expect(error).toBeNull();
  return (data ?? []) as {
    id: string;
    platform: string;
    identifier: string;
    visible: boolean;
    alias: string | null;
    deleted_at: string | null;
  }[];
}

const rowFor = async (a: Account, identifier: string) => (await sourceRows(a)).find((r) => r.identifier === identifier);

/** Holds back requests to a table (optionally only one method) and answers them with an error when let go. */
async function failTable(page: Page, table: string, method?: string) {
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  let hits = 0;
  const pattern = `**/rest/v1/${table}?**`;
  await page.route(pattern, async (route) => {
    if (method && route.request().method() !== method) return route.fallback();
    hits += 1;
    await held;
    return route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"injected failure"}' });
  });
  return {
    release,
    hits: () => hits,
    restore: () => page.unroute(pattern),
  };
}

/** Each journey below walks through many screens on two devices. */
const JOURNEY_MS = 240_000;

// ---------------------------------------------------------------------------

describe('sources across two devices of one user', () => {
  it('an add, a removal, a hide and an alias reach the other device at its next sign-in; another user pulls only', async () => {
    const u = await account('two-dev', [
      ['facebook', 'alpha'],
      ['instagram', 'gone'],
    ]);
    const one = await device();
    expect(await signIn(one, u)).toContain('pull-only');
    const two = await device();
    expect(await signIn(two, u)).toContain('pull-only');
    expect(await rowNames(two.page, 'Instagram')).toEqual(['gone']);

    // Device one: add, hide, remove and name.
    let since = one.console.length;
    const add = (await openSection(one.page, 'Bluesky')).getByTestId('add-input-Bluesky');
    await add.fill('beta.bsky.social');
    await add.press('Enter');
    await lineAfter(one, since, '[RH] source upsert ok (Bluesky/beta.bsky.social');
    await (await rowOf(one.page, 'Facebook', 'alpha')).getByRole('switch').click();
    await lineAfter(one, since, `[RH] source visible=false ok (${u.rows.alpha})`);
    await removeRow(one.page, 'Instagram', 'gone');
    await lineAfter(one, since, `[RH] source soft-delete ok (${u.rows.gone})`);
    await editRow(one.page, 'Facebook', 'alpha', (sheet) => sheet.getByLabel('Profile name').fill('Alpha Team'));
    await expect.poll(async () => (await rowFor(u, 'alpha'))?.alias).toBe('Alpha Team');

    // Device two signs in again (a restored sign-in at start): it merges with the cloud.
    since = two.console.length;
    await two.page.reload();
    expect(await lineAfter(two, since, '[RH] user_sources ')).toContain('merged');
    expect(await rowNames(two.page, 'Bluesky')).toEqual(['beta.bsky.social']);
    expect(await rowNames(two.page, 'Instagram')).toEqual([]);
    const alpha = await rowOf(two.page, 'Facebook', 'Alpha Team');
    expect(await alpha.getByRole('switch').getAttribute('aria-checked')).toBe('false');

    // Another user on device two: only that user's cloud lists, nothing of the first user uploaded.
    const v = await account('other', [['tiktok', 'vee']]);
    await signOut(two, u);
    const line = await signIn(two, v);
    expect(line).toContain(`pull-only for ${v.email} (hasFlag=false, owner=${u.id} MISMATCH)`);
    expect(await rowNames(two.page, 'TikTok')).toEqual(['vee']);
    expect(await rowNames(two.page, 'Facebook')).toEqual([]);
    expect(await rowNames(two.page, 'Bluesky')).toEqual([]);
    const theirs = (await sourceRows(v)).map((r) => r.identifier);
    expect(theirs).toContain('vee');
    expect(theirs).not.toContain('alpha');
    expect(theirs).not.toContain('beta.bsky.social');
  }, JOURNEY_MS);

  it('a hide or a removal whose write fails is taken back on the device', async () => {
    const u = await account('src-fail', [
      ['facebook', 'keep'],
      ['youtube', 'stay'],
    ]);
    const app = await device();
    await signIn(app, u);
    const since = app.console.length;
    const fail = await failTable(app.page, 'user_sources', 'PATCH');
    fail.release();
    const keep = await rowOf(app.page, 'Facebook', 'keep');
    await keep.getByRole('switch').click();
    await lineAfter(app, since, '[RH] toggle visible failed — reverting (Facebook:');
    await expect.poll(() => keep.getByRole('switch').getAttribute('aria-checked')).toBe('true');
    await removeRow(app.page, 'YouTube', 'stay');
    await lineAfter(app, since, `[RH] deleteUserSource failed — reverting (${u.rows.stay})`);
    await expect.poll(() => rowNames(app.page, 'YouTube')).toEqual(['stay']);
    expect((await rowFor(u, 'stay'))?.deleted_at).toBeNull();
    expect((await rowFor(u, 'keep'))?.visible).toBe(true);
  });
});

describe('custom feeds', () => {
  it('created, renamed, reordered by mouse and keyboard, filled, moved between and deleted; another device sees them', async () => {
    const w = await account('feeds', [
      ['facebook', 'one'],
      ['instagram', 'two'],
    ]);
    const posts = {
      [`rh-posts-${w.rows.one}`]: cached(w.rows.one!, 'Facebook', 2),
      [`rh-posts-${w.rows.two}`]: cached(w.rows.two!, 'Instagram', 3),
    };
    const app = await device(posts);
    const { page } = app;
    await signIn(app, w);
    await tabs(page).waitFor();
    expect(await viewedTab(page)).toBe('Rhovex');
    await expect.poll(() => cards(page).count()).toBe(5);

    // Create: the new feed is viewed at once and is empty; names are stored trimmed.
    await createFeed(page, '  Guitars  ');
    expect(await viewedTab(page)).toBe('Guitars');
    await page.getByText('This feed is empty. Add a profile in the sources panel.').waitFor();
    expect(await cards(page).count()).toBe(0);
    await createFeed(page, 'Drums');
    await createFeed(page, 'Bass');
    expect(await tabNames(page)).toEqual(['Guitars', 'Drums', 'Bass']);
    await expect.poll(async () => (await feedRows(w)).map((f) => [f.name, f.position])).toEqual([
      ['Guitars', 0],
      ['Drums', 1],
      ['Bass', 2],
    ]);

    // Rename.
    await editFeed(page, 'Drums');
    await shot(app, 'feeds-edit');
    await page.getByTestId('feed-edit-form').getByRole('textbox').fill('Percussion');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await tab(page, 'Percussion').waitFor();
    await expect.poll(async () => (await feedRows(w)).map((f) => f.name)).toEqual(['Guitars', 'Percussion', 'Bass']);

    // Reorder with the mouse; the drop selects nothing.
    await dragTab(page, 'Bass', 'Guitars');
    await expect.poll(() => tabNames(page)).toEqual(['Bass', 'Guitars', 'Percussion']);
    expect(await viewedTab(page)).toBe('Percussion');
    await expect.poll(async () => (await feedRows(w)).map((f) => [f.name, f.position])).toEqual([
      ['Bass', 0],
      ['Guitars', 1],
      ['Percussion', 2],
    ]);
    // And with the keyboard: Guitars one place to the left.
    await keyboardMove(page, 'Guitars', 'ArrowLeft', 1, 3);
    await expect.poll(() => tabNames(page)).toEqual(['Guitars', 'Bass', 'Percussion']);
    await expect.poll(async () => (await feedRows(w)).map((f) => f.name)).toEqual(['Guitars', 'Bass', 'Percussion']);
    expect(await viewedTab(page)).toBe('Percussion');

    // Place a source from the all-sources feed; the feed's tab shows only its posts.
    await tab(page, 'Rhovex').click();
    await moveRow(page, 'Facebook', 'one', 'Guitars');
    await expect.poll(() => placements(w)).toEqual({ [w.rows.one!]: 'Guitars' });
    await tab(page, 'Guitars').click();
    await expect.poll(() => cards(page).count()).toBe(2);
    expect(await rowNames(page, 'Facebook')).toEqual(['one']);
    expect(await rowNames(page, 'Instagram')).toEqual([]);

    // Move it to another feed from inside the feed: it leaves this view.
    await moveRow(page, 'Facebook', 'one', 'Bass');
    await expect.poll(() => rowNames(page, 'Facebook')).toEqual([]);
    await expect.poll(() => placements(w)).toEqual({ [w.rows.one!]: 'Bass' });

    // Removing a source inside a custom feed only takes it out of that feed.
    await tab(page, 'Rhovex').click();
    await moveRow(page, 'Instagram', 'two', 'Percussion');
    await tab(page, 'Percussion').click();
    await expect.poll(() => cards(page).count()).toBe(3);
    await removeRow(page, 'Instagram', 'two');
    await expect.poll(() => rowNames(page, 'Instagram')).toEqual([]);
    await expect.poll(() => placements(w)).toEqual({ [w.rows.one!]: 'Bass' });
    expect((await rowFor(w, 'two'))?.deleted_at).toBeNull();

    // The other device gets the tabs in their order and the placements at sign-in.
    const other = await device();
    await signIn(other, w);
    await tabs(other.page).waitFor();
    expect(await tabNames(other.page)).toEqual(['Guitars', 'Bass', 'Percussion']);
    await tab(other.page, 'Bass').click();
    expect(await rowNames(other.page, 'Facebook')).toEqual(['one']);

    // Delete a feed only: its source stays in the all-sources feed.
    await editFeed(page, 'Bass');
    await page.getByRole('button', { name: 'Delete feed', exact: true }).click();
    const confirm = page.getByTestId('feed-delete-confirm');
    await shot(app, 'feeds-delete-confirm');
    expect(await confirm.locator('p').textContent()).toBe(
      'Feed Bass will be deleted. Profiles in this feed: 1. They also stay in Rhovex unless you delete them too.',
    );
    await confirm.getByRole('button', { name: 'Delete feed only' }).click();
    await expect.poll(() => tabNames(page)).toEqual(['Guitars', 'Percussion']);
    expect(await viewedTab(page)).toBe('Rhovex');
    expect(await rowNames(page, 'Facebook')).toEqual(['one']);
    await expect.poll(() => placements(w)).toEqual({});

    // Delete a feed with its profiles: the profile is removed everywhere.
    await moveRow(page, 'Instagram', 'two', 'Percussion');
    await editFeed(page, 'Percussion');
    await page.getByRole('button', { name: 'Delete feed', exact: true }).click();
    await page.getByRole('button', { name: 'Delete feed and profiles' }).click();
    await expect.poll(() => tabNames(page)).toEqual(['Guitars']);
    await expect.poll(async () => (await rowFor(w, 'two'))?.deleted_at ?? null).not.toBeNull();
    expect(await rowNames(page, 'Instagram')).toEqual([]);
    expect((await feedRows(w)).map((f) => f.name)).toEqual(['Guitars']);

    // An empty feed asks plainly.
    await editFeed(page, 'Guitars');
    await page.getByRole('button', { name: 'Delete feed', exact: true }).click();
    expect(await page.getByTestId('feed-delete-confirm').locator('p').textContent()).toBe('Delete feed Guitars?');
    await page.getByTestId('feed-delete-confirm').getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => tabNames(page)).toEqual([]);
    expect(await tabs(page).getByRole('button', { name: 'New feed' }).isVisible()).toBe(true);
  }, JOURNEY_MS);

  it('failed writes: a placement goes back while a rename made meanwhile stays; a reorder goes back; create and rename report', async () => {
    const x = await account('feeds-fail', [['facebook', 'solo']]);
    const app = await device();
    const { page } = app;
    await signIn(app, x);
    await tabs(page).waitFor();
    await createFeed(page, 'A');
    await createFeed(page, 'B');
    await tab(page, 'Rhovex').click();
    await moveRow(page, 'Facebook', 'solo', 'A');
    await expect.poll(() => placements(x)).toEqual({ [x.rows.solo!]: 'A' });
    await tab(page, 'A').click();
    expect(await rowNames(page, 'Facebook')).toEqual(['solo']);

    // The placement write is held, then fails; a rename in between succeeds.
    let since = app.console.length;
    const placement = await failTable(page, 'user_feed_sources');
    await moveRow(page, 'Facebook', 'solo', 'B');
    await expect.poll(() => rowNames(page, 'Facebook')).toEqual([]);
    await expect.poll(() => placement.hits()).toBe(1);
    await editFeed(page, 'A');
    await page.getByTestId('feed-edit-form').getByRole('textbox').fill('A2');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await tab(page, 'A2').waitFor();
    placement.release();
    await lineAfter(app, since, '[RH] assignSourceToFeed failed — reverting:');
    await expect.poll(() => rowNames(page, 'Facebook')).toEqual(['solo']);
    expect(await tabNames(page)).toEqual(['A2', 'B']);
    await placement.restore();
    expect(await placements(x)).toEqual({ [x.rows.solo!]: 'A2' });

    // A reorder whose writes fail puts the tabs back.
    since = app.console.length;
    const reorder = await failTable(page, 'user_feeds', 'PATCH');
    reorder.release();
    await keyboardMove(page, 'B', 'ArrowLeft', 1, 2);
    await lineAfter(app, since, '[RH] reorderFeeds failed — reverting:');
    await expect.poll(() => tabNames(page)).toEqual(['A2', 'B']);

    // A rename that fails keeps the form open with its message.
    await editFeed(page, 'B');
    await page.getByTestId('feed-edit-form').getByRole('textbox').fill('Bee');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    expect(await page.getByRole('alert').textContent()).toBe("Couldn't save the change. Try again.");
    await lineAfter(app, since, '[RH] feed edit failed:');
    expect(await tabNames(page)).toEqual(['A2', 'B']);
    await reorder.restore();

    // A create that fails reports under the strip.
    const create = await failTable(page, 'user_feeds', 'POST');
    create.release();
    await tabs(page).getByRole('button', { name: 'New feed' }).click();
    await page.getByPlaceholder('Feed name (e.g. Guitars)').fill('C');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    expect(await page.getByRole('alert').textContent()).toBe("Couldn't create the feed. Try again.");
    await shot(app, 'feeds-create-failed');
    await lineAfter(app, since, '[RH] createFeed failed:');
    expect(await tabNames(page)).toEqual(['A2', 'B']);
    expect((await feedRows(x)).map((f) => [f.name, f.position])).toEqual([
      ['A2', 0],
      ['B', 1],
    ]);
  }, JOURNEY_MS);
});
