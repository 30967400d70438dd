// The network table: everything the interface knows per network, in the one fixed
// order that every walk over all networks follows, plus the source records the
// engine plans over.

/** The wire name of a network on the command and event interface. */
export type Network =
  | 'Facebook'
  | 'Instagram'
  | 'YouTube'
  | 'Bluesky'
  | 'GoogleNews'
  | 'TikTok'
  | 'Pinterest'
  | 'Threads'
  | 'Spotify';

/** The lower-case key of a network: the key of its source list. */
export type NetworkKey = Lowercase<Network>;

export type WatchSyncSource = 'FACEBOOK' | 'INSTAGRAM' | 'YOUTUBE' | 'GOOGLE_NEWS' | 'PODCAST' | 'OTHER';

export interface NetworkRow {
  readonly key: NetworkKey;
  readonly wire: Network;
  readonly displayName: string;
  /** A source is due only when its last scrape is at least this old (ms). */
  readonly minAgeMs: number;
  /** RSS-type: parallel lane, no batch cap, no window budget, `forceRss` applies. */
  readonly rss: boolean;
  /** Posts kept per source after a result. */
  readonly keepCount: number;
  /** Exempt from the 48-hour filter. */
  readonly exemptFrom48h: boolean;
  readonly watchSource: WatchSyncSource;
}

const MIN = 60_000;

export const networkTable: readonly NetworkRow[] = [
  { key: 'facebook', wire: 'Facebook', displayName: 'Facebook', minAgeMs: 60 * MIN, rss: false, keepCount: 5, exemptFrom48h: false, watchSource: 'FACEBOOK' },
  { key: 'instagram', wire: 'Instagram', displayName: 'Instagram', minAgeMs: 60 * MIN, rss: false, keepCount: 5, exemptFrom48h: false, watchSource: 'INSTAGRAM' },
  { key: 'youtube', wire: 'YouTube', displayName: 'YouTube', minAgeMs: 20 * MIN, rss: true, keepCount: 5, exemptFrom48h: false, watchSource: 'YOUTUBE' },
  { key: 'bluesky', wire: 'Bluesky', displayName: 'Bluesky', minAgeMs: 20 * MIN, rss: true, keepCount: 5, exemptFrom48h: false, watchSource: 'OTHER' },
  { key: 'googlenews', wire: 'GoogleNews', displayName: 'Google News', minAgeMs: 30 * MIN, rss: true, keepCount: 30, exemptFrom48h: true, watchSource: 'GOOGLE_NEWS' },
  { key: 'tiktok', wire: 'TikTok', displayName: 'TikTok', minAgeMs: 45 * MIN, rss: false, keepCount: 5, exemptFrom48h: false, watchSource: 'OTHER' },
  { key: 'pinterest', wire: 'Pinterest', displayName: 'Pinterest', minAgeMs: 20 * MIN, rss: true, keepCount: 5, exemptFrom48h: true, watchSource: 'OTHER' },
  { key: 'threads', wire: 'Threads', displayName: 'Threads', minAgeMs: 45 * MIN, rss: false, keepCount: 5, exemptFrom48h: false, watchSource: 'OTHER' },
  { key: 'spotify', wire: 'Spotify', displayName: 'Spotify podcast', minAgeMs: 30 * MIN, rss: true, keepCount: 5, exemptFrom48h: true, watchSource: 'PODCAST' },
];

const byWire = new Map<string, NetworkRow>(networkTable.map((r) => [r.wire, r]));
const byKey = new Map<string, NetworkRow>(networkTable.map((r) => [r.key, r]));

/** The nine wire names in table order. */
export const NETWORKS: readonly Network[] = networkTable.map((r) => r.wire);

export function isNetwork(value: unknown): value is Network {
  return typeof value === 'string' && byWire.has(value);
}

/** The row of a wire name. Every `Network` has one. */
export function networkRow(network: Network): NetworkRow {
  return byWire.get(network) as NetworkRow;
}

/** The row of a lower-case key, or undefined for a key that is not in the table. */
export function rowByKey(key: string): NetworkRow | undefined {
  return byKey.get(key);
}

export function networkKey(network: Network): NetworkKey {
  return network.toLowerCase() as NetworkKey;
}

export function isRssNetwork(network: Network): boolean {
  return networkRow(network).rss;
}

/** Paced networks: Facebook, Instagram, TikTok, Threads. */
export function isPacedNetwork(network: Network): boolean {
  return !networkRow(network).rss;
}

/** IG-like networks share the Instagram gaps of the sequential lane. */
export function isIgLike(network: Network): boolean {
  return network === 'Instagram' || network === 'TikTok' || network === 'Threads';
}

export function keepCount(network: Network): number {
  return networkRow(network).keepCount;
}

// ---------------------------------------------------------------------------
// Hosts the permalink test looks for; they are the hosts the scrapers use.

export interface PermalinkHosts {
  /** The social network's bare domain (subdomains match too). */
  readonly facebook: string;
  /** The video network's bare domain and its short-link domain. */
  readonly youtube: string;
  readonly youtubeShort: string;
  /** The news aggregator's host; permalinks begin "https://" + it + "/". */
  readonly googleNews: string;
  readonly tiktok: string;
  /** The text network's domain without its top-level domain, and its two top-level domains. */
  readonly threadsName: string;
  readonly threadsTlds: readonly [string, string];
  /** The pin-board network's name (followed by "." and a top-level domain). */
  readonly pinterestName: string;
  /** The microblog network's web host. */
  readonly blueskyWeb: string;
}

export const permalinkHosts: PermalinkHosts = {
  facebook: 'facebook.com',
  youtube: 'youtube.com',
  youtubeShort: 'youtu.be',
  googleNews: 'news.google.com',
  tiktok: 'tiktok.com',
  threadsName: 'threads',
  threadsTlds: ['net', 'com'],
  pinterestName: 'pinterest',
  blueskyWeb: 'bsky.app',
};

// ---------------------------------------------------------------------------
// Sources

/** One followed profile. */
export interface Source {
  readonly id: string;
  readonly nazov: string;
  readonly url: string;
  readonly scrapeQuery?: string | undefined;
  readonly updatedAt?: string | undefined;
  readonly deletedAt: string | null;
}

/** One ordered source list per lower-case network key. */
export type SourceLists = Readonly<Record<NetworkKey, readonly Source[]>>;

export function emptySourceLists(): SourceLists {
  return {
    facebook: [],
    instagram: [],
    youtube: [],
    bluesky: [],
    googlenews: [],
    tiktok: [],
    pinterest: [],
    threads: [],
    spotify: [],
  };
}

/** "Facebook:" followed by the id: a source is hidden when its key is in the hidden set. */
export function hiddenKey(network: Network, sourceId: string): string {
  return `${network}:${sourceId}`;
}

/** Exactly 22 ASCII letters or digits. */
export function isPodcastShowId(text: string): boolean {
  return /^[A-Za-z0-9]{22}$/.test(text);
}

/** A show id, or a text beginning "http://" or "https://" (any case). */
export function isPodcastKey(text: string): boolean {
  return isPodcastShowId(text) || /^https?:\/\//i.test(text);
}

// Id indexes of source lists, built once per list (lists are replaced, never changed),
// so finding the source of each result does not scan its network's list.
const sourceIndexes = new WeakMap<readonly Source[], ReadonlyMap<string, Source>>();

/** The source with that id in the list of `network`, or undefined. */
export function findSource(lists: SourceLists, network: Network, sourceId: string): Source | undefined {
  const list = lists[networkKey(network)];
  let index = sourceIndexes.get(list);
  if (!index) {
    const byId = new Map<string, Source>();
    for (const s of list) if (!byId.has(s.id)) byId.set(s.id, s);
    index = byId;
    sourceIndexes.set(list, index);
  }
  return index.get(sourceId);
}
