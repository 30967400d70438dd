import { describe, expect, it } from 'vitest';
import { emptySourceLists, type Source, type SourceLists } from '../engine/networks';
import type { SourceStatus } from '../engine/store';
import { feedNotices, type FeedNotices, type NoticeInput } from './notices';

const src = (id: string): Source => ({ id, nazov: id, url: '', scrapeQuery: id, deletedAt: null });
const lists = (patch: Partial<Record<keyof SourceLists, Source[]>>): SourceLists => ({ ...emptySourceLists(), ...patch });
const TWO = lists({ youtube: [src('yt')], instagram: [src('ig')] });

function notices(patch: Partial<NoticeInput>): FeedNotices {
  return feedNotices(
    {
      lists: TWO,
      hidden: new Set(),
      viewedFeed: null,
      feedLocked: false,
      composedEmpty: true,
      sourceStatus: new Map(),
      scrapingCount: 0,
      ...patch,
    },
    (_network, s) => s.nazov,
  );
}

type Flag = Exclude<keyof FeedNotices, 'profiles'>;
const on = (n: FeedNotices): Flag[] =>
  (['noSources', 'loading', 'emptyCustomFeed', 'allSwitchedOff', 'noPostsLoaded'] as const).filter((k) => n[k]);

describe('feed notices', () => {
  it.each<[string, Partial<NoticeInput>, Flag[]]>([
    ['no sources at all', { lists: emptySourceLists() }, ['noSources']],
    ['no sources while locked shows nothing but the empty feed', { lists: emptySourceLists(), feedLocked: true }, []],
    ['sources, nothing composed, scrapes running', { scrapingCount: 2 }, ['loading']],
    ['sources, nothing composed, nothing running', {}, ['noPostsLoaded']],
    ['posts composed', { composedEmpty: false }, []],
    ['every source switched off', { hidden: new Set(['YouTube:yt', 'Instagram:ig']) }, ['allSwitchedOff']],
    ['a custom feed without any of the sources', { viewedFeed: new Set(['other']) }, ['emptyCustomFeed']],
    ['a custom feed whose sources are all off', { viewedFeed: new Set(['yt']), hidden: new Set(['YouTube:yt']) }, ['allSwitchedOff']],
  ])('%s', (_name, patch, expected) => {
    expect(on(notices(patch))).toEqual(expected);
  });

  it('lists private profiles in network order before unknown ones; hidden ones and private ones stop the loading state', () => {
    const status = new Map<string, SourceStatus>([
      ['yt', 'private'],
      ['ig', 'not_found'],
      ['bs', 'private'],
    ]);
    const all = lists({ youtube: [src('yt')], instagram: [src('ig')], bluesky: [src('bs')] });
    const n = notices({ lists: all, sourceStatus: status, scrapingCount: 1, hidden: new Set(['Bluesky:bs']) });
    expect(n.profiles.map((p) => [p.network, p.source.id, p.status])).toEqual([
      ['YouTube', 'yt', 'private'],
      ['Instagram', 'ig', 'not_found'],
    ]);
    expect(n.loading).toBe(false);
    // A profile that was not found alone does not replace the loading or empty notices.
    const missingOnly = notices({ sourceStatus: new Map([['ig', 'not_found']]) });
    expect(on(missingOnly)).toEqual(['noPostsLoaded']);
  });
});
