// Turns what the user typed or shared into a source: a link through the link rules
// (with the two native look-ups a link may need), anything else as a plain name for
// the network whose input was used. Failures come back as values; the native
// look-ups only add to what the plain parse gave, so their failures are logged and
// the parse result stands.

import { isPodcastShowId, type Network } from '../engine/networks';
import { findProfileLink, isPlainProfileName, parseProfileLink, type ProfileLinkResult } from './profileLink';

export interface ProfileLookups {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  getPodcastName(key: string): string | undefined;
  setPodcastName(key: string, name: string): void;
  log: Pick<Console, 'log' | 'warn'>;
}

export type AddSourceFn = (network: Network, name: string, scrapeQuery: string) => Promise<void>;

export type ProfileInputResult =
  | { ok: true }
  | { ok: false; errorKey: 'filterPanel.errorUrlNotAllowed' | 'filterPanel.errorAddFailed' };

/** A Facebook share link is followed natively; any other result is the plain parse. */
export async function resolveProfileLink(text: string, lk: ProfileLookups): Promise<ProfileLinkResult> {
  const parsed = parseProfileLink(text);
  if (parsed.ok || parsed.reason !== 'facebook_share') return parsed;
  const link = findProfileLink(text);
  if (link === null) return parsed;
  try {
    const answer = await lk.invoke('rh_resolve_fb_url', { url: link });
    if (typeof answer !== 'string') return parsed;
    const resolved = parseProfileLink(answer);
    return resolved.ok ? resolved : parsed;
  } catch (err) {
    lk.log.warn('[RH] FB share resolve failed:', err);
    return parsed;
  }
}

/** `resolveProfileLink`, plus the show title of a podcast (cached, else asked natively). */
export async function readProfileLink(text: string, lk: ProfileLookups): Promise<ProfileLinkResult> {
  const result = await resolveProfileLink(text, lk);
  if (!result.ok || result.network !== 'Spotify') return result;
  const showId = result.identifier;
  try {
    const cached = lk.getPodcastName(showId);
    if (cached) return { ...result, displayName: cached };
    const title = await lk.invoke('rh_spotify_show_title', { showId });
    if (typeof title !== 'string' || title.trim() === '') return result;
    lk.setPodcastName(showId, title);
    return { ...result, displayName: title };
  } catch (err) {
    lk.log.warn('[RH] Spotify show title lookup failed:', err);
    return result;
  }
}

// A network's address typed without its scheme ("instagram.com/name").
const SCHEMELESS_LINK =
  /^(?:(?:www|m|mobile|vm|open)\.)?(?:facebook|fb|instagram|youtube|youtu|tiktok|threads|bsky|pinterest|pin|spotify)\.[A-Za-z.]{2,}(?:\/|$)/i;
const HAS_SCHEME = /^https?:\/\//i;
const BLANK = /\s/;

const notAllowed: ProfileInputResult = { ok: false, errorKey: 'filterPanel.errorUrlNotAllowed' };
const addFailed: ProfileInputResult = { ok: false, errorKey: 'filterPanel.errorAddFailed' };

async function tryAdd(add: AddSourceFn, network: Network, name: string): Promise<ProfileInputResult> {
  try {
    await add(network, name, name);
    return { ok: true };
  } catch {
    return addFailed;
  }
}

/**
 * Adds what the user typed into the add input of `network`. A link adds a source of
 * the network the link names, whichever input it was typed into; `displayName` of a
 * podcast is not passed on, it already sits in the podcast-name cache.
 */
export async function readProfileInput(
  network: Network,
  text: string,
  lk: ProfileLookups,
  add: AddSourceFn,
): Promise<ProfileInputResult> {
  let typed = typeof text === 'string' ? text.trim() : '';
  if (SCHEMELESS_LINK.test(typed)) typed = `https://${typed}`;

  if (HAS_SCHEME.test(typed)) {
    const result = await readProfileLink(typed, lk);
    return result.ok ? tryAdd(add, result.network, result.identifier) : notAllowed;
  }
  if (BLANK.test(typed)) return notAllowed;

  const name = typed.replace(/^@/, '').replace(/\/+$/, '');
  // A typed name goes to the scraper as it is, so it is held to what a profile name
  // can be: no separators, control characters or "..", none of which any network's
  // names allow.
  if (name === '' || !isPlainProfileName(name)) return notAllowed;
  if (network === 'Spotify' && !isPodcastShowId(name)) return notAllowed;
  return tryAdd(add, network, name);
}
