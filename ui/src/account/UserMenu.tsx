// The account corner of the feed page: a settings button with the main
// pop-up and a round initial with the account pop-up (sign-out, deletion).
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { brandGradient, glassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';

interface UserMenuProps {
  email: string;
  onLogout(): void;
  onOpenSettings(): void;
  onDeleteAccount(): void;
  /** The feed-lock dialog, where the feed page offers it. */
  onOpenFeedLock?(email: string): void;
  /** Starts or stops the how-to tour, where the feed page offers it. */
  onToggleTour?(): void;
  /** While the feed lock is on the account pop-up cannot be opened. */
  locked?: boolean;
}

type Open = 'none' | 'main' | 'account';

export function UserMenu(props: UserMenuProps) {
  const { email, onLogout, onOpenSettings, onDeleteAccount, onOpenFeedLock, onToggleTour, locked = false } = props;
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [open, setOpen] = useState<Open>('none');
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open === 'none') return;
    const onDown = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen('none');
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const choose = (action: () => void) => () => {
    setOpen('none');
    action();
  };
  const initial = email.length > 0 ? [...email][0]!.toUpperCase() : '·';

  const popup: CSSProperties = {
    ...glassStyle(colors, true, 18),
    backgroundColor: colors.bgElevated,
    position: 'absolute',
    top: 'calc(100% + 8px)',
    right: 0,
    minWidth: 220,
    padding: 8,
    display: 'flex',
    flexDirection: 'column',
    zIndex: 1000,
    animation: 'rh-fadein 120ms ease',
  };
  const entry = (color: string): CSSProperties => ({
    background: 'none',
    border: 'none',
    borderRadius: 10,
    padding: '10px 12px',
    textAlign: 'left',
    color,
    fontSize: 15,
    cursor: 'pointer',
  });
  const address = (
    <div style={{ padding: '6px 12px 8px', color: colors.muted, fontSize: 12, wordBreak: 'break-all' }}>{email}</div>
  );
  const item = (label: string, color: string, action: () => void): ReactNode => (
    <button type="button" role="menuitem" style={entry(color)} onClick={choose(action)}>
      {label}
    </button>
  );

  return (
    <div ref={root} style={{ position: 'relative', display: 'flex', alignItems: 'center', gap: 10 }}>
      <button
        type="button"
        aria-label={t('userMenu.settings')}
        title={email}
        aria-expanded={open === 'main'}
        onClick={() => setOpen(open === 'main' ? 'none' : 'main')}
        style={{
          ...glassStyle(colors, false, 22),
          width: 44,
          height: 44,
          color: colors.fg,
          cursor: 'pointer',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
          <path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0" strokeLinecap="round" />
          <circle cx="16" cy="6" r="2" />
          <circle cx="10" cy="12" r="2" />
          <circle cx="18" cy="18" r="2" />
        </svg>
      </button>
      <button
        type="button"
        aria-label={email}
        title={email}
        aria-expanded={open === 'account'}
        onClick={() => {
          if (!locked) setOpen(open === 'account' ? 'none' : 'account');
        }}
        style={{
          width: 40,
          height: 40,
          borderRadius: 20,
          border: 'none',
          background: brandGradient,
          color: '#ffffff',
          fontSize: 16,
          fontWeight: 700,
          cursor: locked ? 'default' : 'pointer',
        }}
      >
        {initial}
      </button>
      {open === 'main' && (
        <div role="menu" style={popup}>
          {address}
          {onOpenFeedLock && item(t('settings.safeTitle'), colors.accent, () => onOpenFeedLock(email))}
          {item(t('userMenu.settings'), colors.fg, onOpenSettings)}
          {onToggleTour && item(t('userMenu.howTo'), colors.fg, onToggleTour)}
        </div>
      )}
      {open === 'account' && (
        <div role="menu" style={popup}>
          {address}
          {item(t('userMenu.logout'), colors.fg, onLogout)}
          <div
            style={{
              padding: '10px 12px 2px',
              color: colors.warning,
              fontSize: 11,
              fontWeight: 700,
              letterSpacing: 0.6,
              textTransform: 'uppercase',
            }}
          >
            {t('settings.deleteAccountSection')}
          </div>
          {item(t('settings.deleteAccountButton'), colors.warning, onDeleteAccount)}
        </div>
      )}
    </div>
  );
}
