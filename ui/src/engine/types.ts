// Records shared by the refresh engine's modules and the pages that read its state.

import type { Network, Source } from './networks';

export type ScrapeStatus = 'ok' | 'private' | 'not_found' | 'rate_limited';

/** One post as a scraper delivers it; absent keys and null values mean the same. */
export interface ScrapedPost {
  readonly id?: string | null;
  readonly body?: string | null;
  readonly imageUrl?: string | null;
  readonly videoThumbUrl?: string | null;
  readonly videoUrl?: string | null;
  readonly audioUrl?: string | null;
  readonly authorName?: string | null;
  readonly authorAvatar?: string | null;
  readonly permalink?: string | null;
  readonly publishedAt?: string | null;
  readonly tsUnknown?: boolean | null;
}

/** The payload of "rh-scraped-posts", once checked (see `readScrapedPayload`). */
export interface ScrapedPostsPayload {
  readonly network: Network;
  readonly sourceId: string;
  readonly posts: readonly ScrapedPost[];
  readonly status: ScrapeStatus;
  readonly quick: boolean;
  /** Only prefetched results carry it (ms since the epoch). */
  readonly fetchedAt?: number;
}

/** The interface's post record. */
export interface FeedPost {
  readonly id: string;
  readonly network: Network;
  readonly sourceId: string;
  readonly sourceName: string;
  readonly authorAvatar?: string;
  readonly body: string;
  readonly imageUrl?: string;
  readonly videoThumbUrl?: string;
  readonly videoUrl: string | null;
  readonly audioUrl?: string;
  readonly permalink: string;
  /** Milliseconds since the epoch (ISO 8601 UTC text in storage). */
  readonly publishedAt: number;
  /** Present only on a post without a time of its own. */
  readonly tsUnknown?: true;
  /** The refresh batch in which the post first appeared (ms); absent counts as 0. */
  readonly batchAt?: number;
}

export interface PlanItem {
  readonly source: Source;
  readonly network: Network;
}

export interface RefreshOptions {
  readonly force?: boolean;
  readonly forceRss?: boolean;
  readonly takeover?: boolean;
}

/** A record of one planning decision or scrape outcome for the diagnostics outlet. */
export interface DiagEvent {
  readonly event: 'result' | 'skip_cooldown' | 'plan' | 'timeout' | 'invoke_error';
  readonly network?: Network;
  readonly source?: string;
  readonly status?: string;
  readonly posts?: number;
  readonly tsUnknown?: number;
  readonly detail?: string;
}

export type LogLevel = 'info' | 'warn';

/** A log line: the level, the line's text and any trailing values (errors). */
export interface LogEntry {
  readonly level: LogLevel;
  readonly line: string;
  readonly detail?: readonly unknown[];
}

/** The part of web local storage the engine uses. */
export interface WebStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** Everything the engine needs from the outside world, injected so tests can fake it. */
export interface EngineDeps {
  /** Runs a native command; rejects with the error. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Listens to a native event; resolves to the function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void | Promise<void>>;
  /** The native key-value store; each rejects on failure. */
  kvGet(key: string): Promise<string | null>;
  kvSet(key: string, value: string): Promise<void>;
  kvRemove(key: string): Promise<void>;
  /** Wall-clock time, ms since the epoch. */
  now(): number;
  /** Uniform in [0, 1). */
  random(): number;
  sleep(ms: number): Promise<void>;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  log(level: LogLevel, line: string, ...detail: unknown[]): void;
  /** Web local storage; absent when unavailable (marks are then skipped). */
  readonly local?: WebStorage | undefined;
  /** The diagnostics outlet; events are dropped when absent. */
  readonly recordDiag?: ((event: DiagEvent) => void) | undefined;
  /** Caches a podcast's show name under its source's `nazov`. */
  readonly setPodcastName?: ((key: string, name: string) => void) | undefined;
  /** Whether the document is visible; true when absent. */
  readonly isDocumentVisible?: (() => boolean) | undefined;
  /** Android builds: background prefetch of RSS-type results. False on the desktop. */
  readonly android?: boolean | undefined;
}

/** What the viewed feed narrows the timeline to. */
export interface FeedFilter {
  /** Source ids of the viewed custom feed; null for the all-sources feed. */
  readonly viewedFeed: ReadonlySet<string> | null;
  readonly feedLocked: boolean;
  /** Receives the "[RH BLOCKS]" summary line when given. */
  readonly log?: ((line: string) => void) | undefined;
}
