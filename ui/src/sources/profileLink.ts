// Reads a profile link (typed, pasted or shared into the app) into a network and the
// identifier its scrapers take. Pure: no request, no logging; every problem is a
// failure result, nothing throws.
//
// The identifier becomes a source's name and the profile name the native scrapers put
// into their addresses, so it is only ever taken from one path segment (or a
// digits-only query value) and a segment whose decoded text carries a separator,
// a control character or ".." is no profile.

import { isPodcastShowId, type Network } from '../engine/networks';
import { linkSettings, type LinkHosts } from './linkSettings';

export type ProfileLinkResult =
  | { ok: true; network: Network; identifier: string; displayName?: string }
  | { ok: false; reason: 'unknown' | 'not_profile' | 'facebook_share' };

export type ProfileLinkFailure = Extract<ProfileLinkResult, { ok: false }>['reason'];

const fail = (reason: ProfileLinkFailure): ProfileLinkResult => ({ ok: false, reason });

// No network's names contain these; "\" counts because URL parsers read it as "/".
const UNSAFE_NAME = /[/?#\\\u0000-\u001f\u007f]|\.\./;

/** False for a name carrying "/", "?", "#", "\", a control character or "..". */
export function isPlainProfileName(name: string): boolean {
  return !UNSAFE_NAME.test(name);
}

/** A raw path segment is usable as an identifier only when its decoded text is plain too. */
function isPlainSegment(raw: string): boolean {
  let decoded: string;
  try {
    decoded = decodeURIComponent(raw);
  } catch {
    return false;
  }
  return decoded !== '' && isPlainProfileName(decoded);
}

function profile(network: Network, identifier: string): ProfileLinkResult {
  return isPlainSegment(identifier) ? { ok: true, network, identifier } : fail('not_profile');
}

const LINK_START = /https?:\/\/\S+/i;
const TRAILING = /[.,)\]!?"']+$/;

/** The first http(s) link in the text without the punctuation that ends a sentence, or null. */
export function findProfileLink(text: string): string | null {
  if (typeof text !== 'string') return null;
  const match = LINK_START.exec(text);
  return match ? match[0].replace(TRAILING, '') : null;
}

/** Lower case, without one leading "www.", "m." or "mobile.". */
export function normaliseHost(host: string): string {
  const lower = host.toLowerCase();
  const prefix = /^(?:www|m|mobile)\./.exec(lower);
  return prefix ? lower.slice(prefix[0].length) : lower;
}

const INSTAGRAM_NOT_PROFILE = new Set(['p', 'reel', 'reels', 'tv', 'stories', 'explore', 'accounts']);
const PINTEREST_NOT_PROFILE = new Set([
  'pin', 'search', 'ideas', 'today', 'settings', 'business', 'login', 'explore', 'videos',
]);
const FACEBOOK_NOT_PROFILE = new Set([
  'sharer', 'story.php', 'photo', 'watch', 'groups', 'events', 'reel', 'login', 'login.php', 'cookie',
  'checkpoint', 'policies', 'privacy', 'help', 'legal', 'terms', 'recover', 'security', 'dialog', 'plugins',
  'p', 'sharer.php', 'permalink.php', 'hashtag', 'marketplace', 'videos', 'stories', 'gaming',
]);

const DIGITS = /^[0-9]+$/;
const PINTEREST_NAME = /^[A-Za-z0-9_]+$/;

/** TikTok and Threads: one "@name" segment. */
function atHandle(network: Network, segments: readonly string[]): ProfileLinkResult {
  const only = segments[0];
  if (segments.length !== 1 || only === undefined || !only.startsWith('@') || only.length < 2) {
    return fail('not_profile');
  }
  return profile(network, only.slice(1).toLowerCase());
}

function spotifyShow(segments: readonly string[]): ProfileLinkResult {
  const rest = segments[0]?.toLowerCase().startsWith('intl-') ? segments.slice(1) : segments;
  const [kind, id] = rest;
  if (rest.length === 2 && kind === 'show' && id !== undefined && isPodcastShowId(id)) {
    return { ok: true, network: 'Spotify', identifier: id };
  }
  return fail('not_profile');
}

function facebookPath(url: URL, segments: readonly string[], first: string): ProfileLinkResult {
  if (first === '') return fail('not_profile');
  if (first === 'share') return fail('facebook_share');
  if (first === 'profile.php') {
    const id = url.searchParams.get('id');
    return id !== null && DIGITS.test(id) ? { ok: true, network: 'Facebook', identifier: id } : fail('not_profile');
  }
  if (first === 'people' || first === 'pages') {
    const id = segments[2];
    return id !== undefined && DIGITS.test(id) ? { ok: true, network: 'Facebook', identifier: id } : fail('not_profile');
  }
  if (FACEBOOK_NOT_PROFILE.has(first)) return fail('not_profile');
  return profile('Facebook', first);
}

function applyLinkRules(url: URL, hosts: LinkHosts): ProfileLinkResult {
  const host = normaliseHost(url.hostname);
  const segments = url.pathname.split('/').filter((s) => s !== '');
  const first = (segments[0] ?? '').toLowerCase();

  if (host === hosts.instagram) {
    return first === '' || INSTAGRAM_NOT_PROFILE.has(first) ? fail('not_profile') : profile('Instagram', first);
  }
  if (host === hosts.youtube) {
    return first.startsWith('@') && first.length > 1 ? profile('YouTube', first.slice(1)) : fail('not_profile');
  }
  if (host === hosts.bluesky) {
    const handle = segments[1];
    return segments.length === 2 && first === 'profile' && handle !== undefined
      ? profile('Bluesky', handle.toLowerCase())
      : fail('not_profile');
  }
  if (host === hosts.tiktok) return atHandle('TikTok', segments);
  if (hosts.threads.includes(host)) return atHandle('Threads', segments);
  if (host === hosts.spotify) return spotifyShow(segments);
  if (host === hosts.pinterest || host.endsWith(`.${hosts.pinterest}`)) {
    const name = segments[0];
    return segments.length === 1 && name !== undefined && PINTEREST_NAME.test(name) && !PINTEREST_NOT_PROFILE.has(first)
      ? { ok: true, network: 'Pinterest', identifier: first }
      : fail('not_profile');
  }
  if (host === hosts.youtubeShort) return fail('not_profile');
  if (host === hosts.facebook) return facebookPath(url, segments, first);
  return fail('unknown');
}

/**
 * Reads the first link in `text` by the link rules. Every identifier is in lower
 * case except a podcast show id, which keeps its case.
 */
export function parseProfileLink(text: string, hosts: LinkHosts = linkSettings.hosts): ProfileLinkResult {
  const link = findProfileLink(text);
  if (link === null) return fail('unknown');
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return fail('unknown');
  }
  return applyLinkRules(url, hosts);
}
