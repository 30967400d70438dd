// Sets up the texts (boot step 4): i18next with the language detector, the
// stored choice under "ravlohub_lang", English as the fallback. Only the tables
// of the start language and of English are read before the first render; any
// other is read when the user switches to it.
//
// Texts are inserted into their placeholders without HTML escaping, so they
// are only ever rendered as React text, never as HTML.
import i18next, { type i18n as I18n } from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';
import { webGet } from '../storage/webStorage';
import { baseLanguage, chooseStartLanguage, FALLBACK_LANGUAGE, LANGUAGE_STORAGE_KEY } from './languages';
import { tableFilesBackend, readTable } from './tableFiles';
import { TABLES, type TextTree } from './tables';

function sharedOptions() {
  return {
    fallbackLng: FALLBACK_LANGUAGE,
    load: 'all' as const,
    interpolation: { escapeValue: false },
    returnEmptyString: false,
    initAsync: false,
  };
}

/** The interface's i18next options with every table at hand, as tests use them. */
export function textOptions() {
  return {
    ...sharedOptions(),
    resources: Object.fromEntries(Object.entries(TABLES).map(([code, t]) => [code, { translation: t }])),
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

/** The tables the start language needs: its own, its base language's and English. */
async function startTables(start: string): Promise<Record<string, { translation: TextTree }>> {
  const codes = [...new Set([start, baseLanguage(start), FALLBACK_LANGUAGE])].filter((c) => c !== '');
  const resources: Record<string, { translation: TextTree }> = {};
  await Promise.all(
    codes.map(async (code) => {
      try {
        const table = await readTable(code);
        if (table) resources[code] = { translation: table };
      } catch (err) {
        console.warn(`[RH] texts of ${code} unreadable:`, err);
      }
    }),
  );
  return resources;
}

export async function setupTexts(): Promise<I18n> {
  const detector = new LanguageDetector();
  detector.addDetector(storedOrBrowser);
  const resources = await startTables(storedOrBrowser.lookup());
  await i18next
    .use(tableFilesBackend)
    .use(detector)
    .use(initReactI18next)
    .init({
      ...sharedOptions(),
      resources,
      partialBundledLanguages: true,
      detection: {
        order: ['rhChoice'],
        caches: ['localStorage'],
        lookupLocalStorage: LANGUAGE_STORAGE_KEY,
      },
      react: { useSuspense: false },
    });
  return i18next;
}
