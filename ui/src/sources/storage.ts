// The followed sources as web local storage keeps them: the per-network lists and
// the hidden set. Reads never fail (a value that cannot be read gives the defaults)
// and writes never throw (the in-memory state stays what the caller set).

import { HIDDEN_SOURCES_KEY, parseStoredHidden, parseStoredSources, SOURCES_KEY } from '../engine/storedSources';
import { emptySourceLists, networkTable, type Source, type SourceLists } from '../engine/networks';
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

/**
 * The stored lists. A network missing from the stored object has an empty list and an
 * entry of the wrong shape is left out; a value that is absent, not JSON, not an
 * object, or holds a list that is not an array gives the default lists.
 */
export function loadSources(): SourceLists {
  return parseStoredSources(webGet(SOURCES_KEY)) ?? defaultSourceLists();
}

export function saveSources(lists: SourceLists): void {
  webSet(SOURCES_KEY, JSON.stringify(lists));
}

/** The stored hidden keys; anything but an array counts as none, non-text entries are left out. */
export function loadHiddenSources(): Set<string> {
  return parseStoredHidden(webGet(HIDDEN_SOURCES_KEY));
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
