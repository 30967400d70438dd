// The timeline of the feed page in the running interface: new results held back
// from a reader who is scrolled away or busy, the pill that brings them, pages of
// 20 cards, and a post named by a deep link brought into view.
import { describe, expect, it } from 'vitest';
import {
  advance,
  feedId,
  feedWorld,
  fakeClockAt,
  HOUR,
  MIN,
  openCalls,
  pauseClock,
  postsOf,
  renderedIds,
  result,
  SCRAPED,
  scraped,
  scrollTo,
  scrapeCalls,
  scrollY,
  pump,
  until,
  wheel,
  type SourceSpec,
} from './support/feedWorld';
import { appPerTest, waitForConsole, waitForPage, type AppPage } from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const pill = (a: AppPage) => a.page.locator('.rh-new-posts-pill');

/** Whether the first cards are exactly these posts (new results form the newest batch, on top). */
async function onTop(a: AppPage, ids: readonly string[]): Promise<boolean> {
  const top = (await renderedIds(a)).slice(0, ids.length);
  return [...top].sort().join('\n') === [...ids].sort().join('\n');
}

/** `n` new posts of a source as its result carries them, published just before `at`. */
function fresh(sourceId: string, n: number, at: number) {
  const posts = Array.from({ length: n }, (_, i) =>
    scraped(`https://bsky.app/profile/${sourceId}/post/new${i}`, `New ${i} of ${sourceId}`, at - (i + 1) * MIN),
  );
  return { posts, ids: posts.map((p) => feedId(sourceId, p.permalink)) };
}

describe('new-post hold', () => {
  it('shows results at once during start-up, holds them from a scrolled or busy reader, and the pill brings them', async () => {
    const now = Date.now();
    const due = ['due-1', 'due-2', 'due-3', 'due-4'];
    app = await open({
      ...feedWorld(now, [
        { network: 'Bluesky', id: 'bs-a', name: 'a.bsky.social', posts: postsOf('bs-a', 5, now, HOUR, 2 * HOUR) },
        { network: 'Bluesky', id: 'bs-b', name: 'b.bsky.social', posts: postsOf('bs-b', 5, now, 2 * HOUR, 2 * HOUR) },
        ...due.map((id): SourceSpec => ({ network: 'Bluesky', id, name: `${id}.bsky.social` })),
      ]),
      prepare: fakeClockAt(now),
    });
    const { page } = app;
    await waitForPage(app, 'feed');
    await pauseClock(app);
    const commands = async () => scrapeCalls(await app!.calls()).length === due.length;
    await pump(app, async () => (await commands()) && (await renderedIds(app!)).length === 10);
    let t = await app.page.evaluate(() => Date.now());

    // Start-up: a result shows at once at the top, even while the reader moves a little near it.
    await scrollTo(app, 4);
    const first = fresh('due-1', 1, t);
    await app.emit(SCRAPED, result('Bluesky', 'due-1', first.posts));
    await until(app, () => onTop(app!, first.ids));
    expect(await pill(app).count()).toBe(0);

    // After the start-up period, scrolled down: the list stays as it is and the pill counts.
    await advance(app, 20_000);
    t += 20_000;
    await scrollTo(app, 300);
    const before = await renderedIds(app);
    const second = fresh('due-2', 3, t);
    await app.emit(SCRAPED, result('Bluesky', 'due-2', second.posts));
    await pill(app).waitFor();
    expect(await pill(app).textContent()).toBe('↑ 3 new posts');
    // It stays at the top of the window, where the scrolled reader sees it.
    expect(Math.round((await pill(app).boundingBox())!.y)).toBe(12);
    expect(await renderedIds(app)).toEqual(before);
    await waitForConsole(app, '[RH FEED] držím 3 nových za tlačidlom (scrollY=300, zobrazených 11)');
    // Back within 8 px of the top, they show at once.
    await scrollTo(app, 6);
    await until(app, async () => (await renderedIds(app!)).length === 14);
    expect(await onTop(app, [...first.ids, ...second.ids])).toBe(true);
    expect(await pill(app).count()).toBe(0);

    // At the top, a second after a wheel event: held until the reader has been quiet for 3 s.
    await scrollTo(app, 0);
    await advance(app, 5_000);
    t += 5_000;
    await page.mouse.move(400, 300);
    await wheel(app, -40);
    await advance(app, 1_000);
    t += 1_000;
    const third = fresh('due-3', 2, t);
    await app.emit(SCRAPED, result('Bluesky', 'due-3', third.posts));
    await pill(app).waitFor();
    expect(await pill(app).textContent()).toBe('↑ 2 new posts');
    await advance(app, 1_000);
    expect(await pill(app).count()).toBe(1);
    expect(await scrollY(app)).toBe(0);
    await advance(app, 2_100);
    t += 3_100;
    await pill(app).waitFor({ state: 'detached' });
    expect(await onTop(app, [...first.ids, ...second.ids, ...third.ids])).toBe(true);

    // Scrolled down again: the pill shows the held post and brings the reader to the top.
    await scrollTo(app, 300);
    const fourth = fresh('due-4', 1, t);
    await app.emit(SCRAPED, result('Bluesky', 'due-4', fourth.posts));
    await pill(app).waitFor();
    expect(await pill(app).textContent()).toBe('↑ 1 new post');
    await pill(app).click();
    await until(app, () => onTop(app!, [...first.ids, ...second.ids, ...third.ids, ...fourth.ids]));
    await until(app, async () => (await scrollY(app!)) === 0);
    expect(await pill(app).count()).toBe(0);

    // A source switched off while scrolled down leaves at once and is not counted as held.
    await page.locator('[aria-controls="filter-panel-body"]').click();
    await page.locator('[data-howto="net-Bluesky"]').click();
    await advance(app, 600);
    await scrollTo(app, 300);
    const shown = await renderedIds(app);
    await page.locator('[data-source-id="bs-b"] [role="switch"]').dispatchEvent('click');
    await until(app, async () => (await renderedIds(app!)).length === shown.length - 5);
    expect(await renderedIds(app)).toEqual(shown.filter((id) => !id.startsWith('bs-b-')));
    expect(await scrollY(app)).toBeGreaterThan(8);
    expect(await pill(app).count()).toBe(0);
    await until(app, () => app!.backend.some((r) => r.method === 'PATCH' && r.path === '/rest/v1/user_sources'));
    expect(app.backend.find((r) => r.method === 'PATCH')).toMatchObject({
      query: expect.stringContaining('id=eq.bs-b'),
      body: { visible: false },
    });
  });
});

/** 45 Bluesky posts over 9 sources, 20 minutes apart: the timeline shows them newest first. */
function manyPosts(now: number, count: number): { specs: SourceSpec[]; order: string[] } {
  const specs: SourceSpec[] = Array.from({ length: Math.min(9, count) }, (_, s) => ({
    network: 'Bluesky',
    id: `bs-${s}`,
    name: `reader${s}.bsky.social`,
    posts: [],
  }));
  const order: string[] = [];
  for (let k = 0; k < count; k++) {
    const source = specs[k % specs.length]!;
    const id = `${source.id}-k${k}`;
    source.posts!.push({
      id,
      body: `Post number ${k + 1}`,
      permalink: `https://bsky.app/profile/${source.name}/post/${k}`,
      publishedAt: now - (k + 1) * 20 * MIN,
    });
    order.push(id);
  }
  return { specs, order };
}

const END_TEXT = "You've reached the end of the feed. Add more profiles you want to follow.";

describe('pages of 20 posts', () => {
  it('renders 20 cards and reveals 20 more each time the end comes near', async () => {
    const now = Date.now();
    const { specs, order } = manyPosts(now, 45);
    app = await open({ ...feedWorld(now, specs), viewport: { width: 800, height: 900 } });
    await waitForPage(app, 'feed');
    const marker = app.page.getByTestId('feed-end-marker');
    await until(app, async () => (await renderedIds(app!)).length === 20);
    expect(await renderedIds(app)).toEqual(order.slice(0, 20));
    expect(await marker.count()).toBe(1);
    expect(await app.page.getByText(END_TEXT).count()).toBe(0);

    await app.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await until(app, async () => (await renderedIds(app!)).length === 40);
    // The marker is a page away again: nothing more until the reader gets near it.
    await app.page.waitForTimeout(300);
    expect(await renderedIds(app)).toEqual(order.slice(0, 40));

    await app.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await until(app, async () => (await renderedIds(app!)).length === 45);
    expect(await renderedIds(app)).toEqual(order);
    await app.page.getByText(END_TEXT).waitFor();
    expect(await marker.count()).toBe(0);
  });

  it('with 20 posts or fewer shows no end marker but the closing text', async () => {
    const now = Date.now();
    const { specs, order } = manyPosts(now, 20);
    app = await open(feedWorld(now, specs));
    await waitForPage(app, 'feed');
    await app.page.getByText(END_TEXT).waitFor();
    expect(await renderedIds(app)).toEqual(order);
    expect(await app.page.getByTestId('feed-end-marker').count()).toBe(0);
    // The closing text comes right after the list, below its last card.
    const next = await app.page
      .getByTestId('post-list')
      .evaluate((list) => [list.lastElementChild?.id, list.nextElementSibling?.textContent]);
    expect(next).toEqual([`rh-post-${order[19]}`, END_TEXT]);
  });
});

describe('post named by a deep link', () => {
  const link = (id: string, url: string) => `ravlohub://post?id=${encodeURIComponent(id)}&url=${encodeURIComponent(url)}`;

  it('raises the visible count past the post, scrolls it into view and opens nothing', async () => {
    const now = Date.now();
    const { specs, order } = manyPosts(now, 45);
    const target = order[44]!;
    const world = feedWorld(now, specs);
    app = await open({
      ...world,
      bridge: { ...world.bridge, launchUrls: [link(target, 'https://bsky.app/profile/reader8.bsky.social/post/44')] },
      prepare: fakeClockAt(now),
    });
    await waitForPage(app, 'feed');
    // The clock moves only as far as the page needs: the post arrives well within the wait.
    await pauseClock(app);
    // The target is done with once it was scrolled to.
    await pump(app, async () => (await app!.page.locator('[data-watch-target]').count()) === 0);
    expect(await renderedIds(app)).toEqual(order);
    await until(app, () =>
      app!.page.evaluate((id) => {
        const box = document.getElementById(`rh-post-${id}`)!.getBoundingClientRect();
        return box.top >= 0 && box.top < window.innerHeight;
      }, target),
    );
    expect(await scrollY(app)).toBeGreaterThan(0);
    // The wait for a missing post was cancelled when the post arrived.
    await advance(app, 9_000);
    expect(openCalls(await app.calls())).toEqual([]);
  });

  it('a "play" link starts the post\'s audio; a refused start is only logged', async () => {
    const now = Date.now();
    const episode: SourceSpec = {
      network: 'Spotify',
      id: 'sp-1',
      name: '4rOoJ6Egrf8K2IrywzwOMk',
      posts: [
        {
          id: 'ep-1',
          body: 'Episode one',
          permalink: 'https://open.spotify.com/episode/ep1',
          publishedAt: now - HOUR,
          // Not reachable from the test: the start is refused.
          audioUrl: 'http://cdn.example.test/ep1.mp3',
        },
      ],
    };
    const world = feedWorld(now, [episode]);
    app = await open({
      ...world,
      bridge: { ...world.bridge, launchUrls: [`ravlohub://play?id=ep-1&url=${encodeURIComponent(episode.posts![0]!.permalink)}`] },
    });
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH] watch play blocked:');
    expect(await app.page.getByTestId('post-audio').getAttribute('src')).toBe('https://cdn.example.test/ep1.mp3');
    expect(openCalls(await app.calls())).toEqual([]);
  });

  it('opens the link outside the app when the post never arrives within 8 seconds', async () => {
    const now = Date.now();
    const { specs } = manyPosts(now, 5);
    const url = 'https://bsky.app/profile/someone.bsky.social/post/gone';
    const world = feedWorld(now, specs);
    app = await open({
      ...world,
      bridge: { ...world.bridge, launchUrls: [link('gone', url)] },
      prepare: fakeClockAt(now),
    });
    await waitForPage(app, 'feed');
    // The wait starts when the page is shown, at most moments before the clock stops.
    const paused = await pauseClock(app);
    await pump(app, async () => (await renderedIds(app!)).length === 5);
    const ran = (await app.page.evaluate(() => Date.now())) - paused;
    await advance(app, Math.max(0, 4_000 - ran));
    expect(openCalls(await app.calls())).toEqual([]);
    await advance(app, 4_000);
    await until(app, async () => openCalls(await app!.calls()).length > 0);
    expect(openCalls(await app.calls())).toEqual([{ cmd: 'plugin:opener|open_url', args: { url } }]);
    await until(app, async () => (await app!.page.locator('[data-watch-target]').count()) === 0);
  });

  it('a newer link replaces the wait of an older one that never arrived', async () => {
    const now = Date.now();
    const { specs } = manyPosts(now, 5);
    const first = 'https://bsky.app/profile/someone.bsky.social/post/first';
    const second = 'https://bsky.app/profile/someone.bsky.social/post/second';
    const world = feedWorld(now, specs);
    app = await open({
      ...world,
      bridge: { ...world.bridge, launchUrls: [link('first', first)] },
      prepare: fakeClockAt(now),
    });
    await waitForPage(app, 'feed');
    await pauseClock(app);
    await pump(app, async () => (await renderedIds(app!)).length === 5);
    await advance(app, 5_000);
    await app.emit('deep-link://new-url', [link('second', second)]);
    await advance(app, 4_000);
    // The first wait would have ended by now: nothing of it opens.
    expect(openCalls(await app.calls())).toEqual([]);
    await advance(app, 4_500);
    await until(app, async () => openCalls(await app!.calls()).length > 0);
    expect(openCalls(await app.calls())).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: second } }]);
  });
});
