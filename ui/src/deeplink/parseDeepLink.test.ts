import { describe, expect, it } from 'vitest';
import { authCallbackCode, deepLinkHost, MAX_DEEP_LINK_LENGTH, parseDeepLink } from './parseDeepLink';

describe('deepLinkHost', () => {
  it('takes the text after "<letters>://" up to "/", "?" or "#", in lower case', () => {
    expect(deepLinkHost('ravlohub://SHARE?url=x')).toBe('share');
    expect(deepLinkHost('ravlohub://post/abc')).toBe('post');
    expect(deepLinkHost('ravlohub://auth-callback#access_token=a')).toBe('auth-callback');
    expect(deepLinkHost('https://example.com/x')).toBe('example.com');
    expect(deepLinkHost('not a link')).toBeNull();
  });
});

describe('parseDeepLink', () => {
  it('reads a share link with its url parameter', () => {
    expect(parseDeepLink('ravlohub://share?url=https%3A%2F%2Fwww.instagram.com%2Fnatgeo')).toEqual({
      kind: 'share',
      url: 'https://www.instagram.com/natgeo',
    });
    expect(parseDeepLink('ravlohub://share')).toEqual({ kind: 'share', url: '' });
  });

  it('compares the host in lower case and accepts the scheme in any case', () => {
    expect(parseDeepLink('ravlohub://SHARE?url=a')).toEqual({ kind: 'share', url: 'a' });
    expect(parseDeepLink('RavloHub://share?url=a')).toEqual({ kind: 'share', url: 'a' });
  });

  it('reads post and play with id and url, empty when absent', () => {
    expect(parseDeepLink('ravlohub://play?id=p1')).toEqual({ kind: 'play', id: 'p1', url: '' });
    expect(parseDeepLink('ravlohub://post?id=7&url=https%3A%2F%2Fx.test%2Fp')).toEqual({
      kind: 'post',
      id: '7',
      url: 'https://x.test/p',
    });
    expect(parseDeepLink('ravlohub://post')).toEqual({ kind: 'post', id: '', url: '' });
  });

  it('reads the code of an auth-callback from the query, else the error', () => {
    const cases: [string, { code: string } | { error: string | null }][] = [
      ['ravlohub://auth-callback?code=abc-123', { code: 'abc-123' }],
      ['ravlohub://auth-callback?state=s&code=abc#frag=1', { code: 'abc' }],
      // Tokens in the fragment are not a sign-in: only the code flow is accepted.
      ['ravlohub://auth-callback#access_token=A&refresh_token=R', { error: null }],
      ['ravlohub://auth-callback?code=', { error: null }],
      ['ravlohub://auth-callback?error=access_denied', { error: 'access_denied' }],
      ['ravlohub://auth-callback#error=server_error', { error: 'server_error' }],
    ];
    for (const [raw, want] of cases) {
      const link = parseDeepLink(raw);
      expect(link?.kind, raw).toBe('auth-callback');
      expect(authCallbackCode(link as never), raw).toEqual(want);
    }
  });

  it('ignores every other scheme', () => {
    for (const raw of [
      'https://share?url=x',
      'http://post?id=1',
      'javascript://share?url=x',
      'ravlohubx://share?url=x',
      'xravlohub://share?url=x',
      'file:///etc/passwd',
      'ravlohub:share?url=x',
      ' ravlohub://share?url=x',
    ]) {
      expect(parseDeepLink(raw), raw).toBeNull();
    }
  });

  it('ignores every other host, including look-alikes', () => {
    for (const raw of [
      'ravlohub://shares?url=x',
      'ravlohub://share.evil?url=x',
      'ravlohub://user@share?url=x',
      'ravlohub://share:80?url=x',
      'ravlohub://?url=x',
      'ravlohub://',
      'ravlohub://settings',
      'ravlohub://auth-callback-x#access_token=A&refresh_token=R',
    ]) {
      expect(parseDeepLink(raw), raw).toBeNull();
    }
  });

  it('ignores values that are not text, empty text and over-long text', () => {
    expect(parseDeepLink(undefined)).toBeNull();
    expect(parseDeepLink(null)).toBeNull();
    expect(parseDeepLink(42)).toBeNull();
    expect(parseDeepLink({ href: 'ravlohub://share' })).toBeNull();
    expect(parseDeepLink('')).toBeNull();
    const long = `ravlohub://share?url=${'a'.repeat(MAX_DEEP_LINK_LENGTH)}`;
    expect(parseDeepLink(long)).toBeNull();
  });
});
