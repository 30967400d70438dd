// The interface's languages, in the order the settings picker lists them.

export const LANGUAGES = [
  { code: 'sk', label: 'Slovenčina' },
  { code: 'en', label: 'English' },
  { code: 'cs', label: 'Čeština' },
  { code: 'de', label: 'Deutsch' },
  { code: 'fr', label: 'Français' },
  { code: 'es', label: 'Español' },
  { code: 'it', label: 'Italiano' },
  { code: 'pt', label: 'Português' },
  { code: 'nl', label: 'Nederlands' },
  { code: 'pl', label: 'Polski' },
  { code: 'hu', label: 'Magyar' },
  { code: 'ro', label: 'Română' },
  { code: 'bg', label: 'Български' },
  { code: 'el', label: 'Ελληνικά' },
  { code: 'da', label: 'Dansk' },
  { code: 'sv', label: 'Svenska' },
  { code: 'fi', label: 'Suomi' },
  { code: 'et', label: 'Eesti' },
  { code: 'lv', label: 'Latviešu' },
  { code: 'lt', label: 'Lietuvių' },
  { code: 'sl', label: 'Slovenščina' },
  { code: 'hr', label: 'Hrvatski' },
  { code: 'mt', label: 'Malti' },
  { code: 'ga', label: 'Gaeilge' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];

export const FALLBACK_LANGUAGE: LanguageCode = 'en';

/** The web-storage key of the language choice. */
export const LANGUAGE_STORAGE_KEY = 'ravlohub_lang';

/**
 * Texts that only English and Slovak carry; every other table lacks exactly
 * these (they show in English there). A namespace name stands for all its keys.
 */
export const ENGLISH_ONLY_TEXTS: readonly string[] = [
  'feed.loadingProgress',
  'feed.loadingProgressHint',
  'login.titleSignup',
  'login.introSubtitle',
  'login.passwordPlaceholder',
  'login.passwordHint',
  'login.signIn',
  'login.signingIn',
  'login.createAccount',
  'login.creatingAccount',
  'login.toSignup',
  'login.toSignin',
  'login.forgotPassword',
  'login.google',
  'login.googleBusy',
  'login.googleFailed',
  'login.googleNoAccount',
  'login.orEmail',
  'login.errorInvalidCredentials',
  'login.errorAccountExists',
  'login.errorNoAccount',
  'login.errorConfirmEmail',
  'pwPrompt',
];

/** Languages whose tables hold every key. */
export const COMPLETE_LANGUAGES: readonly LanguageCode[] = ['en', 'sk'];

/**
 * A language code as a browser or the stored choice gives it ("fr-CA"), or
 * null when the text is not shaped like one (a malformed stored value).
 */
export function normalizeLanguageCode(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const v = value.trim().replace(/_/g, '-');
  if (!/^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8}){0,3}$/.test(v)) return null;
  const [base, ...rest] = v.split('-');
  return [base!.toLowerCase(), ...rest].join('-');
}

/** The code before any hyphen ("de" for "de-AT"). */
export function baseLanguage(code: string): string {
  return code.split('-')[0]!.toLowerCase();
}

/** The language whose table serves a code: its base language when there is a table, else English. */
export function tableLanguage(code: string): LanguageCode {
  const base = baseLanguage(code);
  return (LANGUAGES.find((l) => l.code === base)?.code ?? FALLBACK_LANGUAGE) as LanguageCode;
}

/**
 * The language chosen at start: the stored code when it is well-formed, else
 * the first well-formed browser preference, else English.
 */
export function chooseStartLanguage(stored: unknown, browserPreferences: readonly unknown[]): string {
  const s = normalizeLanguageCode(stored);
  if (s) return s;
  for (const p of browserPreferences) {
    const c = normalizeLanguageCode(p);
    if (c) return c;
  }
  return FALLBACK_LANGUAGE;
}

/** The picker's value: the current code before any hyphen, or "sk" when there is none. */
export function pickerValue(current: string | undefined): string {
  return current ? baseLanguage(current) || 'sk' : 'sk';
}
