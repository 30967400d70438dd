import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RhBridge } from './bridge';
import { isHttpUrl, openLink } from './openLink';

interface FakePage {
  invoke: ReturnType<typeof vi.fn>;
  open: ReturnType<typeof vi.fn>;
}

/** A page with a native bridge whose opener answers with `opener`, and a window.open that may throw. */
function page(opener: () => Promise<unknown>, open: () => unknown = () => null): FakePage {
  const invoke = vi.fn(opener);
  const openFn = vi.fn(open);
  const bridge: RhBridge = {
    invoke,
    listen: async () => async () => {},
    emit: async () => {},
    channel: () => 'ch',
  };
  vi.stubGlobal('window', { __rhBridge: bridge, open: openFn });
  return { invoke, open: openFn };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('isHttpUrl', () => {
  it.each([
    ['https://www.instagram.com/p/Abc/', true],
    ['HTTP://127.0.0.1:8080/x', true],
    ['  https://bsky.app/profile/a/post/b  ', true],
    ['', false],
    ['   ', false],
    ['https://', false],
    ['javascript:alert(1)', false],
    ['JavaScript://%0aalert(1)', false],
    ['file:///etc/passwd', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['rhapp://localhost/index.html', false],
    ['mailto:someone@example.com', false],
    ['//cdn.example/x', false],
    ['\u0001javascript:alert(1)', false],
  ])('%j → %s', (url, ok) => {
    expect(isHttpUrl(url)).toBe(ok);
  });

  it('rejects values that are not text', () => {
    expect(isHttpUrl(null)).toBe(false);
    expect(isHttpUrl(undefined)).toBe(false);
  });
});

describe('openLink', () => {
  it('hands a web address to the shell opener and nothing else', async () => {
    const p = page(async () => null);
    await openLink(' https://www.youtube.com/watch?v=dQw4w9WgXcQ ');
    expect(p.invoke).toHaveBeenCalledWith('plugin:opener|open_url', {
      url: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
    });
    expect(p.open).not.toHaveBeenCalled();
  });

  it.each(['', 'javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,x', 'rhapp://localhost/', 'tel:+421900'])(
    'opens nothing for %j, not even through the fallback',
    async (url) => {
      const p = page(async () => {
        throw new Error('should not be asked');
      });
      await openLink(url);
      expect(p.invoke).not.toHaveBeenCalled();
      expect(p.open).not.toHaveBeenCalled();
    },
  );

  it('falls back to a new browsing context without an opener handle when the shell fails', async () => {
    const p = page(() => Promise.reject('opener scope denied'));
    await openLink('https://news.google.com/articles/x');
    expect(p.open).toHaveBeenCalledWith('https://news.google.com/articles/x', '_blank', 'noopener,noreferrer');
  });

  it('falls back as well when the page runs without the native bridge', async () => {
    const open = vi.fn(() => null);
    vi.stubGlobal('window', { open });
    await openLink('https://bsky.app/profile/a/post/b');
    expect(open).toHaveBeenCalledWith('https://bsky.app/profile/a/post/b', '_blank', 'noopener,noreferrer');
  });

  it('never rejects, even when the fallback throws or there is no window at all', async () => {
    page(
      () => Promise.reject(new Error('no opener')),
      () => {
        throw new Error('popup blocked');
      },
    );
    await expect(openLink('https://example.com/')).resolves.toBeUndefined();
    vi.unstubAllGlobals();
    await expect(openLink('https://example.com/')).resolves.toBeUndefined();
  });
});
