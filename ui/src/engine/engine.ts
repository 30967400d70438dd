// The refresh engine of the feed page: runs and lanes, the scrape of one source with
// its waiter and timeout, cooldowns, result handling against the latest state, the
// start-up load of the posts cache and the add-profile scrape. Planning, result steps,
// the cache format and composition are pure modules beside this one.

import {
  ADDED_SOURCE_SPINNER_MS,
  BATCH_REUSE_MS,
  CMD_PREFETCH_SAVE_SOURCES,
  CMD_SCRAPE,
  CMD_SET_RSS_NOTIFICATIONS,
  CMD_TAKE_PREFETCH,
  COOLDOWN_MS,
  DEBOUNCE_MS,
  EVENT_SCRAPED_POSTS,
  FB_GAP_BASE_MS,
  FB_GAP_RANDOM_MS,
  IG_GAP_EARLY_BASE_MS,
  IG_GAP_EARLY_RANDOM_MS,
  IG_GAP_LATE_BASE_MS,
  IG_GAP_LATE_RANDOM_MS,
  IG_LATE_THRESHOLD,
  LONG_PAUSE_MS,
  PARALLEL_WORKERS,
  PREFETCH_LIST_DELAY_MS,
  RETRY_DELAY_MS,
  RSS_NOTIFY_KEY,
  SCRAPE_TIMEOUT_MS,
  SCRAPE_WINDOW_MS,
  SOURCE_SHOWN_DELAY_MS,
  WAKE_MARGIN_MS,
  WINDOW_TIMER_FLOOR_MS,
} from './constants';
import {
  KvQueue,
  loadCooldowns,
  loadPostsEnvelope,
  persistCooldowns,
  persistPostsEnvelope,
  removePostsEnvelope,
  type CacheContext,
  type PostsEnvelope,
} from './cache';
import { composeFeed } from './compose';
import { blocksResetDone, firstLoadLookup, markFirstLoad, setBlocksResetDone, timeSinceActive } from './marks';
import {
  findSource,
  hiddenKey,
  isIgLike,
  isPacedNetwork,
  NETWORKS,
  networkRow,
  networkTable,
  type Network,
  type Source,
  type SourceLists,
} from './networks';
import { planScrapes, type PlanResult } from './plan';
import { processResult, readScrapedPayload } from './results';
import {
  createEngineStore,
  withEntry,
  withMember,
  withoutEntry,
  withoutMembers,
  type EngineState,
  type EngineStore,
  type NetworkStatus,
  type SourceStatus,
} from './store';
import { errorText, isPlainObject } from './text';
import type {
  DiagEvent,
  EngineDeps,
  FeedFilter,
  FeedPost,
  LogEntry,
  PlanItem,
  RefreshOptions,
  ScrapedPostsPayload,
} from './types';

/** The module-wide record that outlives the feed page. */
export interface RefreshMark {
  lastRefreshAt: number;
}

export const refreshMark: RefreshMark = { lastRefreshAt: 0 };

export interface EngineOptions {
  /** The module-wide mark; tests pass their own. */
  readonly refreshMark?: RefreshMark;
  /** A store to use instead of a new one. */
  readonly store?: EngineStore;
}

/** A source's entry for the Android background prefetch list. */
export interface PrefetchSource {
  readonly network: Network;
  readonly sourceId: string;
  readonly scrapeQuery: string;
}

interface Waiter {
  readonly complete: () => void;
  readonly attach: (resolve: () => void) => void;
  timer: unknown;
}

function makeWaiter(first: () => void): Waiter {
  const callbacks = [first];
  let done = false;
  return {
    complete() {
      if (done) return;
      done = true;
      for (const cb of callbacks) cb();
    },
    attach(resolve) {
      if (done) resolve();
      else callbacks.push(resolve);
    },
    timer: undefined,
  };
}

/** RSS-type sources of visible sources with a scrape query, for the Android prefetch. */
export function buildPrefetchSources(sources: SourceLists, hidden: ReadonlySet<string>): PrefetchSource[] {
  const out: PrefetchSource[] = [];
  for (const row of networkTable) {
    if (!row.rss) continue;
    for (const s of sources[row.key]) {
      if (s.scrapeQuery && !hidden.has(hiddenKey(row.wire, s.id))) {
        out.push({ network: row.wire, sourceId: s.id, scrapeQuery: s.scrapeQuery });
      }
    }
  }
  return out;
}

function lastOf(state: EngineState, item: PlanItem): number {
  return state.lastScrapedAt.get(item.source.id) ?? 0;
}

/** The sequential lane: Facebook and Instagram interleaved, then TikTok and Threads. */
export function sequentialLane(items: readonly PlanItem[], state: EngineState): PlanItem[] {
  const sorted = (net: (n: Network) => boolean): PlanItem[] =>
    items
      .map((item, index) => ({ item, index }))
      .filter((x) => net(x.item.network))
      .sort((a, b) => lastOf(state, a.item) - lastOf(state, b.item) || a.index - b.index)
      .map((x) => x.item);
  const fb = sorted((n) => n === 'Facebook');
  const ig = sorted((n) => n === 'Instagram');
  const rest = sorted((n) => n === 'TikTok' || n === 'Threads');
  const lane: PlanItem[] = [];
  for (let i = 0; i < Math.max(fb.length, ig.length); i++) {
    const f = fb[i];
    const g = ig[i];
    if (f) lane.push(f);
    if (g) lane.push(g);
  }
  return lane.concat(rest);
}

export class RefreshEngine {
  readonly store: EngineStore;
  readonly deps: EngineDeps;
  private readonly mark: RefreshMark;
  private readonly cache: CacheContext;

  private readonly waiters = new Map<string, Waiter>();
  /** Source id → scrape commands sent whose result event has not arrived yet. */
  private readonly expected = new Map<string, number>();
  private refreshInFlight = false;
  private runGeneration = 0;
  private queuedFullRefresh = false;
  private windowTimer: unknown = undefined;
  private wakeTimer: unknown = undefined;
  private prefetchListTimer: unknown = undefined;
  private unlisten: (() => void | Promise<void>) | undefined;
  private started = false;
  private disposed = false;
  private startUpLoadDone = false;
  private longPauseAtShow = false;
  private session: { userId: string | null; sourcesSynced: boolean } | undefined;

  constructor(deps: EngineDeps, options: EngineOptions = {}) {
    this.deps = deps;
    this.mark = options.refreshMark ?? refreshMark;
    this.store = options.store ?? createEngineStore();
    this.cache = { kv: new KvQueue(deps), log: (level, line, ...d) => deps.log(level, line, ...d), now: () => deps.now() };
  }

  get state(): EngineState {
    return this.store.getState();
  }

  /** The page's key-value writes settle (tests, shutdown). */
  kvIdle(): Promise<void> {
    return this.cache.kv.idle();
  }

  // -------------------------------------------------------------------------
  // Lifecycle

  /**
   * The feed page is shown: computes the long-pause answer for the first run (before
   * anything marks activity) and listens to the result event.
   */
  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    this.longPauseAtShow = timeSinceActive(this.deps.local, this.deps.now()) > LONG_PAUSE_MS;
    try {
      const off = await this.deps.listen(EVENT_SCRAPED_POSTS, (raw) => this.onScrapedPostsEvent(raw));
      if (this.disposed) void this.stopListening(off);
      else this.unlisten = off;
    } catch (error) {
      this.deps.log('warn', `[RH] listen ${EVENT_SCRAPED_POSTS} failed:`, error);
    }
    if (this.hasScrapeable()) void this.startUpLoad();
  }

  /** The feed page goes away: every run counts as cancelled, timers are cleared. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const t of [this.windowTimer, this.wakeTimer, this.prefetchListTimer]) {
      if (t !== undefined) this.deps.clearTimer(t);
    }
    this.windowTimer = this.wakeTimer = this.prefetchListTimer = undefined;
    const off = this.unlisten;
    this.unlisten = undefined;
    if (off) void this.stopListening(off);
  }

  get isDisposed(): boolean {
    return this.disposed;
  }

  private async stopListening(off: () => void | Promise<void>): Promise<void> {
    try {
      await off();
    } catch {
      // a failure to unregister is ignored
    }
  }

  /** Whether the first run after showing the page is forced (inactive over the long pause). */
  get firstRunForced(): boolean {
    return this.longPauseAtShow;
  }

  // -------------------------------------------------------------------------
  // Inputs from the application root

  /** The current source lists and hidden set; starts the start-up load when it is due. */
  setSources(sources: SourceLists, hidden: ReadonlySet<string>): void {
    const before = this.state;
    if (before.sources === sources && before.hidden === hidden) return;
    this.store.update(() => ({ sources, hidden }));
    if (this.started && !this.disposed && !this.startUpLoadDone && this.hasScrapeable()) void this.startUpLoad();
    if (this.deps.android) this.schedulePrefetchList();
  }

  /**
   * The signed-in user or the completion of the cloud sync changed: with no user, or
   * once the sync has completed, the start-up load runs again on the next change of
   * the sources.
   */
  noteSession(userId: string | null, sourcesSynced: boolean): void {
    const prev = this.session;
    this.session = { userId, sourcesSynced };
    if (prev && prev.userId === userId && prev.sourcesSynced === sourcesSynced) return;
    if (userId === null || sourcesSynced) this.startUpLoadDone = false;
  }

  /** The add-profile flow starts its own scrape, so no start-up load is needed for it. */
  markStartUpLoadDone(): void {
    this.startUpLoadDone = true;
  }

  private hasScrapeable(): boolean {
    const s = this.state.sources;
    return networkTable.some((row) => s[row.key].some((src) => !!src.scrapeQuery));
  }

  // -------------------------------------------------------------------------
  // Logging helpers

  private emitLogs(entries: readonly LogEntry[]): void {
    for (const e of entries) this.deps.log(e.level, e.line, ...(e.detail ?? []));
  }

  private diag(event: DiagEvent): void {
    this.deps.recordDiag?.(event);
  }

  private emitDiag(events: readonly DiagEvent[]): void {
    for (const e of events) this.diag(e);
  }

  // -------------------------------------------------------------------------
  // Planning

  /** A plan that only records diagnostics. */
  silentPlan(): PlanResult {
    const plan = planScrapes(this.state, this.deps.now());
    this.emitDiag(plan.diag);
    return plan;
  }

  // -------------------------------------------------------------------------
  // Runs

  private cancelled(generation: number): boolean {
    return this.disposed || this.runGeneration !== generation;
  }

  /** Clears the module-wide mark so the next run is not debounced. */
  resetDebounce(): void {
    this.mark.lastRefreshAt = 0;
  }

  async runRefresh(options: RefreshOptions = {}): Promise<void> {
    if (this.disposed) return;
    const log = this.deps.log;
    if (this.refreshInFlight && !options.takeover) {
      if (options.force) this.queuedFullRefresh = true;
      log('info', `[RH] Refresh already in flight — ${options.force ? 'queued full refresh' : 'skipping'}`);
      return;
    }
    let now = this.deps.now();
    // The debounce is tested before a takeover replaces the run in flight, so a
    // debounced takeover never leaves a cancelled run holding the in-flight flag.
    if (!options.force && now - this.mark.lastRefreshAt < DEBOUNCE_MS) {
      log('info', `[RH] Refresh debounced — only ${now - this.mark.lastRefreshAt}ms since last refresh.`);
      return;
    }
    if (this.refreshInFlight && options.takeover) {
      log('info', '[RH] Refresh takeover — nahrádzam bežiaci refresh (zmena účtu/zdrojov)');
    }
    const generation = ++this.runGeneration;

    this.mark.lastRefreshAt = now;
    this.refreshInFlight = true;
    const plan = planScrapes(this.state, now, options);
    this.emitLogs(plan.logs);
    this.emitDiag(plan.diag);

    if (plan.nextWindowFreeAt > 0) {
      const delay = Math.max(plan.nextWindowFreeAt - now, WINDOW_TIMER_FLOOR_MS);
      if (this.windowTimer !== undefined) this.deps.clearTimer(this.windowTimer);
      this.windowTimer = this.deps.setTimer(() => {
        this.windowTimer = undefined;
        if (this.disposed || !(this.deps.isDocumentVisible?.() ?? true)) return;
        log('info', '[RH WINDOW] okno sa uvoľnilo — dosťahujem ďalšiu dávku');
        void this.runRefresh();
      }, delay);
    }

    const taken = plan.toScrape.length;
    const all = plan.allScrapeSources.length;
    log(
      'info',
      `[RH] Refresh started — ${taken}/${all} profile(s) to scrape${taken < all ? ` (throttle-skipped ${all - taken})` : ''}.`,
    );

    const connected = new Set(plan.allScrapeSources.map((i) => i.network));
    const networkStatus = {} as Record<Network, NetworkStatus>;
    for (const n of NETWORKS) networkStatus[n] = connected.has(n) ? 'connected' : 'empty';
    this.store.update((s) => {
      const reuse = s.lastPrefetchAppliedAt > 0 && now - s.lastPrefetchAppliedAt < BATCH_REUSE_MS;
      return {
        refreshing: true,
        ...(taken > 0 ? { currentBatchAt: reuse ? s.lastPrefetchAppliedAt : now } : {}),
        scrapingIds: new Set(plan.toScrape.map((i) => i.source.id)),
        scrapeTotal: taken,
        networkStatus,
      };
    });

    const sequential = sequentialLane(plan.toScrape.filter((i) => isPacedNetwork(i.network)), this.state);
    const parallel = plan.toScrape.filter((i) => !isPacedNetwork(i.network));
    try {
      await Promise.all([this.runSequentialLane(sequential, generation), this.runParallelLane(parallel, generation)]);
    } catch (error) {
      log('warn', '[RH] refresh lane failed:', error);
    } finally {
      if (this.runGeneration === generation) {
        now = this.deps.now();
        this.refreshInFlight = false;
        this.store.update(() => ({ lastUpdatedAt: now, refreshing: false, scrapeTotal: 0 }));
        this.silentPlan();
        if (this.queuedFullRefresh) {
          this.queuedFullRefresh = false;
          this.deps.setTimer(() => void this.runRefresh({ force: true }), 0);
        }
      }
    }
  }

  /** The refresh button and pull-to-refresh. */
  async manualRefresh(): Promise<void> {
    this.store.update(() => ({ manualRefreshBusy: true }));
    try {
      await this.runRefresh({ forceRss: true });
    } finally {
      this.store.update(() => ({ manualRefreshBusy: false }));
    }
  }

  /** A hidden source was shown again: refresh 50 ms later, without debounce. */
  refreshAfterSourceShown(): void {
    this.deps.setTimer(() => {
      if (this.disposed) return;
      this.resetDebounce();
      void this.runRefresh();
    }, SOURCE_SHOWN_DELAY_MS);
  }

  private isHidden(item: PlanItem): boolean {
    return this.state.hidden.has(hiddenKey(item.network, item.source.id));
  }

  private dropSpinners(ids: Iterable<string>): void {
    this.store.update((s) => {
      const next = withoutMembers(s.scrapingIds, ids);
      return next === s.scrapingIds ? null : { scrapingIds: next };
    });
  }

  private async runSequentialLane(items: readonly PlanItem[], generation: number): Promise<void> {
    const queue = [...items];
    let k = 0;
    let tI = 0;
    let tF = 0;
    const log = this.deps.log;
    while (queue.length > 0) {
      if (this.cancelled(generation)) return;
      const item = queue.shift() as PlanItem;
      if (this.isHidden(item)) {
        this.dropSpinners([item.source.id]);
        continue;
      }
      const network = item.network;
      if ((this.state.cooldownUntil.get(network) ?? 0) > this.deps.now()) {
        const dropped = [item, ...queue.filter((i) => i.network === network)];
        for (let i = queue.length - 1; i >= 0; i--) if ((queue[i] as PlanItem).network === network) queue.splice(i, 1);
        log('info', `[RH QUEUE] ${network} cooldown active — skipping ${dropped.length} profile(s)`);
        this.dropSpinners(dropped.map((i) => i.source.id));
        continue;
      }
      if (isIgLike(network) && tI > 0) {
        const gap =
          k >= IG_LATE_THRESHOLD
            ? IG_GAP_LATE_BASE_MS + this.deps.random() * IG_GAP_LATE_RANDOM_MS
            : IG_GAP_EARLY_BASE_MS + this.deps.random() * IG_GAP_EARLY_RANDOM_MS;
        const wait = tI + gap - this.deps.now();
        if (wait > 0) {
          log('info', `[RH QUEUE] IG jitter ${Math.round(wait)}ms before next IG-like profile`);
          await this.deps.sleep(wait);
          if (this.cancelled(generation)) return;
        }
      }
      if (network === 'Facebook' && tF > 0) {
        const wait = tF + FB_GAP_BASE_MS + this.deps.random() * FB_GAP_RANDOM_MS - this.deps.now();
        if (wait > 0) {
          log('info', `[RH QUEUE] FB jitter ${Math.round(wait)}ms before next FB profile`);
          await this.deps.sleep(wait);
          if (this.cancelled(generation)) return;
        }
      }
      await this.scrapeOne(item);
      if (network === 'Facebook') tF = this.deps.now();
      if (isIgLike(network)) {
        k += 1;
        tI = this.deps.now();
      }
    }
  }

  private async runParallelLane(items: readonly PlanItem[], generation: number): Promise<void> {
    let cursor = 0;
    const worker = async (): Promise<void> => {
      while (cursor < items.length) {
        if (this.cancelled(generation)) return;
        const item = items[cursor++] as PlanItem;
        if (this.isHidden(item)) {
          this.dropSpinners([item.source.id]);
          continue;
        }
        await this.scrapeOne(item);
      }
    };
    const n = Math.min(PARALLEL_WORKERS, items.length);
    await Promise.all(Array.from({ length: n }, worker));
  }

  private backdate(item: PlanItem): void {
    const now = this.deps.now();
    const at = now - (networkRow(item.network).minAgeMs - RETRY_DELAY_MS);
    this.store.update((s) => ({ lastScrapedAt: withEntry(s.lastScrapedAt, item.source.id, at) }));
  }

  private expect(sourceId: string): void {
    this.expected.set(sourceId, (this.expected.get(sourceId) ?? 0) + 1);
  }

  private unexpect(sourceId: string): boolean {
    const n = this.expected.get(sourceId) ?? 0;
    if (n <= 1) this.expected.delete(sourceId);
    else this.expected.set(sourceId, n - 1);
    return n > 0;
  }

  /** Scrapes one source: resolves when its result was handled, it timed out or its command failed. */
  scrapeOne(item: PlanItem): Promise<void> {
    const { source, network } = item;
    const id = source.id;
    const query = source.scrapeQuery ?? '';
    const log = this.deps.log;
    const existing = this.waiters.get(id);
    if (existing) {
      log('info', `[RH QUEUE] ${query} (${network}) už beží — čakám na výsledok`);
      return new Promise((resolve) => existing.attach(resolve));
    }
    return new Promise<void>((resolve) => {
      const waiter = makeWaiter(resolve);
      waiter.timer = this.deps.setTimer(() => {
        const stillThis = this.waiters.get(id) === waiter;
        if (stillThis) this.waiters.delete(id);
        const seconds = SCRAPE_TIMEOUT_MS / 1000;
        log('warn', `[RH QUEUE] ${query} (${network}) timed out after ${seconds}s`);
        this.diag({ event: 'timeout', network, source: query, detail: `${seconds}s` });
        this.dropSpinners([id]);
        if (stillThis && isPacedNetwork(network)) this.backdate(item);
        if (stillThis) waiter.complete();
        else resolve();
      }, SCRAPE_TIMEOUT_MS);
      this.waiters.set(id, waiter);

      if (isPacedNetwork(network)) {
        const now = this.deps.now();
        this.store.update((s) => {
          const kept = (s.recentScrapes.get(network) ?? []).filter((t) => now - t < SCRAPE_WINDOW_MS);
          return { recentScrapes: withEntry(s.recentScrapes, network, [...kept, now]) };
        });
      }

      this.expect(id);
      this.deps
        .invoke(CMD_SCRAPE, { network, profileName: query, sourceId: id, quick: false })
        .catch((error: unknown) => {
          this.unexpect(id);
          log('warn', `[RH] invoke failed for "${source.nazov}":`, error);
          if (isPacedNetwork(network)) this.backdate(item);
          this.diag({ event: 'invoke_error', network, source: query, detail: errorText(error) });
          const stored = this.waiters.get(id);
          if (stored) {
            this.deps.clearTimer(stored.timer);
            this.waiters.delete(id);
            this.dropSpinners([id]);
            stored.complete();
          }
        });
    });
  }

  // -------------------------------------------------------------------------
  // Cooldowns

  scheduleCooldownWake(): void {
    if (this.wakeTimer !== undefined) this.deps.clearTimer(this.wakeTimer);
    this.wakeTimer = undefined;
    if (this.disposed) return;
    const now = this.deps.now();
    let earliest = Infinity;
    for (const end of this.state.cooldownUntil.values()) if (end > now && end < earliest) earliest = end;
    if (earliest === Infinity) return;
    this.wakeTimer = this.deps.setTimer(() => {
      this.wakeTimer = undefined;
      if (this.disposed) return;
      this.deps.log('info', '[RH COOLDOWN] pauza skončila — dosťahujem preskočené profily');
      void this.runRefresh();
    }, earliest - now + WAKE_MARGIN_MS);
  }

  // -------------------------------------------------------------------------
  // Results

  /** The listener of "rh-scraped-posts": checks the payload, then handles it. */
  onScrapedPostsEvent(raw: unknown): void {
    if (this.disposed) return;
    const check = readScrapedPayload(raw);
    if (!check.ok) {
      this.deps.log('warn', `[RH] Ignoring malformed scrape result: ${check.reason}`);
      return;
    }
    const { payload } = check;
    if (!this.unexpect(payload.sourceId) && !this.waiters.has(payload.sourceId)) {
      this.deps.log('warn', `[RH] Ignoring unrequested result for ${payload.sourceId} (${payload.network})`);
      return;
    }
    if (check.cut > 0) {
      this.deps.log('warn', `[RH] Result for ${payload.sourceId} carried ${check.cut} post(s) over the limit; cut`);
    }
    this.handleScrapedPosts(payload);
  }

  /** Handles one checked result, merged into the latest state. */
  handleScrapedPosts(payload: ScrapedPostsPayload): void {
    const now = this.deps.now();
    const id = payload.sourceId;

    // 1. Release the waiter.
    const waiter = this.waiters.get(id);
    if (waiter) {
      this.deps.clearTimer(waiter.timer);
      this.waiters.delete(id);
      waiter.complete();
    }

    // 2. The source must still exist. One removed or listed under a new id (the sign-in
    // sync, an added profile's cloud row) still loses its spinner: a run counts it done
    // by now, and a spinner left behind would keep the page loading until the next run.
    const state = this.state;
    const source = findSource(state.sources, payload.network, id);
    if (!source) {
      this.deps.log('info', `[RH] Discarding late posts for removed source ${id} (${payload.network})`);
      this.dropSpinners([id]);
      return;
    }

    const outcome = processResult({
      payload,
      source,
      shown: state.postsBySource.get(id),
      currentBatchAt: state.currentBatchAt,
      now,
    });
    this.emitDiag(outcome.diag.slice(0, 1));
    this.emitLogs(outcome.logs);
    this.emitDiag(outcome.diag.slice(1));
    for (const [key, name] of outcome.podcastNames) this.deps.setPodcastName?.(key, name);

    const rateLimited = payload.status === 'rate_limited';
    const sourceStatus: SourceStatus | undefined =
      payload.status === 'private' || payload.status === 'not_found' ? payload.status : undefined;

    this.store.update((s) => {
      const patch: { -readonly [K in keyof EngineState]?: EngineState[K] } = {
        sourceStatus: sourceStatus ? withEntry(s.sourceStatus, id, sourceStatus) : withoutEntry(s.sourceStatus, id),
        lastScrapedAt: withEntry(s.lastScrapedAt, id, payload.fetchedAt ?? now),
        scrapingIds: withoutMembers(s.scrapingIds, [id]),
      };
      if (outcome.store) patch.postsBySource = withEntry(s.postsBySource, id, outcome.posts);
      if (rateLimited) patch.cooldownUntil = withEntry(s.cooldownUntil, payload.network, now + COOLDOWN_MS);
      return patch;
    });

    if (outcome.store) void persistPostsEnvelope(this.cache, id, outcome.posts, now);
    if (rateLimited) {
      void persistCooldowns(this.cache, this.state.cooldownUntil);
      this.deps.log('warn', `[RH THROTTLE] ${payload.network} rate-limited → cooldown ${COOLDOWN_MS / 60_000}min`);
      this.scheduleCooldownWake();
    }
  }

  // -------------------------------------------------------------------------
  // Start-up load and prefetch

  async startUpLoad(): Promise<void> {
    this.startUpLoadDone = true;
    const ids: string[] = [];
    const sources = this.state.sources;
    for (const row of networkTable) for (const s of sources[row.key]) if (s.scrapeQuery) ids.push(s.id);

    const [envelopes, cooldowns] = await Promise.all([
      Promise.all(ids.map((id) => loadPostsEnvelope(this.cache, id))),
      loadCooldowns(this.cache),
    ]);
    if (this.disposed) return;

    const loaded: [string, PostsEnvelope][] = [];
    ids.forEach((id, i) => {
      const env = envelopes[i];
      if (env && env.posts.length > 0) loaded.push([id, env]);
    });

    // One-time reset of the batch marks stored by earlier versions.
    if (!blocksResetDone(this.deps.local)) {
      for (let i = 0; i < loaded.length; i++) {
        const [id, env] = loaded[i] as [string, PostsEnvelope];
        const posts = env.posts.map((p) => {
          if (p.batchAt === undefined) return p;
          const { batchAt: _dropped, ...rest } = p;
          return rest;
        });
        loaded[i] = [id, { savedAt: env.savedAt, posts }];
        void persistPostsEnvelope(this.cache, id, posts, env.savedAt);
      }
      setBlocksResetDone(this.deps.local);
    }

    // Merged into the latest state: a result that arrived first wins.
    this.store.update((s) => {
      const lastScrapedAt = new Map(s.lastScrapedAt);
      const postsBySource = new Map(s.postsBySource);
      for (const [id, env] of loaded) {
        lastScrapedAt.set(id, Math.max(lastScrapedAt.get(id) ?? 0, env.savedAt));
        if (!postsBySource.has(id)) postsBySource.set(id, env.posts);
      }
      return { lastScrapedAt, postsBySource };
    });
    this.deps.log('info', `[RH CACHE] hydrated ${loaded.length}/${ids.length} sources from disk`);

    if (cooldowns && cooldowns.size > 0) {
      this.store.update((s) => {
        const merged = new Map(s.cooldownUntil);
        for (const [n, end] of cooldowns) merged.set(n, Math.max(merged.get(n) ?? 0, end));
        return { cooldownUntil: merged };
      });
      this.deps.log('info', `[RH COOLDOWN] loaded ${cooldowns.size} from disk`);
      this.scheduleCooldownWake();
      this.silentPlan();
    }

    await this.takePrefetch();
    if (this.disposed) return;

    this.deps.log('info', '[RH] Source-arrival refresh — first scrape-able sources');
    this.resetDebounce();
    const force = this.longPauseAtShow;
    this.longPauseAtShow = false;
    void this.runRefresh(force ? { takeover: true, force: true } : { takeover: true });
  }

  /** Prefetched results (Android builds only; on the desktop it resolves at once). */
  async takePrefetch(): Promise<void> {
    if (!this.deps.android) return;
    try {
      const answer = await this.deps.invoke(CMD_TAKE_PREFETCH);
      if (!isPlainObject(answer) || !Array.isArray(answer.items) || answer.items.length === 0) return;
      const fetchedAt = typeof answer.fetchedAt === 'number' && Number.isFinite(answer.fetchedAt) ? answer.fetchedAt : undefined;
      this.deps.log('info', `[RH PREFETCH] applying ${answer.items.length} prefetched source(s)`);
      const now = this.deps.now();
      this.store.update(() => ({ lastPrefetchAppliedAt: now, currentBatchAt: now }));
      for (const item of answer.items) {
        const check = readScrapedPayload(isPlainObject(item) && fetchedAt !== undefined ? { ...item, fetchedAt } : item);
        if (check.ok) this.handleScrapedPosts(check.payload);
      }
    } catch (error) {
      this.deps.log('warn', '[RH PREFETCH] take failed:', error);
    }
  }

  private schedulePrefetchList(): void {
    if (this.prefetchListTimer !== undefined) this.deps.clearTimer(this.prefetchListTimer);
    this.prefetchListTimer = this.deps.setTimer(() => {
      this.prefetchListTimer = undefined;
      if (this.disposed) return;
      const sources = buildPrefetchSources(this.state.sources, this.state.hidden);
      this.deps.invoke(CMD_PREFETCH_SAVE_SOURCES, { sources }).catch(() => undefined);
      const local = this.deps.local;
      if (sources.length === 0 || !local) return;
      try {
        if (local.getItem(RSS_NOTIFY_KEY) !== null) return;
        local.setItem(RSS_NOTIFY_KEY, '1');
      } catch {
        return;
      }
      this.deps.invoke(CMD_SET_RSS_NOTIFICATIONS, { enabled: true }).catch(() => undefined);
    }, PREFETCH_LIST_DELAY_MS);
  }

  // -------------------------------------------------------------------------
  // Operations of other flows on the engine's state

  /**
   * The add-profile flow's scrape of a newly added source (its final id known): the
   * network connects, a batch of its own when the current one is over 120 s old, a
   * spinner for 30 s at most, and the command.
   */
  async scrapeAddedSource(network: Network, source: Source): Promise<void> {
    const now = this.deps.now();
    const id = source.id;
    this.store.update((s) => ({
      networkStatus: { ...s.networkStatus, [network]: 'connected' },
      ...(now - s.currentBatchAt > BATCH_REUSE_MS ? { currentBatchAt: now } : {}),
      scrapingIds: withMember(s.scrapingIds, id),
    }));
    this.deps.log('info', `[RH] Adding "${source.nazov}" (${network}) → triggering scrape...`);
    this.deps.setTimer(() => this.dropSpinners([id]), ADDED_SOURCE_SPINNER_MS);
    this.expect(id);
    try {
      await this.deps.invoke(CMD_SCRAPE, { network, profileName: source.scrapeQuery ?? '', sourceId: id });
    } catch (error) {
      this.unexpect(id);
      this.deps.log('warn', `[RH] rh_scrape_profile failed for ${source.nazov}:`, error);
      this.dropSpinners([id]);
    }
  }

  /** The add-profile flow marks a new source so its older posts show for a day. */
  markFirstLoad(sourceId: string): void {
    markFirstLoad(this.deps.local, sourceId, this.deps.now());
  }

  /** A source was removed: its cache, shown posts, status and spinner go. */
  forgetSource(sourceId: string): void {
    void removePostsEnvelope(this.cache, sourceId);
    this.store.update((s) => ({
      postsBySource: withoutEntry(s.postsBySource, sourceId),
      sourceStatus: withoutEntry(s.sourceStatus, sourceId),
      scrapingIds: withoutMembers(s.scrapingIds, [sourceId]),
    }));
  }

  /** The timeline of the viewed feed from the current state. */
  compose(filter: FeedFilter): FeedPost[] {
    const now = this.deps.now();
    const s = this.state;
    return composeFeed({
      postsBySource: s.postsBySource,
      sources: s.sources,
      hidden: s.hidden,
      viewedFeed: filter.viewedFeed,
      feedLocked: filter.feedLocked,
      hasRecentFirstLoad: firstLoadLookup(this.deps.local, now),
      now,
      log: filter.log,
    });
  }
}

export function createRefreshEngine(deps: EngineDeps, options: EngineOptions = {}): RefreshEngine {
  return new RefreshEngine(deps, options);
}
