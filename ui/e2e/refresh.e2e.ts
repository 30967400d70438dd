// The refresh engine in the running interface: scrape commands of a refresh, result
// events through the fake bridge, the posts cache in the native store and its
// restore after a reload of the tab.
import { describe, expect, it } from 'vitest';
import type { RecordedCall } from './support/fakeBridge';
import {
  appPerTest,
  storedSession,
  waitForCalls,
  waitForConsole,
  waitForPage,
  type AppPage,
} from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

const MIN = 60_000;
const EVENT = 'rh-scraped-posts';
const signedIn = { 'rh-storage-migrated-v1': '1', 'rh-supabase-auth-v1': storedSession() };

const source = (id: string, nazov: string, scrapeQuery?: string) => ({
  id,
  nazov,
  url: '',
  ...(scrapeQuery ? { scrapeQuery } : {}),
  deletedAt: null,
});

const SOURCES = {
  facebook: [source('fb-fresh', 'freshpage', 'freshpage'), source('fb-due', 'duepage', 'duepage')],
  instagram: [source('ig-1', 'igname', 'igname')],
  youtube: [source('yt-1', 'Channel', 'ytchan')],
  bluesky: [source('bs-1', 'hidden.bsky.social', 'hidden.bsky.social')],
  googlenews: [source('gn-sk', 'SK', 'SK')],
  // A legacy entry without a scrape query is never refreshed.
  spotify: [{ ...source('legacy', 'Old feed'), url: 'https://feeds.example.test/old' }],
};

/** Web storage of a user who was last active ten minutes ago, with sources switched off. */
function webStorage(now: number, hidden = ['Bluesky:bs-1']): Record<string, string> {
  return {
    'rh-sources-v2': JSON.stringify(SOURCES),
    'rh-hidden-sources-v1': JSON.stringify(hidden),
    'rh-last-active-v1': String(now - 10 * MIN),
    'rh-blocks-reset-v1': '1',
    // The set-password prompt was put off just now, so it covers nothing.
    'rh-pw-prompt-later-v1': String(now),
  };
}

function envelope(savedAt: number, posts: object[]): string {
  return JSON.stringify({ savedAt, posts });
}

function cachedPost(sourceId: string, network: string, permalink: string, publishedAt: number) {
  return {
    id: `scrape-${sourceId}-${permalink}`,
    network,
    sourceId,
    sourceName: sourceId,
    body: `cached ${sourceId}`,
    videoUrl: null,
    permalink,
    publishedAt: new Date(publishedAt).toISOString(),
  };
}

interface StoredPost {
  id: string;
  network: string;
  sourceId: string;
  sourceName: string;
  body: string;
  permalink: string;
  publishedAt: string;
  tsUnknown?: true;
  batchAt?: number;
}

interface Envelope {
  savedAt: number;
  posts: StoredPost[];
}

const scrapes = (calls: RecordedCall[]) => calls.filter((c) => c.cmd === 'rh_scrape_profile');
const scrapeOf = (calls: RecordedCall[], sourceId: string) =>
  scrapes(calls).filter((c) => (c.args as { sourceId: string }).sourceId === sourceId);

const args = (network: string, profileName: string, sourceId: string) => ({
  cmd: 'rh_scrape_profile',
  args: { network, profileName, sourceId, quick: false },
});

/** Waits until the native store satisfies a condition, then returns it. */
async function waitForKv(a: AppPage, ok: (kv: Record<string, string>) => boolean): Promise<Record<string, string>> {
  for (;;) {
    const kv = await a.kv();
    if (ok(kv)) return kv;
    await a.page.waitForTimeout(25);
  }
}

const posts = (kv: Record<string, string>, sourceId: string): Envelope | undefined => {
  const text = kv[`rh-posts-${sourceId}`];
  return text === undefined ? undefined : (JSON.parse(text) as Envelope);
};

function result(network: string, sourceId: string, scraped: object[], status = 'ok') {
  return { network, sourceId, posts: scraped, status, quick: false };
}

describe('refresh engine in the feed page', () => {
  it('scrapes the due sources once each, caches their posts and restores them after a reload', async () => {
    const now = Date.now();
    const fbFresh = envelope(now - 10 * MIN, [
      cachedPost('fb-fresh', 'Facebook', 'https://www.facebook.com/freshpage/posts/9', now - 3 * 3_600_000),
    ]);
    const ytOld = envelope(now - 30 * MIN, [
      cachedPost('yt-1', 'YouTube', 'https://www.youtube.com/watch?v=old', now - 5 * 3_600_000),
    ]);
    app = await open({
      bridge: {
        kv: {
          ...signedIn,
          'rh-posts-fb-fresh': fbFresh,
          'rh-posts-yt-1': ytOld,
          // An empty list says nothing about when the source was scraped: it is due.
          'rh-posts-gn-sk': envelope(now - 5 * MIN, []),
        },
      },
      localStorage: webStorage(now),
    });
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH CACHE] hydrated 2/6 sources from disk');
    await waitForConsole(app, '[RH] Refresh started — 4/6 profile(s) to scrape (throttle-skipped 2).');
    expect(await app.page.evaluate((e) => window.__rhListeners[e], EVENT)).toBe(1);

    // Facebook scraped ten minutes ago is not due, the hidden and the legacy source are
    // never planned; the RSS-type sources run in parallel with the first paced one.
    let calls = await waitForCalls(app, (cs) => scrapes(cs).length === 3);
    expect(scrapes(calls)).toEqual(
      expect.arrayContaining([
        args('Facebook', 'duepage', 'fb-due'),
        args('YouTube', 'ytchan', 'yt-1'),
        args('GoogleNews', 'SK', 'gn-sk'),
      ]),
    );

    // Instagram waits in the paced lane for the Facebook result.
    const published = new Date(now - 2 * 3_600_000).toISOString();
    await app.emit(
      EVENT,
      result('Facebook', 'fb-due', [
        { permalink: 'https://www.facebook.com/duepage/posts/1', body: 'Page post', publishedAt: published },
        { permalink: 'https://www.facebook.com/otherpage/posts/2', body: 'Not this page', publishedAt: published },
      ]),
    );
    calls = await waitForCalls(app, (cs) => scrapes(cs).length === 4);
    expect(scrapes(calls)[3]).toEqual(args('Instagram', 'igname', 'ig-1'));

    await app.emit(EVENT, result('Instagram', 'ig-1', [{ permalink: 'https://www.instagram.com/p/abc/', body: 'Photo', publishedAt: published }]));
    await app.emit(
      EVENT,
      result('YouTube', 'yt-1', [
        { permalink: 'https://www.youtube.com/watch?v=aaa', body: 'Video A', publishedAt: published },
        { permalink: 'https://www.youtube.com/watch?v=bbb', body: 'Video B', publishedAt: null },
      ]),
    );
    await app.emit(
      EVENT,
      result('GoogleNews', 'gn-sk', [
        { permalink: 'https://news.google.com/articles/x1', body: 'Headline', authorName: 'Outlet', publishedAt: published },
      ]),
    );

    const kv = await waitForKv(
      app,
      (k) =>
        ['fb-due', 'ig-1', 'gn-sk'].every((id) => (posts(k, id)?.posts.length ?? 0) > 0) &&
        posts(k, 'yt-1')!.savedAt > now - 30 * MIN,
    );
    // Exactly one command per due source.
    calls = await app.calls();
    expect(scrapes(calls)).toHaveLength(4);
    expect(kv['rh-posts-fb-fresh']).toBe(fbFresh);
    expect(kv['rh-posts-bs-1']).toBeUndefined();

    const fb = posts(kv, 'fb-due')!;
    const batch = fb.posts[0]!.batchAt!;
    expect(batch).toBeGreaterThanOrEqual(now);
    expect(fb.posts).toEqual([
      {
        id: 'scrape-fb-due-https://www.facebook.com/duepage/posts/1',
        network: 'Facebook',
        sourceId: 'fb-due',
        sourceName: 'duepage',
        body: 'Page post',
        videoUrl: null,
        permalink: 'https://www.facebook.com/duepage/posts/1',
        publishedAt: published,
        batchAt: batch,
      },
    ]);
    expect(posts(kv, 'gn-sk')!.posts).toMatchObject([{ sourceName: 'Outlet', body: 'Headline', batchAt: batch }]);
    // The new result replaces the cached list; a post without a time is placed by its order.
    const yt = posts(kv, 'yt-1')!;
    expect(yt.posts.map((p) => [p.body, p.tsUnknown, p.batchAt])).toEqual([
      ['Video A', undefined, batch],
      ['Video B', true, batch],
    ]);
    const videoB = yt.posts[1]!;

    // A plain reload: every cached list is restored and nothing is due again.
    const cache = (k: Record<string, string>) => Object.entries(k).filter(([key]) => key.startsWith('rh-posts-'));
    const before = cache(await app.kv());
    app.console.length = 0;
    await app.page.reload();
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH CACHE] hydrated 5/6 sources from disk');
    await waitForConsole(app, '[RH] Refresh started — 0/6 profile(s) to scrape (throttle-skipped 6).');
    expect(scrapes(await app.calls())).toEqual([]);
    expect(cache(await app.kv())).toEqual(before);

    // A start after a long pause forces a full refresh; the restored posts are what the
    // new result is merged with: known posts keep their batch and their placed time.
    await app.context.addInitScript(() => localStorage.removeItem('rh-last-active-v1'));
    app.console.length = 0;
    await app.page.reload();
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH] Refresh started — 5/6 profile(s) to scrape (throttle-skipped 1).');
    calls = await waitForCalls(app, (cs) => scrapeOf(cs, 'yt-1').length === 1);
    await app.emit(
      EVENT,
      result('YouTube', 'yt-1', [
        { permalink: 'https://www.youtube.com/watch?v=ccc', body: 'Video C', publishedAt: new Date().toISOString() },
        { permalink: 'https://www.youtube.com/watch?v=aaa', body: 'Video A', publishedAt: published },
        { permalink: 'https://www.youtube.com/watch?v=bbb', body: 'Video B', publishedAt: null },
      ]),
    );
    const after = await waitForKv(app, (k) => posts(k, 'yt-1')!.savedAt > yt.savedAt);
    const merged = posts(after, 'yt-1')!.posts;
    expect(merged.map((p) => p.body)).toEqual(['Video C', 'Video A', 'Video B']);
    expect(merged[0]!.batchAt).toBeGreaterThan(batch);
    expect(merged[1]!.batchAt).toBe(batch);
    expect(merged[2]).toEqual(videoB);

    // Signing out stops the engine: nothing listens for results any more.
    await app.page.getByRole('button', { name: 'reader@example.test' }).click();
    await app.page.getByRole('menuitem', { name: 'Log out' }).click();
    await waitForPage(app, 'start');
    expect(await app.page.evaluate((e) => window.__rhListeners[e], EVENT)).toBe(0);
  });

  it('survives a broken cache, failing commands and hostile result events', async () => {
    const now = Date.now();
    app = await open({
      bridge: {
        kv: {
          ...signedIn,
          'rh-posts-yt-1': '{not json',
          'rh-posts-fb-due': JSON.stringify({ savedAt: 'yesterday', posts: [] }),
        },
        failing: { rh_scrape_profile: 'no_client' },
      },
      // One Facebook source only, so the paced lane has no gap to wait for.
      localStorage: webStorage(now, ['Bluesky:bs-1', 'Facebook:fb-fresh']),
    });
    await waitForPage(app, 'feed');
    await waitForConsole(app, '[RH CACHE] load yt-1: JSON.parse failed:');
    await waitForConsole(app, '[RH CACHE] load fb-due: malformed envelope, discarding');
    await waitForConsole(app, '[RH CACHE] hydrated 0/6 sources from disk');
    // Every source not switched off is due; each failed command is logged and the lanes go on.
    for (const name of ['duepage', 'igname', 'Channel', 'SK']) {
      await waitForConsole(app, `[RH] invoke failed for "${name}":`);
    }
    expect(scrapes(await app.calls())).toHaveLength(4);

    for (const payload of [
      'not an object',
      { network: 'Myspace', sourceId: 'yt-1', posts: [] },
      { network: 'YouTube', sourceId: 42, posts: [] },
      // A source nobody asked for, and one whose command failed.
      result('YouTube', 'nope', [{ permalink: 'https://www.youtube.com/watch?v=x', body: 'x', publishedAt: null }]),
      result('YouTube', 'yt-1', [{ permalink: 'https://www.youtube.com/watch?v=y', body: 'y', publishedAt: null }]),
    ]) {
      await app.emit(EVENT, payload);
    }
    await waitForConsole(app, '[RH] Ignoring unrequested result for yt-1 (YouTube)');
    await waitForPage(app, 'feed');
    const kv = await app.kv();
    expect(kv['rh-posts-nope']).toBeUndefined();
    expect(kv['rh-posts-yt-1']).toBe('{not json');
  });
});
