// The country of the Google News source a new user gets: from the region of a
// browser language when the news service has an edition for it, else from the
// language alone, else the United States.

const REGIONS: ReadonlySet<string> = new Set([
  'SK', 'CZ', 'PL', 'HU', 'DE', 'AT', 'CH', 'FR', 'BE', 'NL', 'IT', 'ES', 'PT', 'DK', 'SE',
  'FI', 'NO', 'IE', 'GB', 'US', 'RO', 'BG', 'HR', 'SI', 'LT', 'LV', 'EE', 'GR', 'CY', 'LU',
]);

const LANGUAGE_COUNTRY: ReadonlyMap<string, string> = new Map([
  ['sk', 'SK'], ['cs', 'CZ'], ['pl', 'PL'], ['hu', 'HU'], ['de', 'DE'], ['fr', 'FR'], ['nl', 'NL'],
  ['it', 'IT'], ['es', 'ES'], ['pt', 'PT'], ['da', 'DK'], ['sv', 'SE'], ['fi', 'FI'], ['nb', 'NO'],
  ['no', 'NO'], ['ro', 'RO'], ['bg', 'BG'], ['hr', 'HR'], ['sl', 'SI'], ['lt', 'LT'], ['lv', 'LV'],
  ['et', 'EE'], ['el', 'GR'], ['ga', 'IE'], ['en', 'US'],
]);

const FALLBACK = 'US';

/** The browser's preferred languages, then its language; empty where the web view has none. */
export function browserLanguages(): string[] {
  try {
    if (typeof navigator === 'undefined') return [];
    return [...(navigator.languages ?? []), navigator.language];
  } catch {
    return [];
  }
}

/** A two-letter country code for language tags such as "de-AT" or "pt". */
export function detectNewsCountry(languages: readonly string[]): string {
  try {
    const tags = languages.filter((tag): tag is string => typeof tag === 'string' && tag !== '');
    for (const tag of tags) {
      const dash = tag.indexOf('-');
      if (dash >= 0) {
        const region = tag.slice(dash + 1).toUpperCase();
        if (REGIONS.has(region)) return region;
      }
    }
    for (const tag of tags) {
      const dash = tag.indexOf('-');
      const country = LANGUAGE_COUNTRY.get((dash >= 0 ? tag.slice(0, dash) : tag).toLowerCase());
      if (country !== undefined) return country;
    }
    return FALLBACK;
  } catch {
    return FALLBACK;
  }
}
