// The account corner of the feed page: a settings button with the main
// pop-up and a round initial with the account pop-up (sign-out, deletion).
import * as Menu from '@radix-ui/react-dropdown-menu';
import { useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { brandGradient, glassStyle, solidGlassStyle } from '../theme/palette';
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

const GAP = 10;
const ACCOUNT_SIZE = 40;

export function UserMenu(props: UserMenuProps) {
  const { email, onLogout, onOpenSettings, onDeleteAccount, onOpenFeedLock, onToggleTour, locked = false } = props;
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [open, setOpen] = useState<Open>('none');
  const mainButton = useRef<HTMLButtonElement>(null);
  const accountButton = useRef<HTMLButtonElement>(null);
  // The chosen entry's action waits until its pop-up is gone and focus is back
  // on the button, so a dialog it opens returns focus there when it closes.
  const pending = useRef<(() => void) | null>(null);
  const openNow = useRef(open);
  openNow.current = open;

  const change = (which: Exclude<Open, 'none'>) => (next: boolean) => {
    if (next && which === 'account' && locked) return;
    // Opening one pop-up while the other is open arrives as an open and a
    // close in either order: the close only clears its own pop-up.
    setOpen((current) => (next ? which : current === which ? 'none' : current));
  };

  const afterClose = (button: RefObject<HTMLButtonElement | null>) => (event: Event) => {
    const action = pending.current;
    if (action === null) {
      // A press on the other button switched pop-ups: the focus stays with the new one.
      if (openNow.current !== 'none') event.preventDefault();
      return;
    }
    pending.current = null;
    event.preventDefault();
    button.current?.focus();
    action();
  };

  const initial = email.length > 0 ? [...email][0]!.toUpperCase() : '·';

  const popup: CSSProperties = {
    ...solidGlassStyle(colors, true, 18),
    minWidth: 220,
    padding: 8,
    display: 'flex',
    flexDirection: 'column',
    // Above the how-to tour's bubble, so "How to" can also end a running tour.
    zIndex: 2147483001,
    outline: 'none',
    animation: 'rh-fadein 120ms ease',
  };
  const address = (
    <Menu.Label style={{ padding: '6px 12px 8px', color: colors.muted, fontSize: 12, wordBreak: 'break-all' }}>
      {email}
    </Menu.Label>
  );
  const item = (label: string, color: string, action: () => void) => (
    <Entry
      label={label}
      color={color}
      highlight={colors.bgHover}
      onSelect={() => {
        pending.current = action;
      }}
    />
  );

  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: GAP }}>
      <Menu.Root modal={false} open={open === 'main'} onOpenChange={change('main')}>
        <Menu.Trigger asChild>
          <button
            ref={mainButton}
            type="button"
            aria-label={t('userMenu.settings')}
            title={email}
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
        </Menu.Trigger>
        <Menu.Portal>
          {/* Right-aligned with the account button, as both pop-ups are. */}
          <Menu.Content
            align="end"
            alignOffset={-(GAP + ACCOUNT_SIZE)}
            sideOffset={8}
            loop
            style={popup}
            onCloseAutoFocus={afterClose(mainButton)}
          >
            {address}
            {onOpenFeedLock && item(t('settings.safeTitle'), colors.accent, () => onOpenFeedLock(email))}
            {item(t('userMenu.settings'), colors.fg, onOpenSettings)}
            {onToggleTour && item(t('userMenu.howTo'), colors.fg, onToggleTour)}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      <Menu.Root modal={false} open={open === 'account' && !locked} onOpenChange={change('account')}>
        <Menu.Trigger asChild>
          <button
            ref={accountButton}
            type="button"
            aria-label={email}
            aria-disabled={locked || undefined}
            title={email}
            style={{
              width: ACCOUNT_SIZE,
              height: ACCOUNT_SIZE,
              borderRadius: ACCOUNT_SIZE / 2,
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
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content align="end" sideOffset={8} loop style={popup} onCloseAutoFocus={afterClose(accountButton)}>
            {address}
            {item(t('userMenu.logout'), colors.fg, onLogout)}
            <Menu.Label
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
            </Menu.Label>
            {item(t('settings.deleteAccountButton'), colors.warning, onDeleteAccount)}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
    </div>
  );
}

interface EntryProps {
  label: string;
  color: string;
  highlight: string;
  onSelect(): void;
}

/** One pop-up entry; the entry under the pointer or the arrow keys is tinted. */
function Entry({ label, color, highlight, onSelect }: EntryProps) {
  const [active, setActive] = useState(false);
  return (
    <Menu.Item
      onSelect={onSelect}
      onFocus={() => setActive(true)}
      onBlur={() => setActive(false)}
      style={{
        borderRadius: 10,
        padding: '10px 12px',
        textAlign: 'left',
        color,
        fontSize: 15,
        cursor: 'pointer',
        outline: 'none',
        userSelect: 'none',
        background: active ? highlight : 'none',
      }}
    >
      {label}
    </Menu.Item>
  );
}
