import { describe, expect, it } from 'vitest';
import { detectNewsCountry } from './newsCountry';

describe('detectNewsCountry', () => {
  it.each<[string, readonly string[], string]>([
    ['a listed region', ['de-AT'], 'AT'],
    ['an unlisted region falls back to the language', ['pt-BR'], 'PT'],
    ['a language without a listed country', ['ja'], 'US'],
    ['no languages', [], 'US'],
    ['empty entries only', ['', ''], 'US'],
    ['a region in any case', ['en-gb'], 'GB'],
    ['any listed region beats an earlier language', ['pt-BR', 'fr', 'de-CH'], 'CH'],
    ['languages in order', ['ja', 'SK', 'cs'], 'SK'],
    ['the part before the first dash', ['nb-x-private'], 'NO'],
    ['English without region', ['en'], 'US'],
  ])('%s', (_name, languages, expected) => {
    expect(detectNewsCountry(languages)).toBe(expected);
  });

  it('ignores entries that are no text', () => {
    expect(detectNewsCountry([undefined, 'de-AT'] as unknown as string[])).toBe('AT');
  });
});
