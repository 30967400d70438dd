// Strict reading of the application's deep links. Only the scheme "ravlohub"
// and the hosts "auth-callback", "share", "post" and "play" are accepted;
// anything else is ignored (null).

export const DEEP_LINK_SCHEME = 'ravlohub';
/** Longer addresses are refused unread. */
export const MAX_DEEP_LINK_LENGTH = 16384;

export type DeepLink =
  | { kind: 'auth-callback'; query: URLSearchParams; fragment: URLSearchParams }
  | { kind: 'share'; url: string }
  | { kind: 'post' | 'play'; id: string; url: string };

export type DeepLinkHost = DeepLink['kind'];
const HOSTS: readonly DeepLinkHost[] = ['auth-callback', 'share', 'post', 'play'];

/**
 * The host of an address: the text after a leading "<letters>://", up to the
 * first "/", "?" or "#", in lower case; null when there is no such prefix.
 */
export function deepLinkHost(raw: string): string | null {
  const m = /^[A-Za-z]+:\/\/([^/?#]*)/.exec(raw);
  return m ? m[1]!.toLowerCase() : null;
}

/** The query: the text from the first "?" to the end (fragment included, as the link carries it). */
function queryOf(raw: string): URLSearchParams {
  const q = raw.indexOf('?');
  return new URLSearchParams(q < 0 ? '' : raw.slice(q + 1));
}

function fragmentOf(raw: string): URLSearchParams {
  const h = raw.indexOf('#');
  return new URLSearchParams(h < 0 ? '' : raw.slice(h + 1));
}

export function parseDeepLink(raw: unknown): DeepLink | null {
  if (typeof raw !== 'string' || raw.length === 0 || raw.length > MAX_DEEP_LINK_LENGTH) return null;
  const scheme = /^([A-Za-z]+):\/\//.exec(raw)?.[1];
  if (scheme === undefined || scheme.toLowerCase() !== DEEP_LINK_SCHEME) return null;
  const host = deepLinkHost(raw);
  if (host === null || !(HOSTS as readonly string[]).includes(host)) return null;
  const query = queryOf(raw);
  switch (host as DeepLinkHost) {
    case 'auth-callback':
      return { kind: 'auth-callback', query, fragment: fragmentOf(raw) };
    case 'share':
      return { kind: 'share', url: query.get('url') ?? '' };
    case 'post':
    case 'play':
      return { kind: host as 'post' | 'play', id: query.get('id') ?? '', url: query.get('url') ?? '' };
  }
}

/**
 * The authorization code of an auth-callback (the PKCE return: "?code=..."),
 * or the error parameter of the query, else of the fragment, when there is none.
 */
export function authCallbackCode(
  link: Extract<DeepLink, { kind: 'auth-callback' }>,
): { code: string } | { error: string | null } {
  const code = link.query.get('code')?.split('#')[0];
  if (code) return { code };
  return { error: link.query.get('error') ?? link.fragment.get('error') };
}
