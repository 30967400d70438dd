import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NETWORKS } from '../engine/networks';
import {
  aliasVersion,
  allSourceAliases,
  getSourceAlias,
  mergeSourceAliases,
  setSourceAlias,
  SOURCE_ALIAS_EVENT,
  SOURCE_ALIAS_KEY,
  subscribeSourceAliases,
} from './aliases';
import { sourceDisplayName } from './displayName';
import { loadNetworkExpanded, loadPanelExpanded, saveNetworkExpanded } from './panelState';
import { getPodcastName, PODCAST_NAMES_KEY, setPodcastName } from './podcastNames';
import {
  countSources,
  defaultSourceLists,
  legacyDefaultSettings,
  loadHiddenSources,
  loadSources,
  newSourceId,
  saveHiddenSources,
  saveSources,
  sourceIdentity,
  SOURCES_KEY,
} from './storage';
import { installBrowserGlobals, lists, src, type MemoryWebStorage } from './testing/fakes';

let storage: MemoryWebStorage;
let win: EventTarget;
beforeEach(() => {
  ({ storage, window: win } = installBrowserGlobals());
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function countEvents(): { count: () => number } {
  let n = 0;
  win.addEventListener(SOURCE_ALIAS_EVENT, () => (n += 1));
  return { count: () => n };
}

describe('source lists in web storage', () => {
  it('start from three legacy facebook entries that are never refreshed', () => {
    const d = defaultSourceLists();
    expect(d.facebook.map((s) => s.id)).toEqual(legacyDefaultSettings.facebook.map((e) => e.id));
    for (const s of d.facebook) {
      expect(s.scrapeQuery).toBeUndefined();
      expect(s.url.startsWith(legacyDefaultSettings.feedToJsonService)).toBe(true);
      expect(s.deletedAt).toBeNull();
    }
    expect(countSources(d)).toBe(3);
  });

  it.each([
    ['absent', null],
    ['"null"', 'null'],
    ['broken JSON', '{"facebook": ['],
    ['an array', '[]'],
    ['a list that is not an array', '{"instagram": {"id": "x"}}'],
  ])('%s gives the default lists', (_name, stored) => {
    if (stored !== null) storage.setItem(SOURCES_KEY, stored);
    expect(loadSources()).toEqual(defaultSourceLists());
  });

  it('reads a stored object: a missing network is empty, unusable entries are left out, fields normalised', () => {
    const stored = {
      facebook: [{ id: 'a', nazov: 'A', scrapeQuery: 'a' }, { id: 7, nazov: 'bad id' }, null],
      instagram: [{ id: 'b', nazov: 'B', url: '', scrapeQuery: 'b', updatedAt: '2030-01-01T00:00:00Z', deletedAt: null }],
    };
    storage.setItem(SOURCES_KEY, JSON.stringify(stored));
    const l = loadSources();
    expect(l.threads).toEqual([]);
    expect(l.facebook).toEqual([{ id: 'a', nazov: 'A', url: '', scrapeQuery: 'a', deletedAt: null }]);
    expect(l.instagram).toEqual([stored.instagram[0]]);
  });

  it('round-trips lists and the hidden set', () => {
    const l = lists({ youtube: [src('y', 'chan', { updatedAt: '2030-01-01T00:00:00.000Z' })] });
    saveSources(l);
    expect(loadSources()).toEqual(l);
    saveHiddenSources(new Set(['YouTube:y']));
    expect([...loadHiddenSources()]).toEqual(['YouTube:y']);
  });

  it.each([
    ['absent', null, []],
    ['not an array', '{"a":1}', []],
    ['broken', '[', []],
    ['mixed entries', '["Facebook:1", 2, null, "YouTube:x"]', ['Facebook:1', 'YouTube:x']],
  ])('hidden set %s', (_name, stored, want) => {
    if (stored !== null) storage.setItem('rh-hidden-sources-v1', stored);
    expect([...loadHiddenSources()]).toEqual(want);
  });

  it('a failing write is swallowed', () => {
    storage.failWrites = true;
    expect(() => saveSources(defaultSourceLists())).not.toThrow();
  });

  it('new ids are distinct version-4 UUIDs', () => {
    const ids = new Set(Array.from({ length: 50 }, newSourceId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('the identity is the scrape query, else the name', () => {
    expect(sourceIdentity({ nazov: 'Name', scrapeQuery: 'Query' })).toBe('Query');
    expect(sourceIdentity({ nazov: 'Name' })).toBe('Name');
  });
});

describe('aliases', () => {
  it('are trimmed and cut to 40 characters (code points)', () => {
    const long = `  ${'é'.repeat(20)}${'😀'.repeat(25)}  `;
    setSourceAlias('Facebook', '123', long);
    expect(getSourceAlias('Facebook', '123')).toBe('é'.repeat(20) + '😀'.repeat(20));
  });

  it('blank text deletes the alias and still tells the views', () => {
    const events = countEvents();
    setSourceAlias('Instagram', 'nasa', 'NASA');
    const v = aliasVersion();
    setSourceAlias('Instagram', 'nasa', '   ');
    expect(getSourceAlias('Instagram', 'nasa')).toBeUndefined();
    expect(allSourceAliases()).toEqual({});
    expect(events.count()).toBe(2);
    expect(aliasVersion()).toBe(v + 1);
  });

  it('a failing write still bumps the version and dispatches', () => {
    const events = countEvents();
    storage.failWrites = true;
    const v = aliasVersion();
    setSourceAlias('Facebook', 'x', 'X');
    expect(aliasVersion()).toBe(v + 1);
    expect(events.count()).toBe(1);
  });

  it('are keyed by network and identity, so a re-added profile finds its old name', () => {
    setSourceAlias('Facebook', '100200', 'My page');
    const readded = src('new-id', '100200');
    expect(sourceDisplayName('Facebook', readded)).toBe('My page');
    expect(getSourceAlias('Instagram', '100200')).toBeUndefined();
    expect(getSourceAlias('Facebook', '100200 ')).toBeUndefined();
  });

  it('unreadable or blank stored values read as none', () => {
    storage.setItem(SOURCE_ALIAS_KEY, '["x"]');
    expect(allSourceAliases()).toEqual({});
    storage.setItem(SOURCE_ALIAS_KEY, JSON.stringify({ 'Facebook:a': '  ', 'Facebook:b': 3 }));
    expect(getSourceAlias('Facebook', 'a')).toBeUndefined();
    expect(allSourceAliases()).toEqual({ 'Facebook:a': '  ' });
  });

  it('merge writes once and dispatches once for any number of changes, never deletes', () => {
    setSourceAlias('Facebook', 'a', 'A');
    setSourceAlias('Facebook', 'b', 'B');
    const events = countEvents();
    const writes = storage.writes;
    mergeSourceAliases({ 'Facebook:a': ' A2 ', 'Facebook:b': '  ', 'YouTube:c': 'C'.repeat(45) });
    expect(storage.writes).toBe(writes + 1);
    expect(events.count()).toBe(1);
    expect(allSourceAliases()).toEqual({ 'Facebook:a': 'A2', 'Facebook:b': 'B', 'YouTube:c': 'C'.repeat(40) });
  });

  it('merge with nothing new writes and dispatches nothing', () => {
    setSourceAlias('Facebook', 'a', 'A');
    const events = countEvents();
    const writes = storage.writes;
    const v = aliasVersion();
    mergeSourceAliases({ 'Facebook:a': ' A ', 'Facebook:b': '' });
    expect(storage.writes).toBe(writes);
    expect(events.count()).toBe(0);
    expect(aliasVersion()).toBe(v);
  });

  it('subscribers hear every change until they unsubscribe', () => {
    let heard = 0;
    const off = subscribeSourceAliases(() => (heard += 1));
    setSourceAlias('Facebook', 'a', 'A');
    mergeSourceAliases({ 'Facebook:b': 'B' });
    off();
    setSourceAlias('Facebook', 'a', 'A again');
    expect(heard).toBe(2);
  });
});

describe('podcast names', () => {
  const show = '4rOoJ6Egrf8K2IrywzwOMk';

  it('stores a trimmed name once; a blank one is ignored', () => {
    setPodcastName(show, '  The Show ');
    const writes = storage.writes;
    setPodcastName(show, 'The Show');
    setPodcastName(show, '   ');
    expect(storage.writes).toBe(writes);
    expect(getPodcastName(show)).toBe('The Show');
  });

  it.each([
    ['not JSON', '{'],
    ['an array', '["x"]'],
  ])('a stored value that is %s reads as empty and is replaced on write', (_n, stored) => {
    storage.setItem(PODCAST_NAMES_KEY, stored);
    expect(getPodcastName(show)).toBeUndefined();
    setPodcastName(show, 'Name');
    expect(getPodcastName(show)).toBe('Name');
  });
});

describe('display name of a source', () => {
  const show = '4rOoJ6Egrf8K2IrywzwOMk';
  const feed = 'https://example.test/feed.xml';
  beforeEach(() => {
    setPodcastName(show, 'Show title');
    setPodcastName(feed, 'Feed title');
    setSourceAlias('Spotify', 'aliased', 'My alias');
  });

  it.each([
    ['alias first', src('1', 'aliased'), 'Supplied', 'My alias'],
    ['then the supplied name', src('1', show), 'Supplied', 'Supplied'],
    ['then a cached show name', src('1', show), undefined, 'Show title'],
    ['feed addresses are podcast keys', src('1', feed), undefined, 'Feed title'],
    ['then nazov', src('1', 'plain'), undefined, 'plain'],
    ['a podcast key without a cached name', src('1', 'B'.repeat(22)), undefined, 'B'.repeat(22)],
  ])('%s', (_name, source, supplied, want) => {
    expect(sourceDisplayName('Spotify', source, supplied)).toBe(want);
  });
});

describe('panel state', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['true', false],
  ])('panel stored %j is open: %s', (stored, want) => {
    storage.setItem('rh-filter-expanded-v1', stored);
    expect(loadPanelExpanded()).toBe(want);
  });

  it('network sections: values read as booleans, missing ones closed, all nine present', () => {
    storage.setItem('rh-network-expanded-v1', '{"Facebook": 1, "YouTube": 0, "Nope": true}');
    const m = loadNetworkExpanded();
    expect(Object.keys(m)).toEqual([...NETWORKS]);
    expect(NETWORKS.filter((n) => m[n])).toEqual(['Facebook']);
    storage.setItem('rh-network-expanded-v1', 'nonsense');
    expect(NETWORKS.some((n) => loadNetworkExpanded()[n])).toBe(false);
  });

  it('saving writes one boolean per network', () => {
    saveNetworkExpanded({ Spotify: true });
    const stored = JSON.parse(storage.getItem('rh-network-expanded-v1') ?? '{}') as Record<string, boolean>;
    expect(Object.keys(stored)).toHaveLength(9);
    expect(stored.Spotify).toBe(true);
    expect(stored.Facebook).toBe(false);
  });
});
