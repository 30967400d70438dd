// Keyboard and focus behaviour of the dialogs and the user menu, as a
// keyboard or screen-reader user meets them.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import {
  appPerTest,
  dismissSignIn,
  storedSession,
  TEST_USER,
  waitForPage,
  type AppPage,
} from './support/harness';

const FLAG = 'rh-storage-migrated-v1';
const AUTH = 'rh-supabase-auth-v1';

const open = appPerTest();
let app: AppPage | undefined;

interface Focus {
  role: string | null;
  name: string;
  inDialog: boolean;
  inMenu: boolean;
}

/** What has the keyboard focus, described as a user would. */
function focused(page: Page): Promise<Focus> {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!(el instanceof HTMLElement)) return { role: null, name: '', inDialog: false, inMenu: false };
    return {
      role: el.getAttribute('role') ?? el.tagName.toLowerCase(),
      name: el.getAttribute('aria-label') ?? el.textContent ?? '',
      inDialog: el.closest('[role="dialog"]') !== null,
      inMenu: el.closest('[role="menu"]') !== null,
    };
  });
}

/** The menu moves focus a tick after the key: wait for it to settle, then compare. */
const expectFocus = (page: Page, want: Partial<Focus>, message: string) =>
  expect.poll(() => focused(page), { message }).toMatchObject(want);

const signedIn = (prompt: 'put off' | 'due') => ({
  bridge: { kv: { [FLAG]: '1', [AUTH]: storedSession() } },
  // The test user has no password, so the set-password prompt is due unless put off.
  localStorage: prompt === 'put off' ? { 'rh-pw-prompt-later-v1': String(Date.now()) } : {},
});

describe('dialogs', () => {
  it('keep Tab inside while open, hide the page behind, and give focus back to the opener however they close', async () => {
    app = await open({ bridge: {} });
    await waitForPage(app, 'start');
    await dismissSignIn(app);
    const { page } = app;
    const opener = page.getByRole('button', { name: 'Settings' });
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    const closeWays: [string, () => Promise<void>][] = [
      ['Escape', () => page.keyboard.press('Escape')],
      ['the close button', () => dialog.getByRole('button', { name: 'Close' }).click()],
      ['the backdrop', () => page.getByTestId('dialog-overlay').click({ position: { x: 5, y: 5 } })],
    ];
    for (const [way, close] of closeWays) {
      await opener.focus();
      await page.keyboard.press('Enter');
      await dialog.waitFor();
      // The start page is out of reach of assistive technology while the dialog is up.
      expect(await page.getByRole('button', { name: 'Sign up / Sign in' }).count(), way).toBe(0);

      const first = await focused(page);
      expect(first.inDialog, way).toBe(true);
      // Tab walks the dialog's controls and comes back round to the first.
      const stops: Focus[] = [];
      for (let i = 0; i < 20; i++) {
        await page.keyboard.press('Tab');
        const now = await focused(page);
        expect(now.inDialog, `${way}: Tab stop ${i + 1} (${now.name})`).toBe(true);
        if (now.name === first.name && now.role === first.role) break;
        stops.push(now);
      }
      expect(await focused(page), way).toEqual(first);
      expect(stops.length, way).toBeGreaterThanOrEqual(4);
      // Shift+Tab from the first goes round to the last.
      await page.keyboard.press('Shift+Tab');
      expect(await focused(page), way).toEqual(stops.at(-1));

      await close();
      await dialog.waitFor({ state: 'detached' });
      await expectFocus(page, { role: 'button', name: 'Settings' }, `${way}: focus back on the opener`);
      expect(await page.getByRole('button', { name: 'Sign up / Sign in' }).count(), way).toBe(1);
    }
    // The dialog library found a title and no dangling description link.
    expect(app.console.filter((line) => /DialogContent|Description/.test(line))).toEqual([]);
  });

  it('the set-password prompt ignores Escape and the backdrop and keeps focus; "Later" closes it', async () => {
    app = await open(signedIn('due'));
    await waitForPage(app, 'feed');
    const { page } = app;
    const prompt = page.getByRole('dialog', { name: 'Welcome back' });
    await prompt.waitFor();
    const field = await focused(page);
    expect(field).toMatchObject({ role: 'input', inDialog: true });
    await page.keyboard.press('Escape');
    await page.getByTestId('dialog-overlay').click({ position: { x: 5, y: 5 } });
    // A press outside the card neither closes it nor takes the focus away.
    expect(await focused(page)).toEqual(field);
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      expect((await focused(page)).inDialog).toBe(true);
    }
    expect(await prompt.isVisible()).toBe(true);

    await prompt.getByRole('button', { name: 'Later' }).click();
    await prompt.waitFor({ state: 'detached' });
  });
});

describe('user menu', () => {
  it('opens from its button by keyboard, moves with the arrows, closes with Escape back on the button', async () => {
    app = await open(signedIn('put off'));
    await waitForPage(app, 'feed');
    const { page } = app;
    const accountButton = page.getByRole('button', { name: TEST_USER.email });
    const menu = page.getByRole('menu');
    expect(await accountButton.getAttribute('aria-haspopup')).toBe('menu');

    const ways: [string, string][] = [
      ['Enter', 'Enter'],
      ['ArrowDown', 'ArrowDown'],
      ['Space', ' '],
    ];
    for (const [way, key] of ways) {
      await accountButton.focus();
      await page.keyboard.press(key);
      await menu.waitFor();
      expect(await accountButton.getAttribute('aria-expanded'), way).toBe('true');
      await expectFocus(page, { role: 'menuitem', name: 'Log out' }, way);
      await page.keyboard.press('ArrowDown');
      await expectFocus(page, { role: 'menuitem', name: 'Delete account' }, way);
      // The ends wrap round.
      await page.keyboard.press('ArrowDown');
      await expectFocus(page, { role: 'menuitem', name: 'Log out' }, way);
      await page.keyboard.press('ArrowUp');
      await expectFocus(page, { role: 'menuitem', name: 'Delete account' }, way);

      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
      expect(await accountButton.getAttribute('aria-expanded'), way).toBe('false');
      await expectFocus(page, { name: TEST_USER.email, inMenu: false }, way);
    }
  });

  it('an entry chosen by keyboard closes the pop-up first; its dialog gives focus back to the menu button', async () => {
    app = await open(signedIn('put off'));
    await waitForPage(app, 'feed');
    const { page } = app;
    const settingsButton = page.getByRole('button', { name: 'Settings' });
    await settingsButton.focus();
    await page.keyboard.press('ArrowDown');
    await page.getByRole('menu').waitFor();
    await expectFocus(page, { role: 'menuitem', inMenu: true }, 'first entry');
    // Down to the "Settings" entry, wherever it sits in the pop-up.
    for (let i = 0; i < 5; i++) {
      const at = (await focused(page)).name;
      if (at === 'Settings') break;
      await page.keyboard.press('ArrowDown');
      await expect.poll(async () => (await focused(page)).name).not.toBe(at);
    }
    await expectFocus(page, { role: 'menuitem', name: 'Settings' }, 'the settings entry');
    await page.keyboard.press('Enter');

    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    expect(await page.getByRole('menu', { includeHidden: true }).count()).toBe(0);
    await expectFocus(page, { inDialog: true }, 'focus in the dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expectFocus(page, { role: 'button', name: 'Settings', inMenu: false }, 'focus back on the menu button');
    expect(await settingsButton.getAttribute('aria-expanded')).toBe('false');
  });

  it('shows one pop-up at a time and a press outside closes it', async () => {
    app = await open(signedIn('put off'));
    await waitForPage(app, 'feed');
    const { page } = app;
    const menus = page.getByRole('menu');
    await page.getByRole('button', { name: 'Settings' }).click();
    await menus.waitFor();
    expect(await menus.getByRole('menuitem').allTextContents()).toContain('Settings');

    await page.getByRole('button', { name: TEST_USER.email }).click();
    await menus.getByRole('menuitem', { name: 'Log out' }).waitFor();
    expect(await menus.count()).toBe(1);

    await page.mouse.click(5, 300);
    await menus.waitFor({ state: 'detached' });
  });
});
