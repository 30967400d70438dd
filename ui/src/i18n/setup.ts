// Sets up the texts (boot step 4): i18next with the language detector, the
// stored choice under "ravlohub_lang", English as the fallback.
//
// Texts are inserted into their placeholders without HTML escaping, so they
// are only ever rendered as React text, never as HTML.
import i18next, { type i18n as I18n } from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';
import { webGet } from '../storage/webStorage';
import { chooseStartLanguage, FALLBACK_LANGUAGE, LANGUAGE_STORAGE_KEY } from './languages';
import { TABLES } from './tables';

/** The shared i18next options; `createTexts` in tests uses the same ones. */
export function textOptions() {
  return {
    resources: Object.fromEntries(Object.entries(TABLES).map(([code, t]) => [code, { translation: t }])),
    fallbackLng: FALLBACK_LANGUAGE,
    load: 'all' as const,
    interpolation: { escapeValue: false },
    returnEmptyString: false,
    initAsync: false,
  };
}

/** The first well-formed choice: stored code, then the browser's preferences. */
const storedOrBrowser = {
  name: 'rhChoice',
  lookup(): string {
    const prefs = typeof navigator === 'undefined' ? [] : navigator.languages ?? [navigator.language];
    return chooseStartLanguage(webGet(LANGUAGE_STORAGE_KEY), prefs);
  },
};

export function setupTexts(): I18n {
  const detector = new LanguageDetector();
  detector.addDetector(storedOrBrowser);
  void i18next
    .use(detector)
    .use(initReactI18next)
    .init({
      ...textOptions(),
      detection: {
        order: ['rhChoice'],
        caches: ['localStorage'],
        lookupLocalStorage: LANGUAGE_STORAGE_KEY,
      },
      react: { useSuspense: false },
    });
  return i18next;
}
