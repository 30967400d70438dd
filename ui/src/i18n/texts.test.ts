// Language choice, fallback to English and plural forms, with the real
// translation library and the real tables.
import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import { chooseStartLanguage, normalizeLanguageCode, pickerValue, tableLanguage } from './languages';
import { textOptions } from './setup';

async function texts(lng: string) {
  const i = i18next.createInstance();
  await i.init({ ...textOptions(), lng });
  return i;
}

describe('choosing the language at start', () => {
  it('takes the stored code first', () => {
    expect(chooseStartLanguage('de', ['fr-CA', 'en'])).toBe('de');
  });
  it("then the browser's preferences, in order", () => {
    expect(chooseStartLanguage(null, ['fr-CA', 'en'])).toBe('fr-CA');
    expect(chooseStartLanguage(undefined, [])).toBe('en');
  });
  it('treats a malformed stored value as absent', () => {
    expect(chooseStartLanguage('<script>', ['sk'])).toBe('sk');
    expect(chooseStartLanguage('{"lng":"de"}', ['pl'])).toBe('pl');
    expect(chooseStartLanguage('x'.repeat(200), [])).toBe('en');
    expect(chooseStartLanguage(42, ['cs'])).toBe('cs');
    expect(chooseStartLanguage('', ['hu'])).toBe('hu');
  });
  it('skips malformed browser preferences', () => {
    expect(chooseStartLanguage(null, ['', '??', 'ro-RO'])).toBe('ro-RO');
  });
  it('normalizes the shape of a code', () => {
    expect(normalizeLanguageCode(' DE-at ')).toBe('de-at');
    expect(normalizeLanguageCode('pt_BR')).toBe('pt-BR');
    expect(normalizeLanguageCode('en-')).toBeNull();
  });
  it('serves a code with a region from its base language, and an unknown code from English', () => {
    expect(tableLanguage('de-AT')).toBe('de');
    expect(tableLanguage('ja')).toBe('en');
  });
  it("shows the base language in the picker, or Slovak when there is none", () => {
    expect(pickerValue('en-GB')).toBe('en');
    expect(pickerValue(undefined)).toBe('sk');
  });
});

describe('texts', () => {
  it('a region code uses the texts of its base language', async () => {
    const t = (await texts('fr-CA')).t;
    expect(t('settings.title')).toBe('Paramètres');
  });

  it('keys a language lacks show in English', async () => {
    const t = (await texts('fr-CA')).t;
    expect(t('feed.loadingProgress', { done: 1, total: 3 })).toBe('Downloading posts: 1/3 profiles');
    expect(t('pwPrompt.title')).toBe('Welcome back');
    const sk = (await texts('sk')).t;
    expect(sk('pwPrompt.title')).toBe('Vitajte späť');
  });

  it('a code without a table shows English', async () => {
    const t = (await texts('ja')).t;
    expect(t('settings.title')).toBe('Settings');
    expect(t('index.free')).toBe('The app is free.');
  });

  it('a built-in default shows when no table holds the key', async () => {
    const t = (await texts('de')).t;
    expect(t('settings.adsPrivacyHeader', 'Reklamy a súkromie')).toBe('Reklamy a súkromie');
  });

  it('English uses "_one" for 1 and "_other" for 3', async () => {
    const t = (await texts('en')).t;
    expect(t('feed.newPosts', { count: 1 })).toBe('↑ 1 new post');
    expect(t('feed.newPosts', { count: 3 })).toBe('↑ 3 new posts');
  });

  it('Slovak uses "_few" for 3 and "_other" for 5', async () => {
    const t = (await texts('sk')).t;
    expect(t('feed.newPosts', { count: 1 })).toBe('↑ 1 nový príspevok');
    expect(t('feed.newPosts', { count: 3 })).toBe('↑ 3 nové príspevky');
    expect(t('feed.newPosts', { count: 5 })).toBe('↑ 5 nových príspevkov');
  });

  it('other languages pick their own forms', async () => {
    expect((await texts('pl')).t('feed.newPosts', { count: 22 })).toBe('↑ 22 nowe posty');
    expect((await texts('pl')).t('feed.newPosts', { count: 25 })).toBe('↑ 25 nowych postów');
    expect((await texts('sl')).t('feed.newPosts', { count: 2 })).toBe('↑ 2 novi objavi');
    expect((await texts('ga')).t('feed.newPosts', { count: 8 })).toBe('↑ 8 bpostáil nua');
    expect((await texts('lv')).t('feed.newPosts', { count: 10 })).toBe('↑ 10 jaunu ziņu');
    expect((await texts('de')).t('common.time.daysAgo', { count: 2 })).toBe('vor 2 Tagen');
  });

  it('inserts placeholder values as they are (the view shows them as text)', async () => {
    const t = (await texts('en')).t;
    expect(t('filterPanel.deleteTitle', { name: '<b>x</b>' })).toBe('Remove <b>x</b>?');
  });
});
