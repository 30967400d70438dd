// Posts carry the name their scraper saw; the feed shows the user's alias for the
// source instead. The renamed copy of a post is kept per post record, so a card is
// redrawn only when its post or its alias changes.

import { useMemo, useRef } from 'react';
import { networkTable, type SourceLists } from '../engine/networks';
import type { FeedPost } from '../engine/types';
import { getSourceAlias } from '../sources/aliases';
import { sourceIdentity } from '../sources/storage';

interface Renamed {
  readonly alias: string;
  readonly post: FeedPost;
}

/** Source id → identity (scrape query, else name), over all lists. */
export function identitiesById(lists: SourceLists): Map<string, string> {
  const out = new Map<string, string>();
  for (const row of networkTable) for (const s of lists[row.key]) out.set(s.id, sourceIdentity(s));
  return out;
}

export function withAliases(
  posts: readonly FeedPost[],
  identities: ReadonlyMap<string, string>,
  aliasOf: (post: FeedPost, identity: string) => string | undefined,
  cache: WeakMap<FeedPost, Renamed>,
): FeedPost[] {
  return posts.map((post) => {
    const identity = identities.get(post.sourceId);
    const alias = identity === undefined ? undefined : aliasOf(post, identity);
    if (alias === undefined || alias === post.sourceName) return post;
    const hit = cache.get(post);
    if (hit && hit.alias === alias) return hit.post;
    const renamed = { ...post, sourceName: alias };
    cache.set(post, { alias, post: renamed });
    return renamed;
  });
}

export function usePostAliases(posts: readonly FeedPost[], lists: SourceLists, aliasVersion: number): FeedPost[] {
  const cache = useRef(new WeakMap<FeedPost, Renamed>());
  const identities = useMemo(() => identitiesById(lists), [lists]);
  return useMemo(
    () => withAliases(posts, identities, (p, identity) => getSourceAlias(p.network, identity), cache.current),
    // The alias version re-reads the stored aliases.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [posts, identities, aliasVersion],
  );
}
