import type { Session, SupabaseClient } from '@supabase/supabase-js';
import { useCallback, useEffect, useRef, useState } from 'react';
import { authCallbackTokens, deepLinkHost, parseDeepLink } from '../deeplink/parseDeepLink';
import { getAppVersion, getLaunchUrls, onDeepLinkOpened } from '../native/bridge';
import { FeedPage } from '../pages/FeedPage';
import { StartPage } from '../pages/StartPage';
import { metadataPlatform } from '../platform/flags';
import { SettingsDialog } from '../settings/SettingsDialog';
import { webGet } from '../storage/webStorage';
import { useTheme } from '../theme/ThemeProvider';
import { handleAuthEvent } from './authEvents';
import { initialPage, SOURCES_STORAGE_KEY, type PageName } from './initialPage';
import { userMetaChanges } from './userMeta';

export interface WatchTarget {
  id: string;
  url: string;
  play: boolean;
  nonce: number;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Owns the session, the page choice and the open dialogs. */
export function AppRoot({ client }: { client: SupabaseClient }) {
  const { colors } = useTheme();
  const [page, setPage] = useState<PageName>(() => initialPage(webGet(SOURCES_STORAGE_KEY)));
  const [session, setSession] = useState<Session | null>(null);
  const [authLoaded, setAuthLoaded] = useState(false);
  const [loginReason, setLoginReason] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [pendingShareUrl, setPendingShareUrl] = useState<string | null>(null);
  const [watchTarget, setWatchTarget] = useState<WatchTarget | null>(null);
  const userLogout = useRef(false);
  /** True while the sign-in dialog awaits the return of a Google sign-in it started. */
  const awaitingGoogleReturn = useRef(false);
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
          if (!awaitingGoogleReturn.current) return;
          const tokens = authCallbackTokens(link);
          if ('error' in tokens) {
            console.log('[RH] auth-callback without tokens, error=', tokens.error);
            return;
          }
          client.auth
            .setSession({ access_token: tokens.accessToken, refresh_token: tokens.refreshToken })
            .then(({ error }) => {
              if (error) console.warn('[RH] setSession from auth-callback failed:', error);
            })
            .catch((err: unknown) => console.warn('[RH] setSession from auth-callback failed:', err));
          return;
        }
        case 'share':
          setPendingShareUrl(link.url);
          return;
        case 'post':
        case 'play':
          setWatchTarget({ id: link.id, url: link.url, play: link.kind === 'play', nonce: Date.now() });
          setPage('feed');
          return;
      }
    },
    [client],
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

  const logout = useCallback(async () => {
    userLogout.current = true;
    try {
      const { error } = await client.auth.signOut();
      if (error) throw error;
      console.log('[RH] User logged out');
    } catch (err) {
      userLogout.current = false;
      console.warn('[RH] Logout failed:', err);
    }
    setPage('feed');
  }, [client]);

  const settings = settingsOpen ? <SettingsDialog onClose={() => setSettingsOpen(false)} /> : null;

  if (!authLoaded) {
    return <div data-page="loading" style={{ minHeight: '100vh', background: colors.bg }} />;
  }
  if (!session || page === 'index') {
    return (
      <div
        data-login-requested={loginReason !== null ? 'yes' : 'no'}
        data-pending-share={pendingShareUrl ?? undefined}
      >
        <StartPage onEnter={() => setLoginReason('')} onOpenSettings={() => setSettingsOpen(true)} />
        {settings}
      </div>
    );
  }
  return (
    <div data-watch-target={watchTarget ? JSON.stringify(watchTarget) : undefined}>
      <FeedPage
        email={session.user.email ?? ''}
        onOpenSettings={() => setSettingsOpen(true)}
        onLogout={() => void logout()}
      />
      {settings}
    </div>
  );
}
