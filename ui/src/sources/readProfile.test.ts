import { describe, expect, it } from 'vitest';
import type { Network } from '../engine/networks';
import { readProfileInput, readProfileLink, resolveProfileLink, type ProfileLookups } from './readProfile';

const SHOW = '4rOoJ6Egrf8K2IrywzwOMk';
const SHARE = 'https://www.facebook.com/share/1AbC/';

type Handler = (args: Record<string, unknown>) => unknown;

interface Fake extends ProfileLookups {
  readonly calls: [string, Record<string, unknown>][];
  readonly names: Map<string, string>;
  readonly warnings: unknown[][];
}

/** Lookups whose commands answer from `handlers`; a handler that throws makes the command fail. */
function fakeLookups(handlers: Record<string, Handler> = {}, names: Record<string, string> = {}): Fake {
  const calls: [string, Record<string, unknown>][] = [];
  const cache = new Map(Object.entries(names));
  const warnings: unknown[][] = [];
  return {
    calls,
    names: cache,
    warnings,
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      const handler = handlers[cmd];
      if (!handler) throw new Error(`unexpected command ${cmd}`);
      return handler(args);
    },
    getPodcastName: (key) => cache.get(key),
    setPodcastName: (key, name) => void cache.set(key, name),
    log: { log: () => undefined, warn: (...args: unknown[]) => void warnings.push(args) },
  };
}

const failWith = (text: string): Handler => () => {
  throw text;
};

describe('resolveProfileLink', () => {
  it('returns any other parse unchanged, without a command', async () => {
    const lk = fakeLookups();
    expect(await resolveProfileLink('https://instagram.com/natgeo', lk)).toEqual({
      ok: true, network: 'Instagram', identifier: 'natgeo',
    });
    expect(await resolveProfileLink('https://facebook.com/groups/x', lk)).toEqual({ ok: false, reason: 'not_profile' });
    expect(lk.calls).toEqual([]);
  });

  it('follows a share link found in a sentence and parses where it leads', async () => {
    const lk = fakeLookups({ rh_resolve_fb_url: () => 'https://www.facebook.com/profile.php?id=100064' });
    expect(await resolveProfileLink(`Look: ${SHARE}.`, lk)).toEqual({ ok: true, network: 'Facebook', identifier: '100064' });
    expect(lk.calls).toEqual([['rh_resolve_fb_url', { url: SHARE }]]);
  });

  it.each<[string, Handler]>([
    ['leads to a post', () => 'https://www.facebook.com/groups/x/posts/1'],
    ['leads to another share link', () => SHARE],
    ['answers no text', () => null],
  ])('stays a share result when the answer %s', async (_name, handler) => {
    const lk = fakeLookups({ rh_resolve_fb_url: handler });
    expect(await resolveProfileLink(SHARE, lk)).toEqual({ ok: false, reason: 'facebook_share' });
    expect(lk.warnings).toEqual([]);
  });

  it('logs a failing command and stays a share result', async () => {
    const lk = fakeLookups({ rh_resolve_fb_url: failWith('network') });
    expect(await resolveProfileLink(SHARE, lk)).toEqual({ ok: false, reason: 'facebook_share' });
    expect(lk.warnings).toEqual([['[RH] FB share resolve failed:', 'network']]);
  });
});

describe('readProfileLink', () => {
  const link = `https://open.spotify.com/show/${SHOW}`;
  const plain = { ok: true, network: 'Spotify', identifier: SHOW };

  it('takes a cached podcast title without asking', async () => {
    const lk = fakeLookups({}, { [SHOW]: 'Cached Show' });
    expect(await readProfileLink(link, lk)).toEqual({ ...plain, displayName: 'Cached Show' });
    expect(lk.calls).toEqual([]);
  });

  it('asks for an uncached title and caches it', async () => {
    const lk = fakeLookups({ rh_spotify_show_title: () => 'The Show' });
    expect(await readProfileLink(link, lk)).toEqual({ ...plain, displayName: 'The Show' });
    expect(lk.calls).toEqual([['rh_spotify_show_title', { showId: SHOW }]]);
    expect(lk.names.get(SHOW)).toBe('The Show');
  });

  it.each<[string, Handler]>([
    ['an empty title', () => ''],
    ['no text', () => 42],
    ['a failure', failWith('not_found')],
  ])('leaves the show unnamed and uncached after %s', async (_name, handler) => {
    const lk = fakeLookups({ rh_spotify_show_title: handler });
    expect(await readProfileLink(link, lk)).toEqual(plain);
    expect(lk.names.has(SHOW)).toBe(false);
  });

  it('logs a failing title lookup', async () => {
    const lk = fakeLookups({ rh_spotify_show_title: failWith('network') });
    await readProfileLink(link, lk);
    expect(lk.warnings).toEqual([['[RH] Spotify show title lookup failed:', 'network']]);
  });

  it('looks up no title for other networks', async () => {
    const lk = fakeLookups();
    expect(await readProfileLink('https://www.youtube.com/@NatGeo', lk)).toEqual({
      ok: true, network: 'YouTube', identifier: 'natgeo',
    });
    expect(lk.calls).toEqual([]);
  });
});

describe('readProfileInput', () => {
  type Added = [Network, string, string];

  async function submit(network: Network, text: string, lk: ProfileLookups = fakeLookups(), fails = false) {
    const added: Added[] = [];
    const result = await readProfileInput(network, text, lk, async (...args) => {
      added.push(args);
      if (fails) throw new Error('cloud down');
    });
    return { result, added };
  }

  const notAllowed = { ok: false, errorKey: 'filterPanel.errorUrlNotAllowed' };

  it.each<[string, Network, string, Added[]]>([
    ['a name after @ and before slashes', 'Instagram', '@name/', [['Instagram', 'name', 'name']]],
    ['a name keeps its case', 'YouTube', 'NatGeo', [['YouTube', 'NatGeo', 'NatGeo']]],
    ['a Bluesky handle', 'Bluesky', 'nasa.bsky.social//', [['Bluesky', 'nasa.bsky.social', 'nasa.bsky.social']]],
    ['a domain without scheme names its own network', 'YouTube', 'instagram.com/name', [['Instagram', 'name', 'name']]],
    ['www. and a trailing slash', 'Facebook', 'www.instagram.com/Name/', [['Instagram', 'name', 'name']]],
    ['a mobile link', 'Instagram', 'm.facebook.com/profile.php?id=12', [['Facebook', '12', '12']]],
    ['a link in capitals', 'Facebook', 'HTTPS://WWW.INSTAGRAM.COM/NatGeo', [['Instagram', 'natgeo', 'natgeo']]],
    ['a show id', 'Spotify', SHOW, [['Spotify', SHOW, SHOW]]],
  ])('adds %s', async (_name, network, text, expected) => {
    const { result, added } = await submit(network, text);
    expect(result).toEqual({ ok: true });
    expect(added).toEqual(expected);
  });

  it.each<[string, Network, string]>([
    ['two words', 'Instagram', 'two words'],
    ['a podcast name', 'Spotify', 'mypodcast'],
    ['a 21-character show id', 'Spotify', SHOW.slice(1)],
    ['a link to an unknown host', 'Instagram', 'https://example.com/natgeo'],
    ['a short video link typed without scheme', 'YouTube', 'youtu.be/abc'],
    ['a link that is no profile', 'Instagram', 'instagram.com/reel/abc'],
    ['a text with a link inside', 'Instagram', 'see https://instagram.com/natgeo'],
    ['nothing left of the name', 'Instagram', '@//'],
    ['a slash', 'Instagram', 'a/b'],
    ['a slash inside after stripping', 'Facebook', '@a/b/'],
    ['a question mark', 'Instagram', 'name?x=1'],
    ['a hash', 'Instagram', 'name#x'],
    ['a backslash', 'Instagram', 'a\\b'],
    ['a NUL', 'Instagram', 'na\u0000me'],
    ['a control character', 'Instagram', 'na\u001fme'],
    ['DEL', 'Instagram', 'na\u007fme'],
    ['two dots', 'Bluesky', 'name..bsky.social'],
    ['a parent step', 'Facebook', '..'],
  ])('refuses %s', async (_name, network, text) => {
    const { result, added } = await submit(network, text);
    expect(result).toEqual(notAllowed);
    expect(added).toEqual([]);
  });

  it('adds a podcast link under its show id, its title only cached', async () => {
    const lk = fakeLookups({ rh_spotify_show_title: () => 'The Show' });
    const { result, added } = await submit('Instagram', `https://open.spotify.com/intl-de/show/${SHOW}`, lk);
    expect(result).toEqual({ ok: true });
    expect(added).toEqual([['Spotify', SHOW, SHOW]]);
    expect(lk.getPodcastName(SHOW)).toBe('The Show');
  });

  it('adds the profile a typed share link resolves to', async () => {
    const lk = fakeLookups({ rh_resolve_fb_url: () => 'https://www.facebook.com/natgeo' });
    const { added } = await submit('Facebook', SHARE, lk);
    expect(added).toEqual([['Facebook', 'natgeo', 'natgeo']]);
  });

  it.each([
    ['a name', 'natgeo'],
    ['a link', 'https://instagram.com/natgeo'],
  ])('reports a failing add of %s', async (_name, text) => {
    const { result, added } = await submit('Instagram', text, fakeLookups(), true);
    expect(result).toEqual({ ok: false, errorKey: 'filterPanel.errorAddFailed' });
    expect(added).toHaveLength(1);
  });
});
