import { describe, expect, it } from 'vitest';
import { emptySourceLists } from './networks';
import { HIDDEN_SOURCES_KEY, readStoredHidden, readStoredSources, SOURCES_KEY } from './storedSources';
import { MemoryStorage } from './testing/fakes';
import type { WebStorage } from './types';

function storage(entries: Record<string, string>): MemoryStorage {
  const s = new MemoryStorage();
  for (const [k, v] of Object.entries(entries)) s.setItem(k, v);
  return s;
}

const yt = { id: 'y1', nazov: 'Chan', url: '', scrapeQuery: 'chan', updatedAt: '2026-01-01T00:00:00Z', deletedAt: null };

describe('readStoredSources', () => {
  it('reads the stored lists; a network missing from the object has an empty list', () => {
    const lists = readStoredSources(storage({ [SOURCES_KEY]: JSON.stringify({ youtube: [yt], facebook: [] }) }));
    expect(lists).toEqual({ ...emptySourceLists(), youtube: [yt] });
  });

  it('leaves out entries of the wrong shape and keeps the rest', () => {
    const stored = {
      facebook: [
        { id: 'f1', nazov: 'Page', url: '', scrapeQuery: 'page', deletedAt: null },
        { id: 'f2', nazov: 'Legacy', url: 'https://feed.test/x', deletedAt: null },
        null,
        { id: '', nazov: 'no id' },
        { id: 'f3', nazov: 7 },
        { id: 'f4', nazov: 'bad query', scrapeQuery: { evil: true } },
      ],
    };
    const lists = readStoredSources(storage({ [SOURCES_KEY]: JSON.stringify(stored) }));
    expect(lists.facebook).toEqual([
      { id: 'f1', nazov: 'Page', url: '', scrapeQuery: 'page', deletedAt: null },
      { id: 'f2', nazov: 'Legacy', url: 'https://feed.test/x', deletedAt: null },
    ]);
  });

  it.each([
    ['absent', undefined],
    ['null', 'null'],
    ['broken JSON', '{"youtube": ['],
    ['an array', '[]'],
    ['a list that is not an array', JSON.stringify({ youtube: [yt], facebook: {} })],
  ])('gives no sources when the value is %s', (_, text) => {
    const s = storage(text === undefined ? {} : { [SOURCES_KEY]: text });
    expect(readStoredSources(s)).toEqual(emptySourceLists());
  });

  it('gives no sources when storage is missing or throws', () => {
    const throwing: WebStorage = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    expect(readStoredSources(undefined)).toEqual(emptySourceLists());
    expect(readStoredSources(throwing)).toEqual(emptySourceLists());
    expect(readStoredHidden(throwing)).toEqual(new Set());
  });
});

describe('readStoredHidden', () => {
  it.each([
    ['an array of keys', '["Facebook:f1","YouTube:y1"]', ['Facebook:f1', 'YouTube:y1']],
    ['an array with other values', '["Facebook:f1",3,null]', ['Facebook:f1']],
    ['an object', '{"Facebook:f1":true}', []],
    ['broken JSON', '["Facebook', []],
  ])('reads %s', (_, text, keys) => {
    expect(readStoredHidden(storage({ [HIDDEN_SOURCES_KEY]: text }))).toEqual(new Set(keys));
  });
});
