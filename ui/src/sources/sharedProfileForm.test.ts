import { describe, expect, it } from 'vitest';
import type { ProfileLinkResult } from './profileLink';
import { ALIAS_MAX_CHARS, clipAlias, confirmedAlias, takesAlias } from './sharedProfileForm';

describe('shared profile form', () => {
  it.each<[string, ProfileLinkResult, boolean]>([
    ['a numeric Facebook id', { ok: true, network: 'Facebook', identifier: '100064' }, true],
    ['a Facebook page name', { ok: true, network: 'Facebook', identifier: 'natgeo' }, false],
    ['a numeric name elsewhere', { ok: true, network: 'Instagram', identifier: '123' }, false],
    ['a failure', { ok: false, reason: 'facebook_share' }, false],
  ])('offers an alias for %s: %s', (_name, result, expected) => {
    expect(takesAlias(result)).toBe(expected);
  });

  it('clips an alias to its limit in characters, not UTF-16 units', () => {
    const emoji = '😀'.repeat(ALIAS_MAX_CHARS + 5);
    expect(Array.from(clipAlias(emoji))).toHaveLength(ALIAS_MAX_CHARS);
    expect(clipAlias('😀'.repeat(ALIAS_MAX_CHARS))).toBe('😀'.repeat(ALIAS_MAX_CHARS));
  });

  it('confirms a blank alias as none', () => {
    expect(confirmedAlias('  ')).toBeUndefined();
    expect(confirmedAlias(' Nat Geo ')).toBe('Nat Geo');
  });
});
