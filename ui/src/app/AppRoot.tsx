import type { Session, SupabaseClient } from '@supabase/supabase-js';
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { clearInterfaceStorage, nativeKeysToClear, storedSourceIds } from '../account/clearDeviceData';
import { DeleteAccountDialog } from '../account/DeleteAccountDialog';
import { passwordPromptDecision, PW_PROMPT_LATER_KEY } from '../account/passwordPrompt';
import { SetPasswordPrompt } from '../account/SetPasswordPrompt';
import { feedLock } from '../lock/feedLock';
import { config } from '../config';
import { authCallbackCode, deepLinkHost, parseDeepLink } from '../deeplink/parseDeepLink';
import { COOLDOWN_KEY, postsKey } from '../engine/constants';
import { createGoogleReturn } from '../login/googleReturn';
import { SignInDialog } from '../login/SignInDialog';
import { emptySourceLists, networkTable, type SourceLists } from '../engine/networks';
import { getAppVersion, getLaunchUrls, invoke, kvRemove, onDeepLinkOpened } from '../native/bridge';
import { StartPage } from '../pages/StartPage';
import { metadataPlatform } from '../platform/flags';
import { SettingsDialog } from '../settings/SettingsDialog';
import { createSourcesStore } from '../sources/listsStore';
import { createSyncGenerations } from '../sources/syncGenerations';
import { getPodcastName, setPodcastName } from '../sources/podcastNames';
import type { ProfileLinkResult } from '../sources/profileLink';
import { readProfileLink } from '../sources/readProfile';
import { SharedProfileDialog } from '../sources/SharedProfileDialog';
import { loadHiddenSources, loadSources, saveHiddenSources, saveSources } from '../sources/storage';
import { MIGRATED_FLAG_KEY } from '../storage/migrateAuthStorage';
import { webGet, webSet } from '../storage/webStorage';
import { useTheme } from '../theme/ThemeProvider';
import { trackLogout } from './analytics';
import { handleAuthEvent } from './authEvents';
import { initialPage, SOURCES_STORAGE_KEY, type PageName } from './initialPage';
import { userMetaChanges } from './userMeta';

export interface WatchTarget {
  id: string;
  url: string;
  play: boolean;
  nonce: number;
}

// The signed-in page and the cloud sync of the sources are read when first needed: the
// start page shown signed out runs neither.
const FeedScreen = lazy(() => import('../feed/FeedScreen'));
const loadCloudSync = () => import('../sources/cloud');

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function allSourceIds(lists: SourceLists): Set<string> {
  const ids = new Set<string>();
  for (const row of networkTable) for (const s of lists[row.key]) ids.add(s.id);
  return ids;
}

const profileLookups = {
  invoke: (cmd: string, args: Record<string, unknown>) => invoke<unknown>(cmd, args),
  getPodcastName,
  setPodcastName,
  log: console,
};

/** Owns the session, the page choice and the open dialogs. */
export function AppRoot({ client }: { client: SupabaseClient }) {
  const { colors } = useTheme();
  const [page, setPage] = useState<PageName>(() => initialPage(webGet(SOURCES_STORAGE_KEY)));
  const [session, setSession] = useState<Session | null>(null);
  const [authLoaded, setAuthLoaded] = useState(false);
  const [loginReason, setLoginReason] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [pwPromptOpen, setPwPromptOpen] = useState(false);
  const [pendingShare, setPendingShare] = useState<ProfileLinkResult | null>(null);
  const [sources] = useState(() =>
    createSourcesStore(
      { lists: loadSources(), hidden: loadHiddenSources(), synced: false },
      { saveSources, saveHiddenSources },
    ),
  );
  const [watchTarget, setWatchTarget] = useState<WatchTarget | null>(null);
  const userLogout = useRef(false);
  /** Whether the sign-in dialog awaits the return of a Google sign-in it started. */
  const googleReturn = useMemo(() => createGoogleReturn(), []);
  const autoLoginShown = useRef(false);

  // Session restore and auth events.
  useEffect(() => {
    let live = true;
    client.auth.getSession().then(
      ({ data }) => {
        if (!live) return;
        const s = data.session;
        console.log(s ? `[RH] Auth restored: ${s.user.email ?? ''}` : '[RH] No active session');
        setSession(s);
        setAuthLoaded(true);
      },
      (err: unknown) => {
        if (!live) return;
        console.warn('[RH] getSession failed:', err);
        setAuthLoaded(true);
      },
    );
    const { data } = client.auth.onAuthStateChange((event, s) => {
      // Runs outside the client's own callback: the recheck calls the client again.
      setTimeout(() => {
        void handleAuthEvent(event, s, {
          getSession: async () => {
            const { data: d, error } = await client.auth.getSession();
            if (error) throw error;
            return d.session;
          },
          sleep,
          isUserLogout: () => userLogout.current,
          clearUserLogout: () => {
            userLogout.current = false;
          },
          setSession: (next) => {
            if (live) setSession(next);
          },
          log: console,
        });
      }, 0);
    });
    return () => {
      live = false;
      data.subscription.unsubscribe();
    };
  }, [client]);

  // Deep links: the launch addresses first, then the new ones.
  const handleDeepLink = useCallback(
    (raw: string) => {
      console.log(`[RH] Deep link received: hostname=${deepLinkHost(raw) ?? ''}, raw.length=${raw.length}`);
      const link = parseDeepLink(raw);
      if (!link) return;
      switch (link.kind) {
        case 'auth-callback': {
          // Only the return of a sign-in this app started, and only once.
          if (!googleReturn.take()) return;
          const result = authCallbackCode(link);
          if ('error' in result) {
            console.log('[RH] auth-callback without tokens, error=', result.error);
            return;
          }
          // The code is exchanged with the verifier kept in the native store.
          client.auth
            .exchangeCodeForSession(result.code)
            .then(({ data, error }) => {
              if (error || !data.session) {
                console.warn('[RH] setSession from auth-callback failed:', error?.message ?? 'no session');
                return;
              }
              setPage('feed');
            })
            .catch((err: unknown) =>
              console.warn('[RH] setSession from auth-callback failed:', err instanceof Error ? err.message : err),
            );
          return;
        }
        case 'share':
          void readProfileLink(link.url, profileLookups).then((result) => {
            console.log(
              result.ok
                ? `[RH] Share parsed: network=${result.network}, identifier=${result.identifier}`
                : `[RH] Share parsed: not usable, reason=${result.reason}`,
            );
            setPendingShare(result);
          });
          return;
        case 'post':
        case 'play':
          setWatchTarget({ id: link.id, url: link.url, play: link.kind === 'play', nonce: Date.now() });
          setPage('feed');
          return;
      }
    },
    [client, googleReturn],
  );

  useEffect(() => {
    let live = true;
    let unlisten: (() => Promise<void>) | null = null;
    (async () => {
      try {
        for (const url of await getLaunchUrls()) if (live) handleDeepLink(url);
      } catch (err) {
        console.warn('[RH] getCurrent failed:', err);
      }
      try {
        const off = await onDeepLinkOpened((urls) => {
          if (live) urls.forEach(handleDeepLink);
        });
        if (live) unlisten = off;
        else void off();
      } catch (err) {
        console.warn('[RH] onOpenUrl registration failed:', err);
      }
    })();
    return () => {
      live = false;
      if (unlisten) void unlisten();
    };
  }, [handleDeepLink]);

  // The set-password prompt, re-decided on every change of the session.
  useEffect(() => {
    if (!authLoaded) return;
    const open = passwordPromptDecision(session?.user, config.reviewerEmail, webGet(PW_PROMPT_LATER_KEY), Date.now());
    if (open !== null) setPwPromptOpen(open);
  }, [authLoaded, session]);

  // The user's metadata: app version and platform.
  const userId = session?.user.id;
  const storedVersion = session?.user.user_metadata?.app_version as unknown;
  useEffect(() => {
    if (!authLoaded || !session) return;
    let live = true;
    (async () => {
      try {
        const version = await getAppVersion();
        const changes = userMetaChanges(session.user.user_metadata, version, metadataPlatform(navigator.userAgent));
        if (!live || Object.keys(changes).length === 0) return;
        const { error } = await client.auth.updateUser({ data: changes });
        if (error) throw error;
      } catch (err) {
        console.warn('[RH] user meta (app_version) update skipped:', err);
      }
    })();
    return () => {
      live = false;
    };
    // Re-run only for a new user or a changed stored version.
  }, [authLoaded, userId, storedVersion, client]);

  // Without a session the sign-in dialog opens by itself once (again only
  // after a session has existed in between).
  useEffect(() => {
    if (!authLoaded) return;
    if (session) {
      autoLoginShown.current = false;
      return;
    }
    if (!autoLoginShown.current) {
      autoLoginShown.current = true;
      setLoginReason('');
    }
  }, [authLoaded, session]);

  // The user's sources follow them: synced with the cloud whenever the signed-in user
  // is known or changes. A newer run makes an older one drop its result.
  const userEmail = session?.user.email ?? '';
  const syncRuns = useMemo(() => createSyncGenerations(), []);
  useEffect(() => {
    if (!authLoaded || !userId) return;
    const isCurrent = syncRuns.begin();
    const before = allSourceIds(sources.get().lists);
    // Unsynced from the start of the run, as when the sync code was at hand at once.
    sources.setSynced(false);
    void (async () => {
      const { createCloudSources, syncSourcesOnSignIn } = await loadCloudSync();
      // Overtaken while the code was read: the newer run does the work.
      if (!isCurrent()) return;
      const cloud = createCloudSources(client, () => userId, console);
      const outcome = await syncSourcesOnSignIn(
        { cloud, log: console, store: sources, now: () => Date.now() },
        { id: userId, email: userEmail },
        isCurrent,
      );
      if (outcome !== 'synced') return;
      // Sources the cloud's lists replaced leave no posts cache behind on the device.
      const after = allSourceIds(sources.get().lists);
      for (const id of before) {
        if (!after.has(id)) kvRemove(postsKey(id)).catch(() => undefined);
      }
    })().catch((err: unknown) => console.warn('[RH] cloud sync of the sources failed:', err));
    return () => syncRuns.invalidate();
  }, [authLoaded, userId, userEmail, client, sources, syncRuns]);

  const logout = useCallback(async () => {
    userLogout.current = true;
    trackLogout();
    try {
      const { error } = await client.auth.signOut();
      if (error) throw error;
      console.log('[RH] User logged out');
    } catch (err) {
      userLogout.current = false;
      console.warn('[RH] Logout failed:', err);
    }
    sources.clearInMemory(emptySourceLists());
    setPage('feed');
  }, [client, sources]);

  // After the account was deleted on the server nothing of it stays here.
  const onAccountDeleted = useCallback(async () => {
    setDeleteOpen(false);
    const sourceIds = storedSourceIds(webGet(SOURCES_STORAGE_KEY));
    clearInterfaceStorage(typeof localStorage === 'undefined' ? null : localStorage);
    // The storage key went with the rest; the running page must not stay locked either.
    feedLock().clearFeedLock();
    for (const key of nativeKeysToClear(sourceIds, [COOLDOWN_KEY, MIGRATED_FLAG_KEY])) {
      await kvRemove(key).catch((err: unknown) => console.warn(`[RH] kv_remove(${key}) failed:`, err));
    }
    trackLogout();
    userLogout.current = true;
    sources.clearInMemory(emptySourceLists());
    try {
      const { error } = await client.auth.signOut();
      if (error) throw error;
    } catch (err) {
      userLogout.current = false;
      console.warn('[RH] signOut after account deletion failed:', err);
    }
  }, [client, sources]);

  const clearShare = useCallback(() => setPendingShare(null), []);
  const clearWatch = useCallback(() => setWatchTarget(null), []);

  const requestDeletion = useCallback(() => {
    setSettingsOpen(false);
    setDeleteOpen(true);
  }, []);

  const settings = settingsOpen ? <SettingsDialog onClose={() => setSettingsOpen(false)} /> : null;
  const signIn =
    loginReason !== null ? (
      <SignInDialog
        client={client}
        reason={loginReason}
        googleReturn={googleReturn}
        onClose={() => setLoginReason(null)}
        onSignedIn={() => setPage('feed')}
      />
    ) : null;
  const deletion =
    deleteOpen && session ? (
      <DeleteAccountDialog
        client={client}
        email={session.user.email ?? ''}
        onClose={() => setDeleteOpen(false)}
        onDeleted={onAccountDeleted}
      />
    ) : null;

  if (!authLoaded) {
    return <div data-page="loading" style={{ minHeight: '100vh', background: colors.bg }} />;
  }
  if (!session || page === 'index') {
    return (
      <div
        data-login-requested={loginReason !== null ? 'yes' : 'no'}
        data-pending-share={pendingShare ? JSON.stringify(pendingShare) : undefined}
      >
        <StartPage onEnter={() => setLoginReason('')} onOpenSettings={() => setSettingsOpen(true)} />
        {pendingShare && !pendingShare.ok && (
          <SharedProfileDialog result={pendingShare} onClose={() => setPendingShare(null)} onConfirm={() => setPendingShare(null)} />
        )}
        {signIn}
        {settings}
        {deletion}
      </div>
    );
  }
  return (
    <div data-watch-target={watchTarget ? JSON.stringify(watchTarget) : undefined}>
      <Suspense fallback={<div data-page="loading" style={{ minHeight: '100vh', background: colors.bg }} />}>
        <FeedScreen
          client={client}
          userId={session.user.id}
          email={session.user.email ?? ''}
          authLoaded={authLoaded}
          sources={sources}
          onOpenSettings={() => setSettingsOpen(true)}
          onLogout={() => void logout()}
          onDeleteAccount={requestDeletion}
          pendingShare={pendingShare}
          onShareClosed={clearShare}
          watchTarget={watchTarget}
          onWatchDone={clearWatch}
        />
      </Suspense>
      {signIn}
      {pwPromptOpen && loginReason === null && (
        <SetPasswordPrompt
          client={client}
          onClose={() => setPwPromptOpen(false)}
          onLater={() => {
            webSet(PW_PROMPT_LATER_KEY, String(Date.now()));
            setPwPromptOpen(false);
          }}
        />
      )}
      {settings}
      {deletion}
    </div>
  );
}
