// The stored state of a signed-in reader with 200 sources and 5 cached posts each,
// as the feed page finds it at start: the lists in web storage, one posts envelope
// per source in the native store, and the matching rows the backend answers at the
// sign-in sync. One Bluesky source (the "target") sits alone in the newest batch, so
// its cards lead the timeline, and it can be made due for a scrape.

import { PW_PROMPT_LATER_KEY } from '../src/account/passwordPrompt';
import { SOURCES_STORAGE_KEY } from '../src/app/initialPage';
import { encodePostsEnvelope } from '../src/engine/cache';
import { BLOCKS_RESET_KEY, LAST_ACTIVE_KEY, postsKey } from '../src/engine/constants';
import { emptySourceLists, networkKey, type Network, type NetworkKey, type Source } from '../src/engine/networks';
import { seededRandom } from '../src/engine/testing/fakes';
import type { FeedPost, ScrapedPost } from '../src/engine/types';
import { AUTH_STORAGE_KEY, MIGRATED_FLAG_KEY } from '../src/storage/migrateAuthStorage';
import { storedSession, TEST_USER } from '../e2e/support/harness';

const HOUR = 3_600_000;
export const POSTS_PER_SOURCE = 5;
/** Pictures written next to the build, served from the loopback server. */
export const MEDIA_DIR = 'bench-media';
export const MEDIA_COUNT = 24;

/** 200 sources in a reader's usual mix (the target is one of the Bluesky ones). */
const MIX: readonly (readonly [Network, number])[] = [
  ['Facebook', 50],
  ['Instagram', 50],
  ['YouTube', 30],
  ['Bluesky', 20],
  ['GoogleNews', 6],
  ['Pinterest', 12],
  ['Spotify', 10],
  ['TikTok', 12],
  ['Threads', 10],
];

export interface UserSourceRowJson {
  id: string;
  platform: string;
  identifier: string;
  visible: boolean;
  position: number;
  alias: null;
  updated_at: string;
  deleted_at: null;
}

export interface FeedFixture {
  /** Native key-value entries: the session and the posts envelopes. */
  readonly kv: Record<string, string>;
  /** Web storage entries. */
  readonly web: Record<string, string>;
  /** What the backend answers for the user's user_sources rows. */
  readonly rows: readonly UserSourceRowJson[];
  readonly target: { readonly source: Source; readonly network: Network; readonly posts: readonly FeedPost[] };
  readonly postCount: number;
}

function permalink(network: Network, name: string, n: number): string {
  switch (network) {
    case 'Facebook':
      return `https://www.facebook.com/${name}/posts/${n}`;
    case 'Instagram':
      return `https://www.instagram.com/p/C${n}x/`;
    case 'YouTube':
      return `https://www.youtube.com/watch?v=v${String(n).padStart(10, '0')}`;
    case 'Bluesky':
      return `https://bsky.app/profile/${name}/post/3k${n}`;
    case 'GoogleNews':
      return `https://news.google.com/rss/articles/${name}-${n}`;
    case 'Pinterest':
      return `https://www.pinterest.com/pin/${n}/`;
    case 'TikTok':
      return `https://www.tiktok.com/@${name}/video/${n}`;
    case 'Threads':
      return `https://www.threads.net/@${name}/post/C${n}`;
    case 'Spotify':
      return `https://open.spotify.com/episode/${name}${n}`;
  }
}

const WORDS = ['news', 'today', 'update', 'photo', 'video', 'event', 'team', 'city', 'new', 'week', 'season', 'match'];

/** Short captions mostly, some long enough to fold behind "show more". */
function body(rand: () => number, n: number): string {
  const long = rand() < 0.25;
  const len = long ? 90 + Math.floor(rand() * 80) : 8 + Math.floor(rand() * 40);
  let out = `Post ${n}:`;
  for (let k = 0; k < len; k++) out += `${k > 0 && k % 30 === 0 ? '\n' : ' '}${WORDS[Math.floor(rand() * WORDS.length)]}`;
  return out;
}

export function makeFixture(now: number, mediaBase: string, targetDue: boolean): FeedFixture {
  const rand = seededRandom(2024);
  const lists = emptySourceLists() as Record<NetworkKey, Source[]>;
  const kv: Record<string, string> = {
    [MIGRATED_FLAG_KEY]: '1',
    [AUTH_STORAGE_KEY]: storedSession(),
  };
  const rows: UserSourceRowJson[] = [];
  const oldBatch = now - 30 * HOUR;
  const newBatch = now - 2 * HOUR;
  let target: FeedFixture['target'] | undefined;
  let postCount = 0;
  let k = 0;
  for (const [network, count] of MIX) {
    for (let i = 0; i < count; i++, k++) {
      const isTarget = network === 'Bluesky' && i === 0;
      const name = isTarget ? 'target.bsky.social' : `${network.toLowerCase()}${i}`;
      const source: Source = { id: `src-${k}`, nazov: name, url: '', scrapeQuery: name, deletedAt: null };
      const key = networkKey(network);
      lists[key].push(source);
      rows.push({
        id: source.id,
        platform: key,
        identifier: name,
        visible: true,
        position: lists[key].length - 1,
        alias: null,
        updated_at: new Date(now - 7 * 24 * HOUR).toISOString(),
        deleted_at: null,
      });
      const posts: FeedPost[] = [];
      for (let j = 0; j < POSTS_PER_SOURCE; j++) {
        const n = k * 10 + j;
        const link = permalink(network, name, n);
        // The target's posts form the newest batch (within 12 hours before it); the
        // rest share an older one, all within the last 48 hours.
        const publishedAt = isTarget ? newBatch - (j + 1) * HOUR : oldBatch - Math.floor(rand() * 16 * HOUR);
        const media = `${mediaBase}/${MEDIA_DIR}/${n % MEDIA_COUNT}.png`;
        const pictured = network !== 'GoogleNews' && network !== 'Spotify' && rand() < 0.6;
        posts.push({
          id: `scrape-${source.id}-${link}`,
          network,
          sourceId: source.id,
          sourceName: name,
          body: body(rand, n),
          ...(pictured && network === 'YouTube' ? { videoThumbUrl: media } : {}),
          ...(pictured && network !== 'YouTube' ? { imageUrl: media } : {}),
          videoUrl: null,
          permalink: link,
          publishedAt,
          batchAt: isTarget ? newBatch : oldBatch,
        });
      }
      posts.sort((a, b) => b.publishedAt - a.publishedAt);
      postCount += posts.length;
      // A recent save keeps a source from being due; the target's is old when it should be.
      const savedAt = isTarget && targetDue ? now - 3 * HOUR : now - 60_000;
      kv[postsKey(source.id)] = encodePostsEnvelope(posts, savedAt);
      if (isTarget) target = { source, network, posts };
    }
  }
  if (!target) throw new Error('the fixture has no target source');
  const web: Record<string, string> = {
    [SOURCES_STORAGE_KEY]: JSON.stringify(lists),
    [LAST_ACTIVE_KEY]: String(now - 60_000),
    [BLOCKS_RESET_KEY]: '1',
    [PW_PROMPT_LATER_KEY]: String(now),
    // The sign-in defaults' one-time steps are done for this reader.
    [`rh-preset-alias-v1-${TEST_USER.id}`]: '1',
    [`rh-presets-v1-${TEST_USER.id}`]: new Date(now - 24 * HOUR).toISOString(),
  };
  return { kv, web, rows, target, postCount };
}

/**
 * The target's next result: its posts as scraped again, the newest with an edited
 * text, one new post on top, the rest unchanged.
 */
export function nextTargetResult(fixture: FeedFixture, now: number): { payload: object; changedId: string; addedId: string } {
  const { source, network, posts } = fixture.target;
  const scraped: ScrapedPost[] = posts.map((p, j) => ({
    body: j === 0 ? `${p.body} (edited)` : p.body,
    imageUrl: p.imageUrl ?? null,
    videoThumbUrl: p.videoThumbUrl ?? null,
    permalink: p.permalink,
    publishedAt: new Date(p.publishedAt).toISOString(),
  }));
  const link = permalink(network, source.nazov, 999_999);
  scraped.unshift({ body: 'A new post from the target source', permalink: link, publishedAt: new Date(now - 60_000).toISOString() });
  return {
    payload: { network, sourceId: source.id, posts: scraped, status: 'ok', quick: false },
    changedId: (posts[0] as FeedPost).id,
    addedId: `scrape-${source.id}-${link}`,
  };
}
