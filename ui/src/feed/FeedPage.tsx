// The signed-in page: header, status line, sources panel with the status bar, the
// notices, and the timeline shown through the new-post hold, 20 posts at a time.
// The refresh engine lives here for as long as the page is shown.

import type { SupabaseClient } from '@supabase/supabase-js';
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { UserMenu } from '../account/UserMenu';
import { appDiagnostics } from '../diag/appDiagnostics';
import { initialEngineState } from '../engine/store';
import { networkTable, type Network } from '../engine/networks';
import type { DiagEvent, FeedPost } from '../engine/types';
import { useRefreshEngine } from '../engine/useRefreshEngine';
import { feedOptions as feedChoiceOptions, filterLists } from '../feeds/feedModel';
import { FeedTabs } from '../feeds/FeedTabs';
import { useCustomFeeds } from '../feeds/useCustomFeeds';
import { useHowto } from '../howto/HowtoProvider';
import { FeedLockDialog } from '../lock/FeedLockDialog';
import { useFeedLock } from '../lock/useFeedLock';
import { invoke } from '../native/bridge';
import { openLink } from '../native/openLink';
import { PostCard } from '../posts/PostCard';
import { formatRelativeTime } from '../posts/relativeTime';
import { setSourceAlias, useSourceAliasVersion } from '../sources/aliases';
import { createCloudSources } from '../sources/cloud';
import type { SourcesStore } from '../sources/listsStore';
import { addSource, removeSource, toggleSource, type SourceOpsContext } from '../sources/operations';
import { SourcesPanel } from '../sources/panel/SourcesPanel';
import { browserLanguages } from '../sources/newsCountry';
import { getPodcastName, setPodcastName } from '../sources/podcastNames';
import type { ProfileLinkResult } from '../sources/profileLink';
import { readProfileInput } from '../sources/readProfile';
import { SharedProfileDialog } from '../sources/SharedProfileDialog';
import { applySignInDefaults } from '../sources/signInDefaults';
import { glassStyle } from '../theme/palette';
import { createWatchSync, makeThumbnail } from '../watch/watchSync';
import { useTheme } from '../theme/ThemeProvider';
import type { WatchTarget } from '../app/AppRoot';
import { LoadingProgress } from './LoadingProgress';
import { Preloader } from './Preloader';
import { PullToRefresh } from './PullToRefresh';
import { StatusBar } from './StatusBar';
import { useFeedNotices } from './notices';
import { usePostAliases } from './usePostAliases';
import { useNewPostHold } from './useNewPostHold';
import { PAGE_SIZE, WATCH_WAIT_MS, watchStep } from './watchTarget';
import './feedPage.css';

export interface FeedPageProps {
  client: SupabaseClient;
  userId: string;
  email: string;
  authLoaded: boolean;
  sources: SourcesStore;
  onOpenSettings(): void;
  onLogout(): void;
  onDeleteAccount(): void;
  /** A shared profile link waiting for confirmation. */
  pendingShare: ProfileLinkResult | null;
  onShareClosed(): void;
  watchTarget: WatchTarget | null;
  onWatchDone(): void;
}

const SLOW_LOAD_MS = 3_000;
const END_MARGIN = '800px 0px';
const WATCH_SYNC_DELAY_MS = 3_000;

// One digest sender for the interface's lifetime: it remembers what it sent last.
const syncWatch = createWatchSync({
  invoke: (cmd, args) => invoke<unknown>(cmd, args),
  makeThumbnail,
  thumbs: new Map(),
  log: console,
});

const recordDiag = (event: DiagEvent) => appDiagnostics().recordDiag(event);

const lookups = {
  invoke: (cmd: string, args: Record<string, unknown>) => invoke<unknown>(cmd, args),
  getPodcastName,
  setPodcastName,
  log: console,
};

export function FeedPage(props: FeedPageProps) {
  const { client, userId, email, sources, pendingShare, onShareClosed, watchTarget, onWatchDone } = props;
  const { t, i18n } = useTranslation();
  const { colors } = useTheme();
  const engineOverrides = useMemo(() => ({ setPodcastName, recordDiag }), []);
  // Diagnostics follow the signed-in user, and stop with the page (sign-out).
  useEffect(() => {
    void appDiagnostics().initDiag(userId);
    return () => void appDiagnostics().initDiag(null);
  }, [userId]);
  const engine = useRefreshEngine(sources, engineOverrides);
  const idle = useMemo(() => initialEngineState(), []);
  const subscribeEngine = useCallback(
    (l: () => void) => (engine ? engine.store.subscribe(l) : () => undefined),
    [engine],
  );
  const engineState = useSyncExternalStore(subscribeEngine, () => (engine ? engine.store.getState() : idle));
  const sourcesState = useSyncExternalStore(sources.subscribe, sources.get);
  const { lists, hidden, synced } = sourcesState;
  const howto = useHowto();
  const lock = useFeedLock();
  const feedLocked = lock.locked;
  const [lockDialogOpen, setLockDialogOpen] = useState(false);
  const openLockDialog = useCallback(() => setLockDialogOpen(true), []);

  // --- Custom feeds: the viewed one narrows the panel, the timeline and the notices ---
  const feeds = useCustomFeeds(client, userId, sources, { locked: feedLocked, lockedFeedId: lock.lockedFeedId });
  const { assignSourceToFeed, deleteFeed } = feeds;
  const viewedFeedId = feeds.viewed.id;
  const viewedFeed = feeds.viewed.sourceIds;
  const feedKey = viewedFeedId;
  const viewedLists = useMemo(() => filterLists(lists, viewedFeed), [lists, viewedFeed]);
  const feedOptions = useMemo(
    () => feedChoiceOptions(feeds.loaded, feeds.feeds, t('feeds.master')),
    [feeds.loaded, feeds.feeds, t],
  );

  // --- Source operations -------------------------------------------------------------
  const userRef = useRef<string | null>(userId);
  userRef.current = userId;
  // Work still running after sign-out must not act for the user who left.
  useEffect(() => {
    userRef.current = userId;
    return () => {
      userRef.current = null;
    };
  }, [userId]);
  const cloud = useMemo(() => createCloudSources(client, () => userRef.current, console), [client]);
  const ops = useMemo<SourceOpsContext>(
    () => ({
      store: sources,
      userId: () => userRef.current,
      cloud,
      engine,
      feedLocked: () => feedLocked,
      now: () => Date.now(),
      log: console,
      feeds: feeds.placement,
    }),
    [sources, cloud, engine, feedLocked, feeds.placement],
  );

  useEffect(() => {
    engine?.noteSession(userId, synced);
  }, [engine, userId, synced]);

  // The sign-in defaults, once per sign-in, as soon as the lists are synced.
  const defaultsFor = useRef<string | null>(null);
  useEffect(() => {
    if (!engine || !synced || defaultsFor.current === userId) return;
    defaultsFor.current = userId;
    void applySignInDefaults(ops, { languages: browserLanguages(), arm: howto.arm });
  }, [engine, synced, userId, ops, howto.arm]);

  // The add-feed tour whenever a user is here; the move tour once there is a feed to move to.
  const { armPlus, armMove } = howto;
  useEffect(() => armPlus(), [userId, armPlus]);
  const hasCustomFeed = feeds.loaded && feeds.feeds.length > 0;
  useEffect(() => {
    if (hasCustomFeed) armMove();
  }, [userId, hasCustomFeed, armMove]);

  const onAddSource = useCallback(
    (network: Network, name: string, scrapeQuery: string) => addSource(ops, network, name, scrapeQuery),
    [ops],
  );
  const submitFor = useCallback(
    (network: Network) => (text: string) => readProfileInput(network, text, lookups, onAddSource),
    [onAddSource],
  );
  const onToggleSource = useCallback((key: string) => void toggleSource(ops, key), [ops]);
  // In a custom feed the row's remove only takes the source out of that feed.
  const onRemoveSource = useCallback(
    (network: Network, id: string) =>
      void (viewedFeedId !== null ? assignSourceToFeed(id, null) : removeSource(ops, network, id)),
    [ops, viewedFeedId, assignSourceToFeed],
  );
  const onMoveSource = useCallback(
    (id: string, feedId: string | null) => void assignSourceToFeed(id, feedId),
    [assignSourceToFeed],
  );
  const onDeleteFeed = useCallback(
    (feedId: string, withProfiles: boolean) =>
      deleteFeed(feedId, withProfiles, (network, id) => removeSource(ops, network, id)),
    [ops, deleteFeed],
  );
  const onPushAlias = useCallback(
    (network: Network, identity: string, alias: string) => cloud.pushSourceAlias(network, identity, alias),
    [cloud],
  );

  // Picking a network in the status bar focuses its section, again on a second pick.
  const [focusNetwork, setFocusNetwork] = useState<Network | null>(null);
  const onClickNetwork = useCallback((network: Network) => {
    setFocusNetwork(null);
    setTimeout(() => setFocusNetwork(network), 0);
  }, []);

  // --- Timeline ------------------------------------------------------------------
  const aliasVersion = useSourceAliasVersion();
  const composed = useMemo(
    () => (engine ? engine.compose({ viewedFeed, feedLocked, log: (line) => console.log(line) }) : []),
    // The engine reads its own state; these are the inputs that change it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [engine, engineState.postsBySource, engineState.sources, engineState.hidden, userId, feedLocked, viewedFeed],
  );
  const named = usePostAliases(composed, lists, aliasVersion);

  // The watch digest, once the composed list has stayed the same for a moment.
  useEffect(() => {
    if (!engine) return;
    const timer = setTimeout(() => void syncWatch(composed), WATCH_SYNC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [engine, composed]);
  const { shown, held, showNow } = useNewPostHold(named, feedKey);

  const [visibleCount, setVisibleCount] = useState(PAGE_SIZE);
  useEffect(() => setVisibleCount(PAGE_SIZE), [feedKey]);
  const hasMore = shown.length > visibleCount;
  const endRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const marker = endRef.current;
    if (!hasMore || !marker || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setVisibleCount((n) => n + PAGE_SIZE);
      },
      { rootMargin: END_MARGIN },
    );
    io.observe(marker);
    return () => io.disconnect();
  }, [visibleCount, hasMore]);

  useWatchTarget(watchTarget, shown, visibleCount, setVisibleCount, onWatchDone);

  // --- Notices -------------------------------------------------------------------
  const notices = useFeedNotices({
    lists,
    hidden,
    viewedFeed,
    feedLocked,
    composedEmpty: composed.length === 0,
    sourceStatus: engineState.sourceStatus,
    scrapingCount: engineState.scrapingIds.size,
  });
  const scraping = engineState.scrapingIds.size > 0;
  const scrapeDone = Math.max(0, engineState.scrapeTotal - engineState.scrapingIds.size);
  const slowLoad = useDelayedFlag(notices.loading, SLOW_LOAD_MS);

  const sourceCounts = useMemo(() => {
    const counts = {} as Record<Network, number>;
    for (const row of networkTable) counts[row.wire] = lists[row.key].length;
    return counts;
  }, [lists]);

  const refreshBusy = engineState.manualRefreshBusy || scraping;
  const manualRefresh = useCallback(async () => {
    await engine?.manualRefresh();
  }, [engine]);

  let statusLine: string;
  if (scraping) {
    statusLine =
      engineState.scrapeTotal > 0
        ? t('feed.loadingProgress', { done: scrapeDone, total: engineState.scrapeTotal })
        : t('feed.loadingPosts');
  } else if (engineState.lastUpdatedAt !== null) {
    statusLine = t('feed.updatedAgo', {
      time: formatRelativeTime(engineState.lastUpdatedAt, Date.now(), t, i18n.language),
    });
  } else {
    statusLine = t('feed.ready');
  }

  const confirmShare = useCallback(
    (alias?: string) => {
      const share = pendingShare;
      onShareClosed();
      // While locked nothing is added, not even the name typed for it.
      if (!share || !share.ok || feedLocked) return;
      const typed = alias?.trim() ?? '';
      if (typed !== '') setSourceAlias(share.network, share.identifier, typed);
      addSource(ops, share.network, share.identifier, share.identifier).then(
        () => {
          if (typed !== '') void cloud.pushSourceAlias(share.network, share.identifier, typed);
        },
        (err: unknown) => console.warn('[RH] addSource via share failed:', err),
      );
    },
    [pendingShare, onShareClosed, ops, cloud, feedLocked],
  );

  const textNotice = { textAlign: 'center' as const, fontSize: 14, padding: '40px 0', color: colors.muted, margin: 0 };

  return (
    <PullToRefresh onRefresh={manualRefresh}>
      <main data-page="feed" className="rh-feed-column">
        <header className="rh-feed-header">
          <div style={{ ...glassStyle(colors, false, 26) }} className="rh-feed-brand">
            <img src="/RavloHub_mark.svg" alt="" height={34} width={34} />
            <h1 className="rh-feed-title" style={{ color: colors.fg }}>
              RavloHub
            </h1>
          </div>
          <div className="rh-feed-actions">
            <button
              type="button"
              className="rh-refresh-button"
              aria-label={t('feed.refreshButton')}
              title={t('feed.refreshButton')}
              disabled={refreshBusy}
              onClick={() => void manualRefresh()}
              style={{ ...glassStyle(colors, false, 22), color: colors.fg }}
              data-busy={refreshBusy ? 'yes' : 'no'}
            >
              <RefreshIcon spinning={refreshBusy} />
            </button>
            <span data-testid="account-email" className="rh-visually-hidden">
              {email}
            </span>
            {props.authLoaded && (
              <UserMenu
                email={email}
                onLogout={props.onLogout}
                onOpenSettings={props.onOpenSettings}
                onDeleteAccount={props.onDeleteAccount}
                onOpenFeedLock={openLockDialog}
                onToggleTour={howto.toggle}
                locked={feedLocked}
              />
            )}
          </div>
        </header>

        <div className="rh-feed-status" style={{ color: colors.muted }}>
          <span data-testid="status-line" aria-live="polite">
            {statusLine}
          </span>
          {feedLocked && (
            <button
              type="button"
              className="rh-safe-mode-button"
              data-testid="safe-mode-button"
              onClick={openLockDialog}
              style={{ color: colors.accent }}
            >
              {t('settings.safeTitle')}
            </button>
          )}
        </div>

        {feeds.loaded && !feedLocked && (
          <FeedTabs
            feeds={feeds.feeds}
            allSourcesLabel={t('feeds.master')}
            viewedFeedId={viewedFeedId}
            onSelect={feeds.selectFeed}
            onCreate={feeds.createFeed}
            onRename={feeds.renameFeed}
            onDelete={onDeleteFeed}
            onReorder={(ids) => void feeds.reorderFeeds(ids)}
          />
        )}

        {!feedLocked && (
          <SourcesPanel
            sources={viewedLists}
            hiddenIds={hidden}
            scrapingIds={engineState.scrapingIds}
            focusNetwork={focusNetwork}
            feedOptions={feedOptions}
            feedOfSource={feeds.feedOfSource}
            tourTarget={howto.running && !howto.fast ? howto.current : null}
            statusSlot={
              <StatusBar
                status={engineState.networkStatus}
                sourceCounts={sourceCounts}
                refreshing={engineState.refreshing || scraping}
                scrapeTotal={engineState.scrapeTotal}
                scrapeDone={scrapeDone}
                onClickNetwork={onClickNetwork}
              />
            }
            onToggleSource={onToggleSource}
            onAddSource={onAddSource}
            submitFor={submitFor}
            onRemoveSource={onRemoveSource}
            onMoveSource={onMoveSource}
            onPushAlias={onPushAlias}
          />
        )}

        {notices.noSources && <p style={textNotice}>{t('feed.noSources')}</p>}
        {notices.loading && !slowLoad && <Preloader />}
        {notices.loading && slowLoad && <LoadingProgress done={scrapeDone} total={engineState.scrapeTotal} />}
        {notices.emptyCustomFeed && <p style={textNotice}>{t('feeds.emptyFeed')}</p>}
        {notices.allSwitchedOff && <p style={textNotice}>{t('feed.allHidden')}</p>}
        {notices.noPostsLoaded && (
          <p style={textNotice} data-testid="no-posts">
            {t('feed.noPostsLoaded')}
            <br />
            {t('feed.noPostsHint')}
          </p>
        )}
        {notices.profiles.map((n) => (
          <div
            key={n.source.id}
            data-testid={n.status === 'private' ? 'private-notice' : 'not-found-notice'}
            className="rh-profile-notice"
            style={{ ...glassStyle(colors, false, 20), color: colors.fg }}
          >
            <div className="rh-profile-notice-head" style={{ color: colors.muted }}>
              {networkTable.find((r) => r.wire === n.network)?.displayName} · {n.name}
            </div>
            <div>{n.status === 'private' ? t('errors.privateProfile') : t('errors.profileNotFound')}</div>
          </div>
        ))}

        {held > 0 && (
          <button
            type="button"
            className="rh-new-posts-pill"
            style={{ background: colors.accent }}
            onClick={() => {
              showNow();
              window.scrollTo({ top: 0, behavior: 'smooth' });
            }}
          >
            {t('feed.newPosts', { count: held })}
          </button>
        )}

        <PostList posts={shown} count={visibleCount} locked={feedLocked} />

        {hasMore ? (
          <div ref={endRef} data-testid="feed-end-marker" style={{ height: 1 }} />
        ) : (
          composed.length > 0 && <p style={textNotice}>{t('feed.endOfFeed')}</p>
        )}

        {lockDialogOpen && <FeedLockDialog email={email} onClose={() => setLockDialogOpen(false)} />}
        {pendingShare && <SharedProfileDialog result={pendingShare} onClose={onShareClosed} onConfirm={confirmShare} />}
      </main>
    </PullToRefresh>
  );
}

/** The visible part of the shown list; each card re-renders only when its post changes. */
const PostList = memo(function PostList(props: { posts: readonly FeedPost[]; count: number; locked: boolean }) {
  const visible = props.posts.slice(0, props.count);
  return (
    <div className="rh-post-list" data-testid="post-list">
      {visible.map((post) => (
        <div key={post.id} id={`rh-post-${post.id}`} className="rh-post-wrapper">
          <PostCard post={post} locked={props.locked} />
        </div>
      ))}
    </div>
  );
});

function RefreshIcon({ spinning }: { spinning: boolean }) {
  return (
    <svg
      className={spinning ? 'rh-refresh-spin' : undefined}
      width="20"
      height="20"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M21 12a9 9 0 1 1-2.64-6.36" />
      <path d="M21 4v5h-5" />
    </svg>
  );
}

/** True once `on` has held for `delayMs`; false again as soon as it ends. */
function useDelayedFlag(on: boolean, delayMs: number): boolean {
  const [flag, setFlag] = useState(false);
  useEffect(() => {
    if (!on) {
      setFlag(false);
      return;
    }
    const timer = setTimeout(() => setFlag(true), delayMs);
    return () => clearTimeout(timer);
  }, [on, delayMs]);
  return flag;
}

function useWatchTarget(
  target: WatchTarget | null,
  shown: readonly FeedPost[],
  visibleCount: number,
  setVisibleCount: (n: number) => void,
  onDone: () => void,
): void {
  const wait = useRef<ReturnType<typeof setTimeout> | null>(null);
  /** The target the pending wait belongs to: a newer link replaces it. */
  const waitingFor = useRef<WatchTarget | null>(null);
  const doneRef = useRef(onDone);
  doneRef.current = onDone;

  useEffect(() => {
    if (!target) return;
    const step = watchStep(target.id, shown, visibleCount);
    if (step.kind === 'raise') {
      setVisibleCount(step.visibleCount);
      return;
    }
    if (step.kind === 'found') {
      if (wait.current !== null) clearTimeout(wait.current);
      wait.current = null;
      const { id, play } = target;
      requestAnimationFrame(() => {
        const el = document.getElementById(`rh-post-${id}`);
        if (!el) return;
        el.scrollIntoView({ behavior: 'smooth', block: 'start' });
        el.animate?.([{ opacity: 0.45 }, { opacity: 1 }], { duration: 700 });
        if (play) {
          const audio = el.querySelector('audio');
          audio?.play().catch((reason: unknown) => console.log('[RH] watch play blocked:', reason));
        }
      });
      doneRef.current();
      return;
    }
    if (wait.current !== null) {
      if (waitingFor.current === target) return;
      clearTimeout(wait.current);
    }
    const url = target.url;
    waitingFor.current = target;
    wait.current = setTimeout(() => {
      wait.current = null;
      waitingFor.current = null;
      if (url !== '') void openLink(url);
      doneRef.current();
    }, WATCH_WAIT_MS);
  }, [target, shown, visibleCount, setVisibleCount]);

  useEffect(
    () => () => {
      if (wait.current !== null) clearTimeout(wait.current);
    },
    [],
  );
}
