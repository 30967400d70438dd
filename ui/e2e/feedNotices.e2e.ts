// The feed page's notices in the running interface: no sources, the preloader and the
// progress box of a slow first load, nothing loaded, everything switched off, and the
// cards of profiles that are private or were not found.
import { describe, expect, it } from 'vitest';
import {
  advance,
  feedWorld,
  fakeClockAt,
  HOUR,
  pauseClock,
  postsOf,
  renderedIds,
  result,
  SCRAPED,
  until,
  waitForScrape,
} from './support/feedWorld';
import {
  appPerTest,
  cloudSourceId,
  waitForConsole,
  waitForPage,
  type AppPage,
} from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const TEXT = {
  noSources: 'No sources in filter. Add your first one via the panel above.',
  noPosts: 'No posts could be loaded.',
  noPostsHint: 'Check profile names or try Refresh.',
  allHidden: 'All profiles are switched off. Turn on at least one with the switch in the panel above.',
  end: "You've reached the end of the feed. Add more profiles you want to follow.",
  private: 'This profile is private and cannot be displayed — RavloHub only works with public profiles.',
  notFound: "This profile wasn't found. Check its name in the sources panel.",
};

/** Which of the page's notices are on screen. */
async function notices(a: AppPage) {
  const p = a.page;
  const has = async (text: string) => (await p.getByText(text, { exact: true }).count()) > 0;
  return {
    noSources: await has(TEXT.noSources),
    preloader: (await p.getByRole('status').filter({ hasText: 'Your feed is loading' }).count()) > 0,
    progress: (await p.getByTestId('loading-progress').count()) > 0,
    noPosts: (await p.getByTestId('no-posts').count()) > 0,
    allHidden: await has(TEXT.allHidden),
    endMarker: (await p.getByTestId('feed-end-marker').count()) > 0,
    endText: await has(TEXT.end),
  };
}

const NONE = {
  noSources: false,
  preloader: false,
  progress: false,
  noPosts: false,
  allHidden: false,
  endMarker: false,
  endText: false,
};

async function openSection(a: AppPage, network: string): Promise<void> {
  await a.page.locator('[aria-controls="filter-panel-body"]').click();
  await a.page.locator(`[data-howto="net-${network}"]`).click();
}

describe('feed notices', () => {
  it('no sources; a first profile shows the preloader, after 3 s the progress box, then that nothing loaded', async () => {
    const now = Date.now();
    // The device still lists a source, but the account has none: the first sync empties the
    // lists, and the Google News default cannot be written.
    const world = feedWorld(
      now,
      [{ network: 'Bluesky', id: 'old', name: 'old.bsky.social', posts: postsOf('old', 2, now, HOUR, HOUR) }],
      { cloud: [], hiddenNews: false },
    );
    app = await open({ ...world, failSourceWrites: true, prepare: fakeClockAt(now) });
    const { page } = app;
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH] Google News auto-add failed:');
    await page.getByText(TEXT.noSources).waitFor();
    expect(await notices(app)).toEqual({ ...NONE, noSources: true });
    expect(await renderedIds(app)).toEqual([]);

    app.sourcesTable!.failWrites = false;
    await pauseClock(app);
    await openSection(app, 'Bluesky');
    await advance(app, 600);
    await page.getByTestId('add-input-Bluesky').fill('alice.bsky.social');
    await page.getByTestId('add-input-Bluesky').press('Enter');
    const id = cloudSourceId('bluesky', 'alice.bsky.social');
    await waitForScrape(app, id);

    // The add's own scrape is not part of a run: the box counts it as one of at least one.
    await page.getByRole('status').filter({ hasText: 'Your feed is loading' }).waitFor();
    expect(await page.getByTestId('status-line').textContent()).toBe('Loading latest posts…');
    await advance(app, 2_900);
    expect(await notices(app)).toEqual({ ...NONE, preloader: true });
    await advance(app, 200);
    const box = page.getByTestId('loading-progress');
    await box.waitFor();
    expect(await box.getAttribute('role')).toBe('status');
    expect(await box.innerText()).toBe(
      'Downloading posts: 0/1 profiles\nPosts appear as soon as the first profile is ready.',
    );
    expect(await notices(app)).toEqual({ ...NONE, progress: true });

    await app.emit(SCRAPED, result('Bluesky', id, []));
    await page.getByTestId('no-posts').waitFor();
    expect(await page.getByTestId('no-posts').innerText()).toBe(`${TEXT.noPosts}\n${TEXT.noPostsHint}`);
    expect(await notices(app)).toEqual({ ...NONE, noPosts: true });
  });

  it('tells that every profile is switched off until one is switched on', async () => {
    const now = Date.now();
    app = await open(
      feedWorld(now, [
        { network: 'Bluesky', id: 'bs-1', name: 'one.bsky.social', hidden: true, posts: postsOf('bs-1', 2, now, HOUR, HOUR) },
        { network: 'YouTube', id: 'yt-1', name: 'somechannel', hidden: true, posts: postsOf('yt-1', 1, now, HOUR, HOUR) },
      ]),
    );
    await waitForPage(app, 'feed');
    await app.page.getByText(TEXT.allHidden).waitFor();
    expect(await notices(app)).toEqual({ ...NONE, allHidden: true });

    await openSection(app, 'Bluesky');
    await app.page.locator('[data-source-id="bs-1"] [role="switch"]').click();
    await until(app, async () => (await renderedIds(app!)).length === 2);
    expect(await renderedIds(app)).toEqual(['bs-1-p0', 'bs-1-p1']);
    expect(await notices(app)).toEqual({ ...NONE, endText: true });
  });

  it('shows a card per private or unknown profile; a private one stands in for the posts', async () => {
    const now = Date.now();
    app = await open(
      feedWorld(now, [
        { network: 'Instagram', id: 'ig-1', name: 'private.person' },
        { network: 'Bluesky', id: 'bs-1', name: 'gone.bsky.social' },
      ]),
    );
    const { page } = app;
    await waitForPage(app, 'feed');
    await waitForScrape(app, 'ig-1');
    await waitForScrape(app, 'bs-1');
    await page.getByRole('status').filter({ hasText: 'Your feed is loading' }).waitFor();

    // A private profile ends the loading state even while another profile is still awaited.
    await app.emit(SCRAPED, result('Instagram', 'ig-1', [], 'private'));
    const privateCard = page.getByTestId('private-notice');
    await privateCard.waitFor();
    expect(await privateCard.innerText()).toBe(`INSTAGRAM · PRIVATE.PERSON\n${TEXT.private}`);
    expect(await notices(app)).toEqual(NONE);

    await app.emit(SCRAPED, result('Bluesky', 'bs-1', [], 'not_found'));
    const missingCard = page.getByTestId('not-found-notice');
    await missingCard.waitFor();
    expect(await missingCard.innerText()).toBe(`BLUESKY · GONE.BSKY.SOCIAL\n${TEXT.notFound}`);
    expect(await notices(app)).toEqual(NONE);

    // Switched off, the private profile says nothing any more, and the empty feed is told.
    await openSection(app, 'Instagram');
    await page.locator('[data-source-id="ig-1"] [role="switch"]').click();
    await page.getByTestId('no-posts').waitFor();
    expect(await privateCard.count()).toBe(0);
    expect(await missingCard.count()).toBe(1);
    expect(await notices(app)).toEqual({ ...NONE, noPosts: true });
  });
});
