import { describe, expect, it } from 'vitest';
import { appPerTest, dismissSignIn, waitForCalls, waitForConsole, waitForPage, type AppPage } from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const HIDE = 'plugin:ad-slots|ad_set_ads_hidden';
const adCalls = (calls: { cmd: string; args: unknown }[]) => calls.filter((c) => c.cmd === HIDE).map((c) => c.args);

/** The start page's sign-in button, also while the sign-in dialog hides the page from assistive technology. */
const signInButton = (a: AppPage, name: string) => a.page.getByRole('button', { name, includeHidden: true });

async function openSettings(a: AppPage, name = 'Settings') {
  await waitForPage(a, 'start');
  await dismissSignIn(a);
  await a.page.getByRole('button', { name }).click();
  await a.page.getByRole('dialog').waitFor();
}

describe('settings dialog', () => {
  it('hides the ad slots while open and shows them again when closed with the close button', async () => {
    app = await open({ bridge: {} });
    await openSettings(app);
    await waitForCalls(app, (cs) => adCalls(cs).length === 1);
    expect(adCalls(await app.calls())).toEqual([{ hidden: true }]);
    await app.page.getByRole('button', { name: 'Close' }).click();
    await app.page.getByRole('dialog').waitFor({ state: 'detached' });
    const calls = await waitForCalls(app, (cs) => adCalls(cs).length === 2);
    expect(adCalls(calls)).toEqual([{ hidden: true }, { hidden: false }]);
  });

  it('closes on Escape and on a click on the backdrop', async () => {
    app = await open({ bridge: {} });
    await openSettings(app);
    await app.page.keyboard.press('Escape');
    await app.page.getByRole('dialog').waitFor({ state: 'detached' });
    await waitForCalls(app, (cs) => adCalls(cs).length === 2);

    await app.page.getByRole('button', { name: 'Settings' }).click();
    await app.page.getByRole('dialog').waitFor();
    await app.page.getByTestId('dialog-overlay').click({ position: { x: 5, y: 5 } });
    await app.page.getByRole('dialog').waitFor({ state: 'detached' });
    const calls = await waitForCalls(app, (cs) => adCalls(cs).length === 4);
    expect(adCalls(calls)).toEqual([{ hidden: true }, { hidden: false }, { hidden: true }, { hidden: false }]);
  });

  it('on the desktop shows exactly title, appearance, language, ads and privacy, close', async () => {
    app = await open({ bridge: {} });
    await openSettings(app);
    const dialog = app.page.getByRole('dialog');
    const headings = await dialog.locator('h2, h3').allTextContents();
    expect(headings).toEqual(['Settings', 'Appearance', 'Language', 'Reklamy a súkromie']);
    const buttons = await dialog.getByRole('button').allTextContents();
    expect(buttons).toEqual(['☀️ Light', '🌙 Dark', '⚙️ System', 'Nastavenia reklám a súkromia', 'Close']);
    const options = await dialog.locator('option').allTextContents();
    expect(options).toHaveLength(24);
    expect(options.slice(0, 3)).toEqual(['Slovenčina', 'English', 'Čeština']);
    expect(options.at(-1)).toBe('Gaeilge');
  });

  it('the privacy button opens the consent form; a failure is only logged', async () => {
    app = await open({ bridge: { failing: { 'plugin:ad-slots|ad_show_consent_form': 'no form' } } });
    await openSettings(app);
    await app.page.getByRole('button', { name: 'Nastavenia reklám a súkromia' }).click();
    await waitForCalls(app, (cs) => cs.some((c) => c.cmd === 'plugin:ad-slots|ad_show_consent_form'));
    await waitForConsole(app, '[RH] showAdConsentForm failed:');
    expect(await app.page.getByRole('dialog').isVisible()).toBe(true);
  });

  it('a failure to hide the ad slots is logged and changes nothing', async () => {
    app = await open({ bridge: { failing: { [HIDE]: 'no slots' } } });
    await openSettings(app);
    await waitForConsole(app, '[RH] setAdsHidden(true) failed:');
    await app.page.keyboard.press('Escape');
    await waitForConsole(app, '[RH] setAdsHidden(false) failed:');
    await waitForPage(app, 'start');
  });

  it('changes the language at once, stores it, and keeps it after a reload', async () => {
    app = await open({ bridge: {} });
    await openSettings(app);
    await app.page.locator('#settings-language').selectOption('de');
    await app.page.getByRole('heading', { name: 'Einstellungen' }).waitFor();
    expect(await app.page.evaluate(() => localStorage.getItem('ravlohub_lang'))).toBe('de');
    // The ad-slot texts have no table entries: their Slovak defaults show in every language.
    expect(await app.page.getByRole('dialog').locator('h3').last().textContent()).toBe('Reklamy a súkromie');
    await app.page.getByRole('button', { name: 'Schließen' }).click();
    expect(await app.page.getByRole('button', { name: 'Registrieren / Anmelden' }).isVisible()).toBe(true);

    await app.page.reload();
    await waitForPage(app, 'start');
    expect(await signInButton(app, 'Registrieren / Anmelden').isVisible()).toBe(true);
  });

  it("follows the browser's language when nothing is stored, English for missing keys, and stores the code", async () => {
    app = await open({ bridge: {}, locale: 'fr-CA' });
    await waitForPage(app, 'start');
    expect(await signInButton(app, 'Inscription / Connexion').isVisible()).toBe(true);
    expect(await app.page.evaluate(() => localStorage.getItem('ravlohub_lang'))).toBe('fr-CA');
    await dismissSignIn(app);
    await app.page.getByRole('button', { name: 'Paramètres' }).click();
    expect(await app.page.locator('#settings-language').inputValue()).toBe('fr');
  });

  it('shows the base language of a regional code as selected', async () => {
    app = await open({ bridge: {}, localStorage: { ravlohub_lang: 'en-GB' } });
    await openSettings(app);
    expect(await app.page.locator('#settings-language').inputValue()).toBe('en');
  });

  it('a malformed stored language falls back to the browser and then English', async () => {
    app = await open({ bridge: {}, localStorage: { ravlohub_lang: '"><img src=x>' }, locale: 'xx' });
    await waitForPage(app, 'start');
    expect(await signInButton(app, 'Sign up / Sign in').isVisible()).toBe(true);
  });

  it('a stored code without a table shows English', async () => {
    app = await open({ bridge: {}, localStorage: { ravlohub_lang: 'ja' } });
    await openSettings(app);
    expect(await app.page.getByRole('heading', { name: 'Settings' }).isVisible()).toBe(true);
  });
});
