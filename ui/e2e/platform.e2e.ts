import { describe, expect, it } from 'vitest';
import { appPerTest, dismissSignIn, waitForCalls, waitForPage, type AppPage } from './support/harness';

const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126 Mobile';
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';

const open = appPerTest();
let app: AppPage | undefined;

const platform = (a: AppPage) => a.page.getAttribute('html', 'data-platform');

describe('platform flags', () => {
  it('a macOS desktop with the bridge is the desktop', async () => {
    app = await open({ bridge: {}, userAgent: MAC });
    await waitForPage(app, 'start');
    expect(await platform(app)).toBe('desktop');
  });

  it('without the bridge no flag is set, and the page still starts', async () => {
    app = await open({ bridge: false });
    await waitForPage(app, 'start');
    expect(await platform(app)).toBe('browser');
  });

  it('iOS: no Android-only sections in the settings', async () => {
    app = await open({ bridge: {}, userAgent: IPHONE });
    await waitForPage(app, 'start');
    expect(await platform(app)).toBe('ios');
    await dismissSignIn(app);
    await app.page.getByRole('button', { name: 'Settings' }).click();
    expect(await app.page.getByRole('dialog').locator('h3').allTextContents()).toEqual([
      'Appearance',
      'Language',
      'Reklamy a súkromie',
    ]);
  });

  it('Android: the settings add notifications and feedback; the switch is stored and sent', async () => {
    app = await open({ bridge: {}, userAgent: ANDROID });
    await waitForPage(app, 'start');
    expect(await platform(app)).toBe('android');
    await dismissSignIn(app);
    await app.page.getByRole('button', { name: 'Settings' }).click();
    expect(await app.page.getByRole('dialog').locator('h3').allTextContents()).toEqual([
      'Appearance',
      'Language',
      'Notifications',
      'Rating and feedback',
      'Reklamy a súkromie',
    ]);
    const sw = app.page.getByRole('switch');
    expect(await sw.isChecked()).toBe(true);
    await sw.click();
    const calls = await waitForCalls(app, (cs) => cs.some((c) => c.cmd === 'rh_set_rss_notifications'));
    expect(calls.find((c) => c.cmd === 'rh_set_rss_notifications')!.args).toEqual({ enabled: false });
    expect(await app.page.evaluate(() => localStorage.getItem('rh-rss-notify-v1'))).toBe('0');

    await app.page.getByRole('button', { name: 'Recommend RavloHub' }).click();
    const share = (await waitForCalls(app, (cs) => cs.some((c) => c.cmd === 'rh_share_text'))).find(
      (c) => c.cmd === 'rh_share_text',
    )!;
    expect((share.args as { title: string }).title).toBe('Recommend RavloHub');
  });
});
