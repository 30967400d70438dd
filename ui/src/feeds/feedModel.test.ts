import { describe, expect, it } from 'vitest';
import { emptySourceLists, type Source } from '../engine/networks';
import {
  feedOptions,
  feedsFromRows,
  filterLists,
  moveItem,
  orderedFeeds,
  positionWrites,
  restoreOrder,
  sourcesInFeed,
  validateFeedName,
  viewedFeed,
  withSourceIn,
  type CustomFeed,
  type ViewedFeedInput,
} from './feedModel';

const feed = (id: string, position: number, sourceIds: string[] = [], name = id.toUpperCase()): CustomFeed => ({
  id,
  name,
  position,
  sourceIds,
});
const src = (id: string): Source => ({ id, nazov: id, url: '', scrapeQuery: id, deletedAt: null });
const RULE = 'Feed name must be 1–40 characters';

describe('validateFeedName', () => {
  it.each([
    ['Guitars', { ok: true, name: 'Guitars' }],
    ['  Guitars \t', { ok: true, name: 'Guitars' }],
    ['x'.repeat(40), { ok: true, name: 'x'.repeat(40) }],
    [` ${'x'.repeat(40)} `, { ok: true, name: 'x'.repeat(40) }],
    // Characters, not UTF-16 units: forty emoji are forty characters.
    ['🎸'.repeat(40), { ok: true, name: '🎸'.repeat(40) }],
    ['', { ok: false, message: RULE }],
    ['   ', { ok: false, message: RULE }],
    ['x'.repeat(41), { ok: false, message: RULE }],
    [null, { ok: false, message: RULE }],
    [42, { ok: false, message: RULE }],
  ])('%j', (text, want) => {
    expect(validateFeedName(text)).toEqual(want);
  });
});

describe('feeds from the rows the backend answers', () => {
  it('groups placements into their feeds in read order, ignoring unusable rows and unknown feeds', () => {
    const feeds = feedsFromRows(
      [
        { id: 'a', name: 'A', position: 0 },
        { id: 'b', name: 'B', position: 1 },
        { id: '', name: 'nameless id', position: 2 },
        { name: 'no id' },
        'junk',
        { id: 'c', name: 'C', position: 'x' },
      ],
      [
        { source_id: 's2', feed_id: 'b' },
        { source_id: 's1', feed_id: 'b' },
        { source_id: 's3', feed_id: 'gone' },
        { source_id: 's1', feed_id: 'a' },
        { source_id: 7, feed_id: 'a' },
        null,
      ],
    );
    expect(feeds).toEqual([feed('a', 0, [], 'A'), feed('b', 1, ['s2', 's1'], 'B'), feed('c', 0, [], 'C')]);
  });

  it('answers no feeds for answers that are not lists', () => {
    expect(feedsFromRows(null, undefined)).toEqual([]);
    expect(feedsFromRows({ id: 'a' }, 'x')).toEqual([]);
  });
});

describe('placements', () => {
  it('placing a source into B takes it out of A; none takes it out of every feed; unknown feeds place nowhere', () => {
    const feeds = [feed('a', 0, ['s1', 's2']), feed('b', 1, ['s3'])];
    expect(withSourceIn(feeds, 's1', 'b').map((f) => f.sourceIds)).toEqual([['s2'], ['s3', 's1']]);
    expect(withSourceIn(feeds, 's1', null).map((f) => f.sourceIds)).toEqual([['s2'], ['s3']]);
    expect(withSourceIn(feeds, 's1', 'nope').map((f) => f.sourceIds)).toEqual([['s2'], ['s3']]);
    // A feed the change does not touch keeps its identity.
    expect(withSourceIn(feeds, 's1', 'a')[1]).toBe(feeds[1]);
  });

  it('lists a feed’s sources by network in table order, then list order', () => {
    const lists = { ...emptySourceLists(), youtube: [src('y1'), src('y2')], facebook: [src('f1'), src('f2')] };
    expect(sourcesInFeed(lists, feed('a', 0, ['y2', 'f2', 'y1', 'other']))).toEqual([
      { network: 'Facebook', id: 'f2' },
      { network: 'YouTube', id: 'y1' },
      { network: 'YouTube', id: 'y2' },
    ]);
  });
});

describe('tab order', () => {
  const four = [feed('a', 0), feed('b', 1), feed('c', 2), feed('d', 3)];
  const stored = new Map(four.map((f) => [f.id, f.position]));

  it('moving the third tab to the first place rewrites only the feeds whose position changed', () => {
    const ids = moveItem(['a', 'b', 'c', 'd'], 2, 0);
    expect(ids).toEqual(['c', 'a', 'b', 'd']);
    const next = orderedFeeds(four, ids!);
    expect(next!.map((f) => [f.id, f.position])).toEqual([
      ['c', 0],
      ['a', 1],
      ['b', 2],
      ['d', 3],
    ]);
    expect(next![3]).toBe(four[3]);
    expect(positionWrites(next!, stored)).toEqual([
      { id: 'c', position: 0 },
      { id: 'a', position: 1 },
      { id: 'b', position: 2 },
    ]);
  });

  it.each([
    ['an unknown id', ['a', 'b', 'c', 'x']],
    ['a missing id', ['a', 'b', 'c']],
    ['a repeated id', ['a', 'b', 'c', 'c']],
  ])('refuses an order with %s', (_, ids) => {
    expect(orderedFeeds(four, ids)).toBeNull();
  });

  it('moveItem refuses indexes outside the list', () => {
    expect(moveItem(['a'], 0, 1)).toBeNull();
    expect(moveItem(['a'], -1, 0)).toBeNull();
  });

  it('restoring an order keeps what changed meanwhile: names, placements and feeds made since', () => {
    const now = [feed('c', 0, ['s9'], 'Renamed'), feed('a', 1), feed('b', 2), feed('new', 3)];
    const restored = restoreOrder(now, ['a', 'b', 'c', 'gone']);
    expect(restored).toEqual([feed('a', 0), feed('b', 1), feed('c', 2, ['s9'], 'Renamed'), feed('new', 3)]);
  });
});

describe('the viewed feed', () => {
  const feeds = [feed('a', 0, ['s1']), feed('b', 1, ['s2', 's3'])];
  const base: ViewedFeedInput = { loaded: true, feeds, activeFeedId: null, locked: false, lockedFeedId: null };
  const set = (...ids: string[]) => new Set(ids);

  it.each<[string, Partial<ViewedFeedInput>, { id: string | null; sourceIds: Set<string> | null }]>([
    ['the all-sources feed', {}, { id: null, sourceIds: null }],
    ['the active feed', { activeFeedId: 'b' }, { id: 'b', sourceIds: set('s2', 's3') }],
    ['all sources when the active feed was deleted elsewhere', { activeFeedId: 'gone' }, { id: null, sourceIds: null }],
    ['all sources while the feeds are not loaded', { activeFeedId: 'b', loaded: false }, { id: null, sourceIds: null }],
    ['all sources when there are no feeds', { activeFeedId: 'b', feeds: [] }, { id: null, sourceIds: null }],
    ['the pinned feed while locked', { locked: true, lockedFeedId: 'a', activeFeedId: 'b' }, { id: 'a', sourceIds: set('s1') }],
    ['nothing while locked and still loading', { locked: true, lockedFeedId: 'a', loaded: false }, { id: 'a', sourceIds: set() }],
    ['nothing while locked onto a feed that is gone', { locked: true, lockedFeedId: 'gone' }, { id: 'gone', sourceIds: set() }],
  ])('%s', (_, patch, want) => {
    expect(viewedFeed({ ...base, ...patch })).toEqual(want);
  });

  it('narrows the lists to the viewed sources, keeping each network’s order', () => {
    const lists = { ...emptySourceLists(), facebook: [src('f1'), src('f2'), src('f3')], youtube: [src('y1')] };
    expect(filterLists(lists, null)).toBe(lists);
    const narrowed = filterLists(lists, new Set(['f3', 'f1']));
    expect(narrowed.facebook.map((s) => s.id)).toEqual(['f1', 'f3']);
    expect(narrowed.youtube).toEqual([]);
  });

  it('offers the feed choice only while loaded with at least one feed', () => {
    expect(feedOptions(false, feeds, 'Rhovex')).toBeUndefined();
    expect(feedOptions(true, [], 'Rhovex')).toBeUndefined();
    expect(feedOptions(true, feeds, 'Rhovex')).toEqual([
      { id: null, name: 'Rhovex' },
      { id: 'a', name: 'A' },
      { id: 'b', name: 'B' },
    ]);
  });
});
