// The followed sources as web local storage keeps them: the per-network lists and
// the hidden set. Reads never fail (a value that cannot be read gives the defaults)
// and writes never throw (the in-memory state stays what the caller set).

import { HIDDEN_SOURCES_KEY, SOURCES_KEY } from '../engine/storedSources';
import { emptySourceLists, networkTable, type Source, type SourceLists } from '../engine/networks';
import { isPlainObject } from '../engine/text';
import { webGet, webSet } from '../storage/webStorage';

export { HIDDEN_SOURCES_KEY, SOURCES_KEY };

/** One built-in entry of the lists a device starts with before any sign-in. */
export interface LegacyDefaultEntry {
  readonly id: string;
  readonly nazov: string;
  /** The page's feed, read through the feed-to-JSON service below. */
  readonly feed: string;
}

export interface LegacyDefaultSettings {
  /** Address of the outside feed-to-JSON service; the feed's address is appended, encoded. */
  readonly feedToJsonService: string;
  /** Entries of the facebook list, in order. */
  readonly facebook: readonly LegacyDefaultEntry[];
}

// These entries predate per-source scraping: they carry no scrape query, so they are
// listed but never refreshed, and a user's first cloud sync replaces them.
export const legacyDefaultSettings: LegacyDefaultSettings = {
  feedToJsonService: 'https://api.rss2json.com/v1/api.json?rss_url=',
  facebook: [
    { id: 'd1', nazov: 'NASA', feed: 'https://www.nasa.gov/feed/' },
    { id: 'd2', nazov: 'National Geographic', feed: 'https://www.nationalgeographic.com/pages/feed/' },
    { id: 'd3', nazov: 'BBC News', feed: 'https://feeds.bbci.co.uk/news/rss.xml' },
  ],
};

/** The lists a device starts from when nothing readable is stored. */
export function defaultSourceLists(settings: LegacyDefaultSettings = legacyDefaultSettings): SourceLists {
  return {
    ...emptySourceLists(),
    facebook: settings.facebook.map((e) => ({
      id: e.id,
      nazov: e.nazov,
      url: settings.feedToJsonService + encodeURIComponent(e.feed),
      deletedAt: null,
    })),
  };
}

/** The identity of a source within its network: its scrape query, else its name. */
export function sourceIdentity(source: Pick<Source, 'scrapeQuery' | 'nazov'>): string {
  return source.scrapeQuery ? source.scrapeQuery : source.nazov;
}

const optionalText = (v: unknown): v is string | null | undefined => v == null || typeof v === 'string';

/** One stored entry, or null when its fields have the wrong types. */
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

function readJson(key: string): unknown {
  const text = webGet(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/**
 * The stored lists. A network missing from the stored object has an empty list and an
 * entry of the wrong shape is left out; a value that is absent, not JSON, not an
 * object, or holds a list that is not an array gives the default lists.
 */
export function loadSources(): SourceLists {
  const stored = readJson(SOURCES_KEY);
  if (!isPlainObject(stored)) return defaultSourceLists();
  const lists: Record<string, readonly Source[]> = { ...emptySourceLists() };
  for (const row of networkTable) {
    const list = stored[row.key];
    if (list === undefined) continue;
    if (!Array.isArray(list)) return defaultSourceLists();
    lists[row.key] = list.map(readSource).filter((s): s is Source => s !== null);
  }
  return lists as SourceLists;
}

export function saveSources(lists: SourceLists): void {
  webSet(SOURCES_KEY, JSON.stringify(lists));
}

/** The stored hidden keys; anything but an array counts as none, non-text entries are left out. */
export function loadHiddenSources(): Set<string> {
  const stored = readJson(HIDDEN_SOURCES_KEY);
  return new Set(Array.isArray(stored) ? stored.filter((k): k is string => typeof k === 'string') : []);
}

export function saveHiddenSources(hidden: ReadonlySet<string>): void {
  webSet(HIDDEN_SOURCES_KEY, JSON.stringify([...hidden]));
}

/** Sources over all nine lists. */
export function countSources(lists: SourceLists): number {
  return networkTable.reduce((n, row) => n + lists[row.key].length, 0);
}

/** A random version-4 UUID in its usual text form. */
export function newSourceId(): string {
  // getRandomValues works outside secure contexts too, unlike randomUUID.
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = ((b[6] ?? 0) & 0x0f) | 0x40;
  b[8] = ((b[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
