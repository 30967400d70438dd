// Refresh planning: which sources a run scrapes now. A pure function of the engine's
// state and the time; the caller logs the lines and records the diagnostics it returns.

import { BATCH_CAP, SCRAPE_WINDOW_MS, WINDOW_BUDGET, WINDOW_MARGIN_MS } from './constants';
import { hiddenKey, networkRow, networkTable, type Network } from './networks';
import type { EngineState } from './store';
import type { DiagEvent, LogEntry, PlanItem, RefreshOptions } from './types';

export type PlanInput = Pick<EngineState, 'sources' | 'hidden' | 'lastScrapedAt' | 'cooldownUntil' | 'recentScrapes'>;

export interface PlanResult {
  /** Every source with a scrape query, hidden ones included, in table and list order. */
  readonly allScrapeSources: readonly PlanItem[];
  /** The sources to scrape now, in candidate order. */
  readonly toScrape: readonly PlanItem[];
  /** How many candidates were due. */
  readonly due: number;
  /** When a window budget frees a slot (ms), 0 when none bit. Used by verbose plans only. */
  readonly nextWindowFreeAt: number;
  /** Lines a verbose plan logs. */
  readonly logs: readonly LogEntry[];
  /** Diagnostics events every plan records. */
  readonly diag: readonly DiagEvent[];
}

/** Scrape starts of a network that are still inside the sliding window at `now`. */
export function startsInWindow(starts: readonly number[] | undefined, now: number): number[] {
  return (starts ?? []).filter((t) => now - t < SCRAPE_WINDOW_MS);
}

export function planScrapes(state: PlanInput, now: number, options: RefreshOptions = {}): PlanResult {
  const logs: LogEntry[] = [];
  const diag: DiagEvent[] = [];

  // 1. Candidates in table order, then list order.
  const candidates: PlanItem[] = [];
  for (const row of networkTable) {
    for (const source of state.sources[row.key]) {
      if (source.scrapeQuery) candidates.push({ source, network: row.wire });
    }
  }

  // 2. Due test.
  const due: { item: PlanItem; index: number; last: number }[] = [];
  candidates.forEach((item, index) => {
    const { source, network } = item;
    const query = source.scrapeQuery ?? '';
    if (state.hidden.has(hiddenKey(network, source.id))) return;
    const cooldownEnd = state.cooldownUntil.get(network) ?? 0;
    if (cooldownEnd > now) {
      const m = Math.ceil((cooldownEnd - now) / 60_000);
      diag.push({ event: 'skip_cooldown', network, source: query, detail: `${m}min left` });
      logs.push({ level: 'info', line: `[RH THROTTLE] skip ${query} (${network} cooldown, ${m}min left)` });
      return;
    }
    const last = state.lastScrapedAt.get(source.id);
    const age = last === undefined ? Infinity : now - last;
    const row = networkRow(network);
    const lifted = options.force === true || (options.forceRss === true && row.rss);
    if (!lifted && age < row.minAgeMs) {
      logs.push({ level: 'info', line: `[RH THROTTLE] skip ${query}, age=${Math.round(age / 60_000)}min` });
      return;
    }
    due.push({ item, index, last: last ?? 0 });
  });

  // 3. Batch: least recently scraped first; paced networks capped and budgeted.
  const order = [...due].sort((a, b) => a.last - b.last || a.index - b.index);
  const taken = new Set<number>();
  const counts = new Map<Network, number>();
  const windows = new Map<Network, number[]>();
  let nextWindowFreeAt = 0;
  for (const d of order) {
    const network = d.item.network;
    if (networkRow(network).rss) {
      taken.add(d.index);
      continue;
    }
    const c = counts.get(network) ?? 0;
    if (c >= BATCH_CAP) continue;
    let starts = windows.get(network);
    if (!starts) {
      starts = startsInWindow(state.recentScrapes.get(network), now);
      windows.set(network, starts);
    }
    const budget = Math.max(0, WINDOW_BUDGET - starts.length);
    if (c >= budget) {
      if (starts.length > 0) {
        const freeAt = Math.min(...starts) + SCRAPE_WINDOW_MS + WINDOW_MARGIN_MS;
        nextWindowFreeAt = nextWindowFreeAt > 0 ? Math.min(nextWindowFreeAt, freeAt) : freeAt;
      }
      continue;
    }
    taken.add(d.index);
    counts.set(network, c + 1);
  }

  // 4. Taken items in candidate order.
  const toScrape = due.filter((d) => taken.has(d.index)).map((d) => d.item);

  // 5. and 6.
  if (toScrape.length < due.length) {
    logs.push({
      level: 'info',
      line: `[RH BATCH] ${toScrape.length}/${due.length} profilov v tejto dávke (max ${BATCH_CAP} na sieť), zvyšok pri ďalšom behu`,
    });
  }
  diag.push({ event: 'plan', detail: `all=${candidates.length} due=${due.length} batched=${toScrape.length}` });

  return { allScrapeSources: candidates, toScrape, due: due.length, nextWindowFreeAt, logs, diag };
}
