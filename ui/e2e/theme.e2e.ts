import { describe, expect, it } from 'vitest';
import { appPerTest, dismissSignIn, waitForPage, type AppPage } from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const look = (a: AppPage) => a.page.getAttribute('html', 'data-theme');
const bodyBg = (a: AppPage) => a.page.evaluate(() => getComputedStyle(document.body).backgroundColor);

async function waitForLook(a: AppPage, value: 'dark' | 'light') {
  await a.page.locator(`html[data-theme="${value}"]`).waitFor({ state: 'attached' });
}

describe('theme', () => {
  it('is dark by default', async () => {
    app = await open({ bridge: {}, colorScheme: 'light' });
    await waitForPage(app, 'start');
    expect(await look(app)).toBe('dark');
    expect(await bodyBg(app)).toBe('rgb(6, 7, 18)');
  });

  it('a stored light choice gives the light look', async () => {
    app = await open({ bridge: {}, localStorage: { 'rh-theme-v2': 'light' } });
    await waitForPage(app, 'start');
    expect(await look(app)).toBe('light');
    expect(await bodyBg(app)).toBe('rgb(238, 240, 251)');
  });

  it('an unknown stored value is light before the script runs and dark once it has', async () => {
    app = await open({ bridge: {}, localStorage: { 'rh-theme-v2': 'blue' } });
    await waitForPage(app, 'start');
    expect(await look(app)).toBe('dark');
    // Only the inline script of index.html: the interface's module is held back.
    await app.page.route('**/assets/*.js', (route) => route.abort());
    await app.page.reload();
    expect(await look(app)).toBe('light');
  });

  it('"system" follows the system preference without a reload', async () => {
    app = await open({ bridge: {}, colorScheme: 'dark', localStorage: { 'rh-theme-v2': 'system' } });
    await waitForPage(app, 'start');
    expect(await look(app)).toBe('dark');
    await app.page.emulateMedia({ colorScheme: 'light' });
    await waitForLook(app, 'light');
    await app.page.emulateMedia({ colorScheme: 'dark' });
    await waitForLook(app, 'dark');
  });

  it('a choice in the settings applies at once, is stored and survives a reload from the first frame', async () => {
    app = await open({ bridge: {} });
    await waitForPage(app, 'start');
    await dismissSignIn(app);
    await app.page.getByRole('button', { name: 'Settings' }).click();
    await app.page.getByRole('button', { name: '☀️ Light' }).click();
    await waitForLook(app, 'light');
    expect(await app.page.evaluate(() => localStorage.getItem('rh-theme-v2'))).toBe('light');
    expect(await app.page.getByRole('button', { name: '☀️ Light' }).getAttribute('aria-pressed')).toBe('true');

    await app.page.route('**/assets/*.js', (route) => route.abort());
    await app.page.reload();
    expect(await look(app)).toBe('light');
    await app.page.unroute('**/assets/*.js');
    await app.page.reload();
    await waitForPage(app, 'start');
    expect(await look(app)).toBe('light');

    await dismissSignIn(app);
    await app.page.getByRole('button', { name: 'Settings' }).click();
    await app.page.getByRole('button', { name: '⚙️ System' }).click();
    expect(await app.page.evaluate(() => localStorage.getItem('rh-theme-v2'))).toBe('system');
    await waitForLook(app, 'dark'); // the context prefers dark
  });
});
