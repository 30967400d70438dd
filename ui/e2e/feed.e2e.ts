// The sources side of the feed page in the running interface: adding profiles through
// the panel's add inputs (the cloud row first, its id adopted, the scrape at once),
// profiles shared into the app by a deep link, and the status bar above the panel.
import { describe, expect, it } from 'vitest';
import {
  advance,
  feedId,
  feedWorld,
  fakeClockAt,
  HOUR,
  pauseClock,
  postsOf,
  renderedIds,
  result,
  SCRAPED,
  scrapeCalls,
  scraped,
  scrollTo,
  until,
  waitForScrape,
} from './support/feedWorld';
import {
  appPerTest,
  cloudSourceId,
  dismissSignIn,
  TEST_USER,
  waitForConsole,
  waitForPage,
  type AppPage,
} from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const ALICE = { network: 'Bluesky', id: 'bs-1', name: 'alice.bsky.social' } as const;

function aliceWorld(now: number) {
  return feedWorld(now, [{ ...ALICE, posts: postsOf('bs-1', 4, now, HOUR, HOUR) }]);
}

const upserts = (a: AppPage) => a.backend.filter((r) => r.method === 'POST' && r.path === '/rest/v1/user_sources');

/** The stored source lists, network key → [id, name, scrape query]. */
async function storedLists(a: AppPage): Promise<Record<string, [string, string, string | undefined][]>> {
  const text = await a.page.evaluate(() => localStorage.getItem('rh-sources-v2'));
  const lists = JSON.parse(text ?? '{}') as Record<string, { id: string; nazov: string; scrapeQuery?: string }[]>;
  const out: Record<string, [string, string, string | undefined][]> = {};
  for (const [key, list] of Object.entries(lists)) {
    if (list.length > 0) out[key] = list.map((s) => [s.id, s.nazov, s.scrapeQuery]);
  }
  return out;
}

async function openSection(a: AppPage, network: string): Promise<void> {
  const toggle = a.page.locator('[aria-controls="filter-panel-body"]');
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  const section = a.page.locator(`[data-howto="net-${network}"]`);
  if ((await section.getAttribute('aria-expanded')) !== 'true') await section.click();
}

async function submit(a: AppPage, network: string, text: string): Promise<void> {
  await openSection(a, network);
  const input = a.page.getByTestId(`add-input-${network}`);
  await input.fill(text);
  await input.press('Enter');
}

const scrapeArgs = (network: string, profileName: string, sourceId: string) => ({ network, profileName, sourceId });

describe('adding a profile in the sources panel', () => {
  it('adds typed names and pasted links under the id the backend answers, and scrapes them at once', async () => {
    const now = Date.now();
    const world = aliceWorld(now);
    app = await open({
      ...world,
      viewport: { width: 900, height: 900 },
      // The channel was followed before and removed: its row is a tombstone.
      userSources: [
        ...world.userSources!,
        { id: 'yt-old-row', platform: 'youtube', identifier: 'SomeChannel', deleted_at: '2026-02-01T00:00:00.000Z' },
      ],
      bridge: { ...world.bridge, answers: { rh_resolve_fb_url: 'https://www.facebook.com/somepage/?ref=share' } },
    });
    const { page } = app;
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH] user_sources pull-only');
    await until(app, async () => (await renderedIds(app!)).length === 4);
    expect(scrapeCalls(await app.calls())).toEqual([]);

    // "@" and trailing slashes go; the revived row's id replaces the one made on the device.
    await submit(app, 'YouTube', '@SomeChannel/');
    await waitForScrape(app, 'yt-old-row');
    expect(upserts(app)[0]).toMatchObject({
      query: expect.stringContaining('on_conflict=user_id%2Cplatform%2Cidentifier'),
      body: {
        user_id: TEST_USER.id,
        platform: 'youtube',
        identifier: 'SomeChannel',
        visible: true,
        position: 0,
        deleted_at: null,
      },
    });
    expect(scrapeCalls(await app.calls()).map((c) => c.args)).toEqual([
      scrapeArgs('YouTube', 'SomeChannel', 'yt-old-row'),
    ]);
    await waitForConsole(app, '→ yt-old-row)');
    expect(await page.getByTestId('add-input-YouTube').inputValue()).toBe('');
    const row = page.locator('[data-source-id="yt-old-row"]');
    expect(await row.innerText()).toContain('SomeChannel');
    expect(await row.getByRole('img', { name: 'Loading latest posts…' }).count()).toBe(1);
    expect(app.sourcesTable!.rows.find((r) => r.id === 'yt-old-row')?.deleted_at).toBeNull();

    // A link names its own network, whichever input it was typed into.
    await submit(app, 'YouTube', 'instagram.com/Some.Name/');
    const igId = cloudSourceId('instagram', 'some.name');
    await waitForScrape(app, igId);

    // A Facebook share link is followed natively to the page it leads to.
    await submit(app, 'Facebook', 'https://www.facebook.com/share/1AbCdEf/');
    const fbId = cloudSourceId('facebook', 'somepage');
    await waitForScrape(app, fbId);
    const calls = await app.calls();
    expect(calls.filter((c) => c.cmd === 'rh_resolve_fb_url').map((c) => c.args)).toEqual([
      { url: 'https://www.facebook.com/share/1AbCdEf/' },
    ]);
    expect(scrapeCalls(calls).map((c) => c.args)).toEqual([
      scrapeArgs('YouTube', 'SomeChannel', 'yt-old-row'),
      scrapeArgs('Instagram', 'some.name', igId),
      scrapeArgs('Facebook', 'somepage', fbId),
    ]);

    // A profile already followed, in other letter case: nothing is written or fetched.
    const written = upserts(app).length;
    await submit(app, 'Bluesky', 'ALICE.bsky.social');
    await waitForConsole(app, '[RH] addSource: duplicate Bluesky/alice.bsky.social — silent no-op');
    expect(upserts(app)).toHaveLength(written);
    expect(scrapeCalls(await app.calls())).toHaveLength(3);
    expect(await storedLists(app)).toEqual({
      facebook: [[fbId, 'somepage', 'somepage']],
      instagram: [[igId, 'some.name', 'some.name']],
      youtube: [['yt-old-row', 'SomeChannel', 'SomeChannel']],
      bluesky: [['bs-1', 'alice.bsky.social', 'alice.bsky.social']],
      googlenews: [['gn-us', 'US', 'US']],
    });
  });

  it('refuses two words, and leaves the lists as they were when the cloud write fails', async () => {
    const now = Date.now();
    app = await open(aliceWorld(now));
    const { page } = app;
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH] user_sources pull-only');
    const before = await storedLists(app);
    const input = page.getByTestId('add-input-Instagram');
    const error = (text: string) => page.getByTestId('net-section-Instagram').getByText(text);

    await submit(app, 'Instagram', 'two words');
    await error("Couldn't find a profile in that link. Enter the profile name.").waitFor();
    expect(await input.getAttribute('aria-invalid')).toBe('true');
    expect(upserts(app)).toEqual([]);
    // Typing again clears the message.
    await input.press('End');
    await input.press('Backspace');
    expect(await input.getAttribute('aria-invalid')).toBe('false');

    app.sourcesTable!.failWrites = true;
    await submit(app, 'Instagram', 'newname');
    await error('Failed to add. Try again.').waitFor();
    await waitForConsole(app, '[RH] upsertUserSourceByIdent failed — reverting (newname):');
    expect(upserts(app)).toHaveLength(1);
    expect(await storedLists(app)).toEqual(before);
    expect(await page.getByTestId('net-section-Instagram').getByTestId('source-row').count()).toBe(0);
    expect(await input.inputValue()).toBe('newname');
    expect(scrapeCalls(await app.calls())).toEqual([]);
  });
});

describe('a profile shared into the app', () => {
  const share = (url: string) => `ravlohub://share?url=${encodeURIComponent(url)}`;

  it('is confirmed on the feed page and added; a numeric Facebook profile takes a name', async () => {
    const now = Date.now();
    const world = aliceWorld(now);
    app = await open({
      ...world,
      bridge: { ...world.bridge, launchUrls: [share('https://bsky.app/profile/NASA.bsky.social')] },
    });
    const { page } = app;
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH] Share parsed: network=Bluesky, identifier=nasa.bsky.social');
    const dialog = page.getByRole('dialog', { name: 'Add shared profile?' });
    await dialog.waitFor();
    expect(await dialog.innerText()).toContain('Bluesky\n@nasa.bsky.social');
    await dialog.getByRole('button', { name: 'Add' }).click();
    await dialog.waitFor({ state: 'detached' });
    const nasa = cloudSourceId('bluesky', 'nasa.bsky.social');
    await waitForScrape(app, nasa);

    await app.emit('deep-link://new-url', [share('https://www.facebook.com/profile.php?id=100012345')]);
    await dialog.waitFor();
    await dialog.getByRole('textbox', { name: 'Profile name' }).fill('Cousin Ann');
    await dialog.getByRole('button', { name: 'Add' }).click();
    const cousin = cloudSourceId('facebook', '100012345');
    await waitForScrape(app, cousin);
    await until(app, () => app!.backend.some((r) => r.method === 'PATCH' && r.query.includes('identifier=eq.100012345')));
    expect(app.backend.find((r) => r.method === 'PATCH')).toMatchObject({
      query: expect.stringContaining('platform=eq.facebook'),
      body: { alias: 'Cousin Ann' },
    });
    await openSection(app, 'Facebook');
    expect(await page.locator(`[data-source-id="${cousin}"]`).innerText()).toContain('Cousin Ann');
    // Its posts carry the name the reader gave it (back at the top, where new posts show).
    const permalink = 'https://www.facebook.com/100012345/posts/1';
    await app.emit(SCRAPED, result('Facebook', cousin, [scraped(permalink, 'Family news', now - HOUR)]));
    await scrollTo(app, 0);
    const post = page.locator(`[id="rh-post-${feedId(cousin, permalink)}"]`);
    await post.waitFor();
    expect(await post.locator('header').textContent()).toContain('Cousin Ann');
    expect(scrapeCalls(await app.calls()).map((c) => c.args)).toEqual([
      scrapeArgs('Bluesky', 'nasa.bsky.social', nasa),
      scrapeArgs('Facebook', '100012345', cousin),
    ]);
  });

  it('that cannot be used is explained on the start page', async () => {
    app = await open({ bridge: { failing: { rh_resolve_fb_url: 'redirect limit' } } });
    const { page } = app;
    await waitForPage(app, 'start');
    await dismissSignIn(app);
    const cases: [string, string][] = [
      ['https://example.com/someone', "This link isn't supported."],
      ['https://www.instagram.com/reel/abc/', "This link doesn't point to a profile. Only full profiles can be added."],
      ['https://www.facebook.com/share/xyz/', "We can't recognize this Facebook link. Add the profile manually."],
    ];
    for (const [link, message] of cases) {
      await app.emit('deep-link://new-url', [share(link)]);
      const dialog = page.getByRole('dialog', { name: "Can't add" });
      await dialog.waitFor();
      expect(await dialog.getByText(message, { exact: true }).count(), link).toBe(1);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await dialog.waitFor({ state: 'detached' });
      expect(await page.locator('[data-pending-share]').count()).toBe(0);
    }
    await waitForConsole(app, '[RH] FB share resolve failed:');
  });
});

describe('status bar', () => {
  it('lights a network once a run includes it, and picking a network brings its add field', async () => {
    const now = Date.now();
    app = await open({
      ...feedWorld(
        now,
        [
          // Fetched two hours ago: due, while its cached posts keep the feed on screen.
          { network: 'Bluesky', id: 'bs-1', name: 'due.bsky.social', posts: postsOf('bs-1', 2, now, HOUR, HOUR), savedAgo: 2 * HOUR },
          // An entry of an old version, never refreshed.
          { network: 'Spotify', id: 'legacy', name: 'Old feed', legacy: true },
        ],
        { cloud: false, hiddenNews: false },
      ),
      prepare: async (context) => {
        await fakeClockAt(now)(context);
        // The first state of every network's dot, before anything could change it.
        await context.addInitScript(() => {
          const first: Record<string, string | null> = {};
          (window as unknown as { __firstDots: typeof first }).__firstDots = first;
          new MutationObserver(() => {
            for (const el of Array.from(document.querySelectorAll('[data-testid^="status-net-"]'))) {
              const name = el.getAttribute('data-testid')!.slice('status-net-'.length);
              if (!(name in first)) first[name] = el.getAttribute('data-dot');
            }
          }).observe(document, { subtree: true, childList: true, attributes: true });
        });
      },
    });
    const { page } = app;
    await waitForPage(app, 'feed');
    await waitForScrape(app, 'bs-1');
    const first = await page.evaluate(() => (window as unknown as { __firstDots: Record<string, string> }).__firstDots);
    expect(Object.keys(first)).toHaveLength(9);
    expect(new Set(Object.values(first))).toEqual(new Set(['off']));

    const dot = (network: string) => page.getByTestId(`status-net-${network}`);
    await until(app, async () => (await dot('Bluesky').getAttribute('data-dot')) === 'online');
    expect(await dot('Spotify').getAttribute('data-dot')).toBe('off');
    const colourOf = (network: string) =>
      dot(network)
        .locator('span')
        .first()
        .evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(await colourOf('Spotify')).toBe(await colourOf('Facebook'));
    expect(await colourOf('Bluesky')).not.toBe(await colourOf('Facebook'));
    expect(await dot('Bluesky').getAttribute('title')).toBe('1 source — click to filter');
    expect(await dot('YouTube').getAttribute('title')).toBe('Add YouTube sources');
    // While the run is in flight the header counts it; between runs it says nothing, and
    // the status line tells when the feed was updated.
    expect(await page.getByTestId('status-progress').innerText()).toBe('Downloading 0/1');
    expect(await page.getByTestId('status-line').innerText()).toBe('Downloading posts: 0/1 profiles');
    await app.emit(SCRAPED, result('Bluesky', 'bs-1', []));
    await page.getByTestId('status-progress').waitFor({ state: 'detached' });
    expect(await page.getByTestId('status-line').innerText()).toBe('Updated just now');
    expect(await dot('Bluesky').getAttribute('data-dot')).toBe('online');

    // Panel and section closed: both open, the section scrolls into view, then its field is focused.
    await pauseClock(app);
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? null);
    await dot('YouTube').click();
    await advance(app, 100);
    const expanded = async (selector: string) => (await page.locator(selector).getAttribute('aria-expanded')) === 'true';
    await until(app, async () => (await expanded('[aria-controls="filter-panel-body"]')) && expanded('[data-howto="net-YouTube"]'));
    await advance(app, 800);
    expect(await focused()).toBe('status-net-YouTube');
    await advance(app, 200);
    await until(app, async () => (await focused()) === 'add-input-YouTube');
    const box = await page.getByTestId('net-section-YouTube').boundingBox();
    const viewport = page.viewportSize()!;
    expect(box!.y).toBeGreaterThanOrEqual(0);
    expect(box!.y).toBeLessThan(viewport.height);
  });
});
