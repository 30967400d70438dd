// The feed-lock dialog: sets the password and locks the chosen feed, locks again,
// removes the password, unlocks, and removes a lock with a code sent by e-mail.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { backendClient } from '../backend/client';
import { Dialog } from '../components/Dialog';
import { fieldStyle, primaryButtonStyle } from '../components/dialogStyles';
import { ACTIVE_FEED_KEY } from '../feeds/feedsStore';
import { setAdsHidden } from '../native/bridge';
import { webGet } from '../storage/webStorage';
import { useTheme } from '../theme/ThemeProvider';
import { feedLock } from './feedLock';
import { lockPanelActions, lockPanelView, type LockAuth, type PanelMessage, type PanelOutcome } from './lockPanel';
import { useFeedLock } from './useFeedLock';

interface FeedLockDialogProps {
  /** The signed-in user's address, for the e-mail code; empty when unknown. */
  email: string;
  onClose(): void;
}

const activeFeedId = (): string | null => {
  const id = webGet(ACTIVE_FEED_KEY);
  return id === null || id === '' ? null : id;
};

const backendAuth: LockAuth = {
  sendCode: (email) => backendClient().auth.signInWithOtp({ email, options: { shouldCreateUser: false } }),
  verifyCode: (email, token) => backendClient().auth.verifyOtp({ email, token, type: 'email' }),
};

export function FeedLockDialog({ email, onClose }: FeedLockDialogProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const lock = feedLock();
  const { locked, configured } = useFeedLock(lock);
  const actions = useMemo(() => lockPanelActions({ lock, activeFeedId, auth: backendAuth, log: console }), [lock]);
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codeSent, setCodeSent] = useState(false);
  const [message, setMessage] = useState<PanelMessage | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const live = useRef(true);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    live.current = true;
    setAdsHidden(true).catch(() => undefined);
    return () => {
      live.current = false;
      setAdsHidden(false).catch(() => undefined);
    };
  }, []);

  const view = lockPanelView(configured, locked, codeSent);

  const apply = (outcome: PanelOutcome) => {
    if (!live.current) return;
    if (outcome.clearField) {
      setPassword('');
      setCode('');
    }
    if (outcome.codeSent) setCodeSent(true);
    if (outcome.reset) {
      setCodeSent(false);
      setPassword('');
      setCode('');
    }
    setMessage(outcome.message ?? null);
    if (outcome.close) onCloseRef.current();
  };

  const run = async (action: () => Promise<PanelOutcome> | PanelOutcome) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      apply(await action());
    } finally {
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
  };

  const field = fieldStyle(colors);
  const primary = primaryButtonStyle(!busy, 0.6);
  const secondary: CSSProperties = {
    ...primary,
    background: colors.inputBg,
    color: colors.fg,
    border: `1px solid ${colors.inputBorder}`,
  };
  const textButton: CSSProperties = {
    background: 'none',
    border: 'none',
    padding: 4,
    color: colors.muted,
    fontSize: 14,
    cursor: 'pointer',
  };

  const passwordField = (
    <input
      type="password"
      aria-label={t('settings.safePasswordPlaceholder')}
      placeholder={t('settings.safePasswordPlaceholder')}
      autoComplete="off"
      autoFocus
      value={password}
      onChange={(e) => {
        setPassword(e.target.value);
        setMessage(null);
      }}
      style={field}
    />
  );

  const submit = (action: () => Promise<PanelOutcome> | PanelOutcome) => (e: FormEvent) => {
    e.preventDefault();
    void run(action);
  };

  let description: string;
  let body: ReactNode;
  switch (view) {
    case 'setup':
      description = t('settings.safeDesc');
      body = (
        <form onSubmit={submit(() => actions.enable(password))} style={column}>
          {passwordField}
          <button type="submit" style={primary} aria-disabled={busy || undefined}>
            {t('settings.safeEnable')}
          </button>
        </form>
      );
      break;
    case 'unlocked':
      description = t('settings.safeDesc');
      body = (
        <div style={column}>
          <button type="button" style={primary} onClick={() => void run(() => actions.lockNow())}>
            {t('settings.safeLockNow')}
          </button>
          <button type="button" style={secondary} onClick={() => void run(() => actions.remove())}>
            {t('settings.safeRemove')}
          </button>
        </div>
      );
      break;
    case 'locked':
      description = t('settings.safeLockedInfo');
      body = (
        <form onSubmit={submit(() => actions.unlock(password))} style={column}>
          {passwordField}
          <button type="submit" style={primary} aria-disabled={busy || undefined}>
            {t('settings.safeUnlock')}
          </button>
          {email.trim() !== '' && (
            <button
              type="button"
              style={{ ...textButton, textDecoration: 'underline', opacity: busy ? 0.6 : 1 }}
              onClick={() => void run(() => actions.sendCode(email))}
            >
              {t('settings.safeForgotLink')}
            </button>
          )}
        </form>
      );
      break;
    case 'code':
      description = t('settings.safeCodeSent', { email: email.trim().toLowerCase() });
      body = (
        <form onSubmit={submit(() => actions.confirmCode(email, code))} style={column}>
          <input
            type="text"
            inputMode="numeric"
            autoComplete="one-time-code"
            aria-label={t('settings.safeCodePlaceholder')}
            placeholder={t('settings.safeCodePlaceholder')}
            autoFocus
            value={code}
            onChange={(e) => {
              setCode(e.target.value);
              setMessage(null);
            }}
            style={field}
          />
          <button type="submit" style={primary} aria-disabled={busy || undefined}>
            {t('settings.safeCodeConfirm')}
          </button>
        </form>
      );
      break;
  }

  return (
    <Dialog onClose={onClose} label={t('settings.safeTitle')}>
      <div data-testid="feed-lock-dialog" data-view={view} style={column}>
        <h2 style={{ margin: 0, fontSize: 22, fontWeight: 700 }}>{t('settings.safeTitle')}</h2>
        <p style={{ margin: 0, color: colors.fgSecondary, fontSize: 14, lineHeight: 1.5 }}>{description}</p>
        {body}
        {message && (
          <p role="alert" style={{ margin: 0, color: colors.warning, fontSize: 13 }}>
            {'key' in message ? t(message.key) : message.text}
          </p>
        )}
        <button type="button" style={{ ...textButton, alignSelf: 'center' }} onClick={onClose}>
          {t('settings.close')}
        </button>
      </div>
    </Dialog>
  );
}

const column: CSSProperties = { display: 'flex', flexDirection: 'column', gap: 12 };
