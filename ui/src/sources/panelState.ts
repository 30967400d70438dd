// Whether the sources panel and each of its network sections are open.

import { NETWORKS, type Network } from '../engine/networks';
import { isPlainObject } from '../engine/text';
import { webGet, webSet } from '../storage/webStorage';

export const PANEL_EXPANDED_KEY = 'rh-filter-expanded-v1';
export const NETWORK_EXPANDED_KEY = 'rh-network-expanded-v1';

export type NetworkExpanded = Readonly<Record<Network, boolean>>;

/** Open only when "1" is stored. */
export function loadPanelExpanded(): boolean {
  return webGet(PANEL_EXPANDED_KEY) === '1';
}

export function savePanelExpanded(open: boolean): void {
  webSet(PANEL_EXPANDED_KEY, open ? '1' : '0');
}

/** All nine networks; a stored value counts by its truthiness, a missing one as closed. */
export function loadNetworkExpanded(): NetworkExpanded {
  let stored: unknown;
  try {
    stored = JSON.parse(webGet(NETWORK_EXPANDED_KEY) ?? 'null');
  } catch {
    stored = null;
  }
  const map = isPlainObject(stored) ? stored : {};
  const out = {} as Record<Network, boolean>;
  for (const n of NETWORKS) out[n] = Boolean(map[n]);
  return out;
}

export function saveNetworkExpanded(expanded: Readonly<Partial<Record<Network, boolean>>>): void {
  const out = {} as Record<Network, boolean>;
  for (const n of NETWORKS) out[n] = expanded[n] === true;
  webSet(NETWORK_EXPANDED_KEY, JSON.stringify(out));
}
