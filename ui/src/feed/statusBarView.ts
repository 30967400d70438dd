// What the status bar shows, worked out from the engine's numbers so the view
// only draws it. Values arrive from live state; anything malformed reads as
// "no sources" / "not connected" rather than breaking the bar.
import { networkRow, type Network } from '../engine/networks';
import type { NetworkStatus } from '../engine/store';

/** The button grid, row by row. */
export const STATUS_ROWS: readonly (readonly Network[])[] = [
  ['Facebook', 'Instagram', 'YouTube'],
  ['Bluesky', 'GoogleNews', 'TikTok'],
  ['Pinterest', 'Threads', 'Spotify'],
];

export interface NetworkButtonView {
  network: Network;
  displayName: string;
  /** Sources of the network, 0 when the count is missing or malformed. */
  count: number;
  /** The dot shows the online colour: the network takes part in refreshes. */
  online: boolean;
}

export function networkButtons(
  status: Partial<Record<Network, NetworkStatus>>,
  sourceCounts: Partial<Record<Network, number>>,
): NetworkButtonView[][] {
  return STATUS_ROWS.map((row) =>
    row.map((network) => {
      const raw = sourceCounts[network];
      const count = typeof raw === 'number' && Number.isFinite(raw) && raw > 0 ? Math.floor(raw) : 0;
      return {
        network,
        displayName: networkRow(network).displayName,
        count,
        online: count > 0 && status[network] === 'connected',
      };
    }),
  );
}

/** The header's "done/total" while a run is downloading, else null. */
export function downloadProgress(
  refreshing: boolean,
  scrapeTotal: number,
  scrapeDone: number,
): { done: number; total: number } | null {
  if (!refreshing || !Number.isFinite(scrapeTotal) || scrapeTotal <= 0) return null;
  const done = Number.isFinite(scrapeDone) ? Math.min(scrapeTotal, Math.max(0, scrapeDone)) : 0;
  return { done, total: scrapeTotal };
}
