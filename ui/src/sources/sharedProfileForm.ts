// What the shared-profile dialog shows for a parse result, kept out of the component.

import type { ProfileLinkResult } from './profileLink';

/** Longest alias the dialog accepts, in characters (not UTF-16 units). */
export const ALIAS_MAX_CHARS = 40;

/** A numeric Facebook id says nothing to the user, so the dialog offers a name for it. */
export function takesAlias(result: ProfileLinkResult): boolean {
  return result.ok && result.network === 'Facebook' && /^[0-9]+$/.test(result.identifier);
}

export function clipAlias(text: string): string {
  const chars = Array.from(text);
  return chars.length > ALIAS_MAX_CHARS ? chars.slice(0, ALIAS_MAX_CHARS).join('') : text;
}

/** The alias to confirm with: the typed text without surrounding blanks, none when blank. */
export function confirmedAlias(typed: string): string | undefined {
  const alias = typed.trim();
  return alias === '' ? undefined : alias;
}

export type ShareErrorKey = 'share.errorFacebookShare' | 'share.errorNotProfile' | 'share.errorUnknown';

export function shareErrorKey(reason: string): ShareErrorKey {
  if (reason === 'facebook_share') return 'share.errorFacebookShare';
  if (reason === 'not_profile') return 'share.errorNotProfile';
  return 'share.errorUnknown';
}
