// The name a source goes by wherever it is named on its own (its row, the remove
// confirmation).

import { isPodcastKey, type Network, type Source } from '../engine/networks';
import { getSourceAlias } from './aliases';
import { getPodcastName } from './podcastNames';
import { sourceIdentity } from './storage';

/**
 * The user's alias; else the name the caller supplies (Google News rows pass
 * "News · " and the country); else the cached show name of a podcast; else `nazov`.
 */
export function sourceDisplayName(
  network: Network,
  source: Pick<Source, 'nazov' | 'scrapeQuery'>,
  supplied?: string,
): string {
  const alias = getSourceAlias(network, sourceIdentity(source));
  if (alias !== undefined) return alias;
  if (supplied) return supplied;
  if (isPodcastKey(source.nazov)) {
    const show = getPodcastName(source.nazov);
    if (show !== undefined) return show;
  }
  return source.nazov;
}
