// The followed sources and the hidden set as web local storage keeps them, read for
// the refresh engine. Only what the engine plans over matters here: a value that
// cannot be read gives no sources (the built-in default entries carry no scrape
// query, so they are never refreshed anyway).

import { emptySourceLists, networkTable, type Source, type SourceLists } from './networks';
import { isPlainObject } from './text';
import type { WebStorage } from './types';

export const SOURCES_KEY = 'rh-sources-v2';
export const HIDDEN_SOURCES_KEY = 'rh-hidden-sources-v1';

function read(local: WebStorage | undefined, key: string): unknown {
  try {
    const text = local?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

const optionalText = (v: unknown): v is string | undefined | null => v == null || typeof v === 'string';

/** One stored entry as a `Source`, or null when its fields have the wrong types. */
function readSource(raw: unknown): Source | null {
  if (!isPlainObject(raw)) return null;
  const { id, nazov, url, scrapeQuery, updatedAt, deletedAt } = raw;
  if (typeof id !== 'string' || id === '' || typeof nazov !== 'string') return null;
  if (!optionalText(url) || !optionalText(scrapeQuery) || !optionalText(updatedAt) || !optionalText(deletedAt)) {
    return null;
  }
  return {
    id,
    nazov,
    url: url ?? '',
    ...(scrapeQuery != null ? { scrapeQuery } : {}),
    ...(updatedAt != null ? { updatedAt } : {}),
    deletedAt: deletedAt ?? null,
  };
}

/**
 * The stored lists: a network missing from the stored object has an empty list and an
 * entry of the wrong shape is left out; text that is not JSON, a value that is not an
 * object, or a list that is not an array makes the whole value unreadable: no sources.
 */
export function readStoredSources(local: WebStorage | undefined): SourceLists {
  const stored = read(local, SOURCES_KEY);
  const lists = emptySourceLists() as Record<string, readonly Source[]>;
  if (!isPlainObject(stored)) return lists as SourceLists;
  for (const row of networkTable) {
    const list = stored[row.key];
    if (list === undefined) continue;
    if (!Array.isArray(list)) return emptySourceLists();
    lists[row.key] = list.map(readSource).filter((s): s is Source => s !== null);
  }
  return lists as SourceLists;
}

/** The stored hidden keys; anything but an array of texts counts as none. */
export function readStoredHidden(local: WebStorage | undefined): ReadonlySet<string> {
  const stored = read(local, HIDDEN_SOURCES_KEY);
  return new Set(Array.isArray(stored) ? stored.filter((k): k is string => typeof k === 'string') : []);
}
