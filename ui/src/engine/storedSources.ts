// The followed sources and the hidden set as web local storage keeps them, read for
// the refresh engine. Only what the engine plans over matters here: a value that
// cannot be read gives no sources (the built-in default entries carry no scrape
// query, so they are never refreshed anyway). The interface's own source storage
// parses the same text with the functions here and falls back to its defaults.

import { emptySourceLists, networkTable, type Source, type SourceLists } from './networks';
import { isPlainObject } from './text';
import type { WebStorage } from './types';

export const SOURCES_KEY = 'rh-sources-v2';
export const HIDDEN_SOURCES_KEY = 'rh-hidden-sources-v1';

function getItem(local: WebStorage | undefined, key: string): string | null {
  try {
    return local?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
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
 * Stored lists from their text: a network missing from the stored object has an empty
 * list and an entry of the wrong shape is left out; null when the value as a whole
 * cannot be read (absent, not JSON, not an object, or a list that is not an array).
 */
export function parseStoredSources(text: string | null): SourceLists | null {
  const stored = parseJson(text);
  if (!isPlainObject(stored)) return null;
  const lists: Record<string, readonly Source[]> = { ...emptySourceLists() };
  for (const row of networkTable) {
    const list = stored[row.key];
    if (list === undefined) continue;
    if (!Array.isArray(list)) return null;
    lists[row.key] = list.map(readSource).filter((s): s is Source => s !== null);
  }
  return lists as SourceLists;
}

/** Stored hidden keys from their text; anything but an array counts as none, non-text entries are left out. */
export function parseStoredHidden(text: string | null): Set<string> {
  const stored = parseJson(text);
  return new Set(Array.isArray(stored) ? stored.filter((k): k is string => typeof k === 'string') : []);
}

/** The stored lists; a value that cannot be read gives no sources. */
export function readStoredSources(local: WebStorage | undefined): SourceLists {
  return parseStoredSources(getItem(local, SOURCES_KEY)) ?? emptySourceLists();
}

/** The stored hidden keys; anything but an array of texts counts as none. */
export function readStoredHidden(local: WebStorage | undefined): ReadonlySet<string> {
  return parseStoredHidden(getItem(local, HIDDEN_SOURCES_KEY));
}
