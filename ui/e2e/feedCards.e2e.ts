// Post cards in the running interface: the author line with its placeholder avatar and
// relative time, which pictures are shown, the players a click on a thumbnail starts,
// and what a click on a card opens outside the app.
import type { Browser, Locator } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  allowOrigin,
  DAY,
  feedWorld,
  HOUR,
  MIN,
  openCalls,
  pngDataUrl,
  renderedIds,
  SEC,
  servePictures,
  until,
  type PictureServer,
  type PostSpec,
  type SourceSpec,
} from './support/feedWorld';
import { launchChromium, openApp, waitForPage, type AppPage } from './support/harness';

let browser: Browser;
let pictures: PictureServer;
let app: AppPage | undefined;
beforeAll(async () => {
  browser = await launchChromium();
  pictures = await servePictures();
});
afterAll(async () => {
  await browser?.close();
  await pictures?.close();
});
afterEach(async () => {
  await app?.close();
  app = undefined;
});

const VIDEO_ID = 'dQw4w9WgXcQ';
const YOUTUBE_EMBED = `https://www.youtube.com/embed/${VIDEO_ID}?autoplay=1&rel=0`;
const TIKTOK_ID = '7301234567890123456';

function world(now: number): { specs: SourceSpec[]; count: number } {
  const post = (id: string, body: string, ago: number, more: Partial<PostSpec> = {}): PostSpec => ({
    id,
    body,
    permalink: `https://bsky.app/profile/someone.bsky.social/post/${id}`,
    publishedAt: now - ago,
    ...more,
  });
  const thumb = pictures.url(20, 20);
  const specs: SourceSpec[] = [
    {
      network: 'Bluesky',
      id: 'bs-people',
      name: 'people.bsky.social',
      posts: [
        post('just', 'Just posted', 20 * SEC, { sourceName: '@some_name' }),
        post('hour', 'An hour back', 61 * MIN, { sourceName: 'A' }),
        post('week', 'Almost a week', 6 * DAY + 23 * HOUR, { sourceName: '#' }),
      ],
    },
    {
      network: 'GoogleNews',
      id: 'gn-sk',
      name: 'SK',
      posts: [post('news', 'Old headline', 8 * DAY, { sourceName: 'Outlet' })],
    },
    {
      network: 'Spotify',
      id: 'sp-1',
      name: '4rOoJ6Egrf8K2IrywzwOMk',
      posts: [post('episode', 'Episode one', 2 * HOUR, { sourceName: 'Night Talks' })],
    },
    {
      network: 'Bluesky',
      id: 'bs-pictures',
      name: 'pictures.bsky.social',
      posts: [
        post('undated', 'No time known', 10 * MIN, { tsUnknown: true }),
        post('inline-small', 'Inline small', 20 * MIN, { imageUrl: pngDataUrl(5_000) }),
        post('inline-large', 'Inline large', 30 * MIN, { imageUrl: pngDataUrl(7_000) }),
        post('full', 'Full picture', 40 * MIN, { imageUrl: pictures.url(20, 20) }),
        post('script', 'Script link', 50 * MIN, { permalink: 'javascript:alert(1)' }),
      ],
    },
    {
      network: 'Bluesky',
      id: 'bs-text',
      name: 'writer.bsky.social',
      posts: [
        post('long', `Long text\n${Array.from({ length: 12 }, (_, i) => `Line ${i + 2}`).join('\n')}`, 3 * HOUR),
        post('short', 'Short text', 4 * HOUR),
      ],
    },
    {
      network: 'YouTube',
      id: 'yt-1',
      name: 'somechannel',
      posts: [
        post('yt-v', 'Watch link', HOUR, { permalink: `https://www.youtube.com/watch?v=${VIDEO_ID}&t=3`, videoThumbUrl: thumb }),
        post('yt-short', 'Short link', 2 * HOUR, { permalink: `https://youtu.be/${VIDEO_ID}`, videoThumbUrl: thumb }),
        post('yt-embed', 'Embed link', 3 * HOUR, { permalink: `https://www.youtube.com/embed/${VIDEO_ID}`, videoThumbUrl: thumb }),
        post('yt-shorts', 'Shorts link', 4 * HOUR, { permalink: `https://m.youtube.com/shorts/${VIDEO_ID}`, videoThumbUrl: thumb }),
        post('yt-none', 'Channel link', 5 * HOUR, { permalink: 'https://www.youtube.com/@somechannel', videoThumbUrl: thumb }),
      ],
    },
    {
      network: 'YouTube',
      id: 'yt-2',
      name: 'otherchannel',
      posts: [
        post('tiny', 'Tiny picture', HOUR, {
          permalink: 'https://www.youtube.com/watch?v=abcdefghijk',
          imageUrl: pictures.url(1, 1),
          videoThumbUrl: thumb,
        }),
      ],
    },
    {
      network: 'TikTok',
      id: 'tt-1',
      name: 'dancer',
      posts: [
        post('tt-14', 'Fourteen digits', HOUR, {
          permalink: 'https://www.tiktok.com/@dancer/video/12345678901234',
          videoThumbUrl: thumb,
        }),
        post('tt-19', 'Nineteen digits', 2 * HOUR, {
          permalink: `https://www.tiktok.com/@dancer/video/${TIKTOK_ID}`,
          videoThumbUrl: thumb,
        }),
      ],
    },
  ];
  return { specs, count: specs.reduce((n, s) => n + (s.posts?.length ?? 0), 0) };
}

const card = (a: AppPage, body: string): Locator =>
  a.page.getByTestId('post-card').filter({ has: a.page.getByText(body, { exact: true }) });
/** A card found by the start of its text. */
const cardStarting = (a: AppPage, start: string): Locator =>
  a.page.getByTestId('post-card').filter({ hasText: start });

/** The picture's loaded width once it has loaded (0 for a broken one). */
const loadedWidth = (img: Locator) =>
  img.evaluate((el: HTMLImageElement) =>
    el.complete
      ? el.naturalWidth
      : new Promise<number>((resolve) => {
          el.addEventListener('load', () => resolve(el.naturalWidth), { once: true });
          el.addEventListener('error', () => resolve(0), { once: true });
        }),
  );

describe('post cards', () => {
  it('draw the author line, the pictures worth showing and the players, and open only web links', async () => {
    const now = Date.now();
    const { specs, count } = world(now);
    app = await openApp(browser, {
      ...feedWorld(now, specs),
      viewport: { width: 800, height: 900 },
      prepare: allowOrigin(pictures.origin),
    });
    await waitForPage(app, 'feed');
    await until(app, async () => (await renderedIds(app!)).length === count);

    // Author line: placeholder initials, the name and the relative time with the network.
    const date = new Intl.DateTimeFormat('en', { day: 'numeric', month: 'numeric', year: 'numeric' }).format(
      now - 8 * DAY,
    );
    const headers: [string, string][] = [
      ['Just posted', 'SN\n@some_name\njust now · Bluesky'],
      ['An hour back', 'A\nA\n1 h ago · Bluesky'],
      ['Almost a week', '·\n#\n6 d ago · Bluesky'],
      ['Old headline', `O\nOutlet\n${date} · Google News`],
      ['Episode one', 'NT\nNight Talks\n2 h ago · Spotify podcast'],
      ['No time known', 'P\npictures.bsky.social\nBluesky'],
    ];
    for (const [body, header] of headers) {
      const lines = await card(app, body)
        .locator('header')
        .evaluate((h) => {
          const [avatar, text] = Array.from(h.children);
          return [avatar?.textContent, ...Array.from(text?.children ?? []).map((e) => e.textContent)].join('\n');
        });
      expect(lines, body).toBe(header);
    }
    // The placeholder's colours come from the name: "A" has hue 65.
    const placeholder = card(app, 'An hour back').locator('header > div').first();
    const colours = await placeholder.evaluate((el) => {
      const probe = document.createElement('div');
      probe.style.background = 'hsl(65, 55%, 78%)';
      probe.style.color = 'hsl(65, 50%, 28%)';
      document.body.append(probe);
      const want = getComputedStyle(probe);
      const got = getComputedStyle(el);
      const pair = [
        [got.backgroundColor, want.backgroundColor],
        [got.color, want.color],
      ];
      probe.remove();
      return pair;
    });
    expect(colours[0]![0]).toBe(colours[0]![1]);
    expect(colours[1]![0]).toBe(colours[1]![1]);

    // Pictures: inline data only from 6,800 characters; a picture loading at 1 x 1 hides
    // itself and the post's video thumbnail.
    expect(await card(app, 'Inline small').getByTestId('post-image').count()).toBe(0);
    expect(await loadedWidth(card(app, 'Inline large').getByTestId('post-image'))).toBe(16);
    expect(await loadedWidth(card(app, 'Full picture').getByTestId('post-image'))).toBe(20);
    const tiny = card(app, 'Tiny picture');
    await until(app, async () => (await tiny.locator('img').count()) === 0);
    expect(await tiny.getByTestId('video-thumb').count()).toBe(0);

    // YouTube: a watch link, a short link, an embed link and a shorts link start the same player.
    for (const body of ['Watch link', 'Short link', 'Embed link', 'Shorts link']) {
      const c = card(app, body);
      const play = c.getByRole('button', { name: 'YouTube video' });
      await play.scrollIntoViewIfNeeded();
      expect(await play.locator('div').evaluate((el) => getComputedStyle(el).backgroundColor), body).toBe(
        'rgb(255, 0, 0)',
      );
      await play.click();
      expect(await c.getByTestId('embed-youtube').getAttribute('src'), body).toBe(YOUTUBE_EMBED);
    }
    // Starting a player opens nothing; its button opens the post.
    expect(openCalls(await app.calls())).toEqual([]);
    await card(app, 'Watch link').getByRole('button', { name: 'Open on YouTube' }).click();
    await until(app, async () => openCalls(await app!.calls()).length === 1);

    // Without a video id: a dark round badge, and the click opens the post.
    const channel = card(app, 'Channel link');
    const badge = channel.getByTestId('video-thumb').locator('div');
    expect(await badge.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).borderRadius])).toEqual(
      ['rgba(0, 0, 0, 0.55)', '50%'],
    );
    await channel.getByTestId('video-thumb').click();
    await until(app, async () => openCalls(await app!.calls()).length === 2);

    // TikTok: 14 digits are no video id, so the thumbnail belongs to the card; 19 start the player.
    await card(app, 'Fourteen digits').getByTestId('video-thumb').click();
    await until(app, async () => openCalls(await app!.calls()).length === 3);
    expect(await card(app, 'Fourteen digits').getByTestId('embed-tiktok').count()).toBe(0);
    await card(app, 'Nineteen digits').getByRole('button', { name: 'TikTok video' }).click();
    expect(await card(app, 'Nineteen digits').getByTestId('embed-tiktok').getAttribute('src')).toBe(
      `https://www.tiktok.com/embed/v2/${TIKTOK_ID}`,
    );

    // Text longer than six lines folds behind "Show more", which opens nothing; short text has no button.
    const long = cardStarting(app, 'Long text');
    await long.scrollIntoViewIfNeeded();
    await long.getByRole('button', { name: 'Show more' }).click();
    await long.getByRole('button', { name: 'Show less' }).click();
    await long.getByRole('button', { name: 'Show more' }).waitFor();
    expect(await card(app, 'Short text').getByRole('button').count()).toBe(0);
    expect(openCalls(await app.calls())).toHaveLength(3);

    // A script address opens nothing and does not look clickable; a web address opens.
    const script = card(app, 'Script link');
    expect(await script.evaluate((el) => [getComputedStyle(el).cursor, el.tabIndex])).toEqual(['default', -1]);
    await script.getByText('Script link').click();
    await card(app, 'Just posted').getByText('Just posted').click();
    await until(app, async () => openCalls(await app!.calls()).length === 4);
    expect(openCalls(await app.calls()).map((c) => c.args)).toEqual([
      { url: `https://www.youtube.com/watch?v=${VIDEO_ID}&t=3` },
      { url: 'https://www.youtube.com/@somechannel' },
      { url: 'https://www.tiktok.com/@dancer/video/12345678901234' },
      { url: 'https://bsky.app/profile/someone.bsky.social/post/just' },
    ]);
  });
});
