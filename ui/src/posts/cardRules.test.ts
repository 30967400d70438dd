import { describe, expect, it } from 'vitest';
import type { Network } from '../engine/networks';
import {
  avatarColors,
  avatarHue,
  avatarInitials,
  EMBED_SANDBOX_LOCKED,
  embedSandbox,
  embedTargetFor,
  httpsAudioUrl,
  instagramShortcode,
  isSafeImageSource,
  isTooSmallImage,
  isUsableImageUrl,
  pictureMaxHeight,
  postMetaLine,
  textOverflows,
  tikTokVideoId,
  videoView,
  youTubeVideoId,
} from './cardRules';

const dataUrl = (afterComma: number, head = 'data:image/jpeg;base64') => `${head},${'A'.repeat(afterComma)}`;

describe('pictures', () => {
  it.each([
    ['empty', '', false],
    ['absent', undefined, false],
    ['null', null, false],
    ['https', 'https://cdn.example/p.jpg', true],
    ['http, any case', 'HTTP://cdn.example/p.jpg', true],
    ['inline, 5,000 characters', dataUrl(5_000), false],
    ['inline, 6,799 characters', dataUrl(6_799), false],
    ['inline, 6,800 characters', dataUrl(6_800), true],
    ['inline, 7,000 characters', dataUrl(7_000), true],
    ['inline without a comma', `data:image/png;base64${'A'.repeat(8_000)}`, false],
    ['inline data that is not an image', dataUrl(7_000, 'data:text/html;base64'), false],
    ['script address', 'javascript:alert(1)', false],
    ['local file', 'file:///etc/passwd', false],
    ["the app's own scheme", 'rhapp://localhost/logo.png', false],
    ['relative path', '/images/a.png', false],
    ['protocol-relative', '//cdn.example/p.jpg', false],
    ['scheme without a host', 'https://', false],
  ])('%s → %s', (_case, url, usable) => {
    expect(isUsableImageUrl(url)).toBe(usable);
  });

  it('avatars take any inline image but still nothing outside the web and image data', () => {
    expect(isSafeImageSource(dataUrl(10))).toBe(true);
    expect(isSafeImageSource('data:text/plain,x')).toBe(false);
    expect(isSafeImageSource('blob:https://x/1')).toBe(false);
  });

  it.each([
    [1, 1, true],
    [7, 400, true],
    [400, 7, true],
    [0, 0, true],
    [8, 8, false],
    [1200, 630, false],
  ])('a loaded %i × %i picture is too small: %s', (w, h, small) => {
    expect(isTooSmallImage(w, h)).toBe(small);
  });

  it('caps pins higher than other pictures', () => {
    expect(pictureMaxHeight('Pinterest')).toBe(520);
    expect(pictureMaxHeight('Bluesky')).toBe(320);
  });
});

describe('audio address', () => {
  it.each([
    ['http://feeds.example/e.mp3', 'https://feeds.example/e.mp3'],
    ['HtTp://feeds.example/e.mp3', 'https://feeds.example/e.mp3'],
    ['https://feeds.example/e.mp3?x=http://a', 'https://feeds.example/e.mp3?x=http://a'],
    ['', null],
    ['file:///tmp/e.mp3', null],
    ['ftp://feeds.example/e.mp3', null],
    ['javascript:alert(1)', null],
  ])('%s → %s', (url, expected) => {
    expect(httpsAudioUrl(url)).toBe(expected);
  });
});

describe('avatar placeholder', () => {
  it.each([
    ['@jana_novak', 'JN'],
    ['Jana  Novak', 'JN'],
    ['#', '·'],
    ['', '·'],
    ['  ___ ', '·'],
    ['#news', 'N'],
    ['@@double', '@'],
    ['ján kováč bratislava', 'JK'],
    ['😀 smile', '😀S'],
  ])('%j → %j', (name, initials) => {
    expect(avatarInitials(name)).toBe(initials);
  });

  it.each([
    ['A', 65],
    ['ab', 225],
    // Long enough to wrap the 32-bit hash several times.
    ['RavloHub Official', 208],
    // The leading "@" counts; astral characters count as two code units.
    ['Zuzana Čaputová 🌍', 358],
  ])('hue of %j is %i', (name, hue) => {
    expect(avatarHue(name)).toBe(hue);
  });

  it('hashes the whole name, leading "@" included', () => {
    expect(avatarHue('@ab')).not.toBe(avatarHue('ab'));
  });

  it('draws both colours from the hue', () => {
    expect(avatarColors('A')).toEqual({ background: 'hsl(65, 55%, 78%)', color: 'hsl(65, 50%, 28%)' });
  });
});

describe('header line and folding', () => {
  it('shows the time and the network, or only the network for a post without a time', () => {
    expect(postMetaLine({ network: 'Bluesky' }, '5 min ago')).toBe('5 min ago · Bluesky');
    expect(postMetaLine({ network: 'GoogleNews' }, '2 h ago')).toBe('2 h ago · Google News');
    expect(postMetaLine({ network: 'Spotify', tsUnknown: true }, '')).toBe('Spotify podcast');
  });

  it('counts the text as cut only beyond one pixel of slack', () => {
    expect(textOverflows(100, 99)).toBe(false);
    expect(textOverflows(101, 100)).toBe(false);
    expect(textOverflows(101.5, 100)).toBe(true);
    expect(textOverflows(240, 148)).toBe(true);
  });
});

describe('YouTube video id', () => {
  const id = 'dQw4w9WgXcQ';
  it.each([
    [`https://www.youtube.com/watch?v=${id}`, id],
    [`https://www.youtube.com/watch?feature=share&v=${id}&t=30`, id],
    [`https://youtu.be/${id}`, id],
    [`https://youtu.be/${id}?si=abc`, id],
    [`https://www.youtube.com/embed/${id}`, id],
    [`https://youtube.com/shorts/${id}`, id],
    [`https://m.youtube.com/shorts/${id}/`, id],
    // The "v" parameter comes first, whatever else the address holds.
    [`https://www.youtube.com/shorts/aaaaaaaaaaa?v=${id}`, id],
    [`https://www.youtube.com/watch?v=${id.slice(0, 10)}`, null],
    [`https://www.youtube.com/watch?v=${id}X`, null],
    [`https://youtu.be/${id}X`, null],
    [`https://www.youtube.com/shorts/${id.slice(0, 10)}`, null],
    [`https://www.youtube.com/@channel/videos`, null],
    // Hosts are read from the parsed address.
    [`https://evil.example/embed/${id}`, null],
    [`https://notyoutube.com/shorts/${id}`, null],
    [`https://youtube.com@evil.example/embed/${id}`, null],
    [`https://evil.example/${id}`, null],
    [`https://www.youtube.com/channel/embed/${id}`, null],
    ['', null],
  ])('%s → %s', (permalink, expected) => {
    expect(youTubeVideoId(permalink)).toBe(expected);
  });

  it('reads the hosts from the settings it is given', () => {
    const hosts = {
      youTubeEmbed: 'video.test',
      youTubeDomain: 'video.test',
      youTubeShort: 'v.test',
      tikTokPlayer: 'short.test',
      instagramEmbed: 'photo.test',
      instagramDomain: 'photo.test',
    };
    expect(youTubeVideoId(`http://127.0.0.1/embed/${id}`, { ...hosts, youTubeDomain: '127.0.0.1' })).toBe(id);
    expect(youTubeVideoId(`https://v.test/${id}`, hosts)).toBe(id);
    expect(youTubeVideoId(`https://youtu.be/${id}`, hosts)).toBeNull();
  });
});

describe('Instagram shortcode and TikTok id', () => {
  it.each([
    ['https://www.instagram.com/p/C0de_x-1/', 'C0de_x-1'],
    ['https://instagram.com/reel/Abc123', 'Abc123'],
    ['https://www.instagram.com/someone/p/Xyz9/?img_index=1', 'Xyz9'],
    ['https://www.instagram.com/tv/Abc123/', null],
    ['https://www.instagram.com/p/', null],
    ['https://www.instagram.com/p/bad%22code/', null],
    ['https://evil.example/p/Abc123/', null],
    ['https://instagram.com.evil.example/p/Abc123/', null],
  ])('%s → %s', (permalink, expected) => {
    expect(instagramShortcode(permalink)).toBe(expected);
  });

  it.each([
    ['https://www.tiktok.com/@someone/video/7312345678901234567', '7312345678901234567'],
    [`https://www.tiktok.com/@someone/video/${'1'.repeat(15)}?lang=en`, '1'.repeat(15)],
    [`https://www.tiktok.com/@someone/video/${'1'.repeat(25)}`, '1'.repeat(25)],
    [`https://www.tiktok.com/@someone/video/${'1'.repeat(14)}`, null],
    [`https://www.tiktok.com/@someone/video/${'1'.repeat(26)}`, null],
    ['https://www.tiktok.com/@someone', null],
  ])('%s → %s', (permalink, expected) => {
    expect(tikTokVideoId(permalink)).toBe(expected);
  });
});

describe('embedded players', () => {
  const yt = 'https://www.youtube.com/watch?v=dQw4w9WgXcQ';

  it('builds each player on its fixed host from the id alone', () => {
    expect(embedTargetFor('YouTube', yt)).toEqual({
      kind: 'youtube',
      src: 'https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1&rel=0',
    });
    expect(embedTargetFor('TikTok', 'https://www.tiktok.com/@a/video/7312345678901234567')).toEqual({
      kind: 'tiktok',
      src: 'https://www.tiktok.com/embed/v2/7312345678901234567',
    });
    expect(embedTargetFor('Instagram', 'https://www.instagram.com/reel/Abc_1-z/')).toEqual({
      kind: 'instagram',
      src: 'https://www.instagram.com/p/Abc_1-z/embed/captioned/',
    });
  });

  it("reads an id only from its own network's posts", () => {
    const others: Network[] = ['Facebook', 'Bluesky', 'GoogleNews', 'Pinterest', 'Threads', 'Spotify'];
    for (const network of others) expect(embedTargetFor(network, yt)).toBeNull();
    expect(embedTargetFor('Instagram', yt)).toBeNull();
    expect(embedTargetFor('YouTube', 'https://www.tiktok.com/@a/video/7312345678901234567')).toBeNull();
  });

  it('always sandboxes; the locked sandbox allows no popups', () => {
    expect(embedSandbox(true)).toBe('allow-scripts allow-same-origin allow-presentation');
    expect(embedSandbox(true)).toBe(EMBED_SANDBOX_LOCKED);
    expect(embedSandbox(false)).toBe(
      'allow-scripts allow-same-origin allow-presentation allow-popups allow-popups-to-escape-sandbox',
    );
    for (const locked of [true, false]) expect(embedSandbox(locked)).not.toMatch(/top-navigation/);
  });

  const thumb = 'https://i.example/t.jpg';
  it.each([
    ['YouTube with an id', 'YouTube', yt, thumb, false, { kind: 'thumb', badge: 'youtube', start: 'youtube' }],
    ['YouTube without an id', 'YouTube', 'https://www.youtube.com/@chan', thumb, false, { kind: 'thumb', badge: 'plain', start: null }],
    ['TikTok with an id', 'TikTok', 'https://www.tiktok.com/@a/video/7312345678901234567', thumb, false, { kind: 'thumb', badge: 'plain', start: 'tiktok' }],
    ['TikTok with 14 digits', 'TikTok', `https://www.tiktok.com/@a/video/${'1'.repeat(14)}`, thumb, false, { kind: 'thumb', badge: 'plain', start: null }],
    ['Instagram with a shortcode', 'Instagram', 'https://www.instagram.com/p/Abc/', thumb, false, { kind: 'instagram' }],
    ['Instagram without one', 'Instagram', 'https://www.instagram.com/someone/', thumb, false, { kind: 'thumb', badge: 'plain', start: null }],
    ['Facebook linking a video', 'Facebook', yt, thumb, false, { kind: 'thumb', badge: 'plain', start: null }],
    ['a failed image', 'YouTube', yt, thumb, true, { kind: 'none' }],
    ['a failed image on Instagram', 'Instagram', 'https://www.instagram.com/p/Abc/', thumb, true, { kind: 'none' }],
    ['no thumbnail', 'Instagram', 'https://www.instagram.com/p/Abc/', undefined, false, { kind: 'none' }],
    ['a tiny inline thumbnail', 'YouTube', yt, dataUrl(100), false, { kind: 'none' }],
    ['a thumbnail on a local file', 'YouTube', yt, 'file:///t.jpg', false, { kind: 'none' }],
  ] as const)('%s', (_case, network, permalink, videoThumbUrl, failed, expected) => {
    const view = videoView({ network, permalink, ...(videoThumbUrl ? { videoThumbUrl } : {}) }, failed);
    if (expected.kind !== 'thumb') {
      expect(view.kind).toBe(expected.kind);
      return;
    }
    expect(view).toMatchObject({ kind: 'thumb', badge: expected.badge });
    expect(view.kind === 'thumb' ? (view.start?.kind ?? null) : 'no thumb').toBe(expected.start);
  });
});
