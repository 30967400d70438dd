// Which notices the feed page shows, from the sources, the viewed feed and the
// refresh engine's state. Pure, so every combination can be checked in a table.

import { useMemo } from 'react';
import { hiddenKey, networkTable, type Network, type Source, type SourceLists } from '../engine/networks';
import type { SourceStatus } from '../engine/store';
import { getSourceAlias } from '../sources/aliases';
import { sourceIdentity } from '../sources/storage';

export interface NoticeInput {
  readonly lists: SourceLists;
  readonly hidden: ReadonlySet<string>;
  /** Source ids of the viewed custom feed; null for the all-sources feed. */
  readonly viewedFeed: ReadonlySet<string> | null;
  readonly feedLocked: boolean;
  readonly composedEmpty: boolean;
  readonly sourceStatus: ReadonlyMap<string, SourceStatus>;
  readonly scrapingCount: number;
}

export interface ProfileNotice {
  readonly network: Network;
  readonly source: Source;
  readonly name: string;
  readonly status: SourceStatus;
}

export interface FeedNotices {
  readonly noSources: boolean;
  /** Sources exist, nothing composed yet, no profile notice, and scrapes are running. */
  readonly loading: boolean;
  readonly emptyCustomFeed: boolean;
  readonly allSwitchedOff: boolean;
  readonly noPostsLoaded: boolean;
  /** Private profiles first (network order), then profiles the network does not know. */
  readonly profiles: readonly ProfileNotice[];
}

export function feedNotices(input: NoticeInput, nameOf: (network: Network, source: Source) => string): FeedNotices {
  const { lists, hidden, viewedFeed, feedLocked } = input;
  let total = 0;
  let inView = 0;
  let active = 0;
  const privates: ProfileNotice[] = [];
  const missing: ProfileNotice[] = [];
  for (const row of networkTable) {
    for (const source of lists[row.key]) {
      total += 1;
      const isHidden = hidden.has(hiddenKey(row.wire, source.id));
      const viewed = viewedFeed === null || viewedFeed.has(source.id);
      if (viewed) inView += 1;
      if (viewed && !isHidden) active += 1;
      if (isHidden) continue;
      const status = input.sourceStatus.get(source.id);
      if (status === undefined) continue;
      const notice = { network: row.wire, source, name: nameOf(row.wire, source), status };
      (status === 'private' ? privates : missing).push(notice);
    }
  }
  const emptyCustomFeed = (viewedFeed !== null || feedLocked) && inView === 0;
  const allSwitchedOff = total > 0 && !emptyCustomFeed && active === 0 && !feedLocked;
  const scraping = input.scrapingCount > 0;
  const profiles = [...privates, ...missing];
  // Only private profiles stand in for posts; a profile that was not found is told
  // beside whatever else the feed shows.
  const noPrivate = privates.length === 0;
  return {
    noSources: total === 0 && !feedLocked,
    loading: total > 0 && input.composedEmpty && noPrivate && scraping,
    emptyCustomFeed: total > 0 && emptyCustomFeed,
    allSwitchedOff,
    noPostsLoaded: total > 0 && !emptyCustomFeed && !allSwitchedOff && input.composedEmpty && noPrivate && !scraping,
    profiles,
  };
}

/** The source's name as the notices show it: its alias, else its name. */
export function noticeName(network: Network, source: Source): string {
  return getSourceAlias(network, sourceIdentity(source)) ?? source.nazov;
}

export function useFeedNotices(input: NoticeInput): FeedNotices {
  const { lists, hidden, viewedFeed, feedLocked, composedEmpty, sourceStatus, scrapingCount } = input;
  return useMemo(
    () => feedNotices({ lists, hidden, viewedFeed, feedLocked, composedEmpty, sourceStatus, scrapingCount }, noticeName),
    [lists, hidden, viewedFeed, feedLocked, composedEmpty, sourceStatus, scrapingCount],
  );
}
