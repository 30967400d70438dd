import { useTranslation } from 'react-i18next';
import { UserMenu } from '../account/UserMenu';
import { useRefreshEngine } from '../engine/useRefreshEngine';
import { glassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';

interface FeedPageProps {
  email: string;
  onOpenSettings(): void;
  onLogout(): void;
  onDeleteAccount(): void;
}

/** The signed-in page: for now its header with the account actions. */
export function FeedPage({ email, onOpenSettings, onLogout, onDeleteAccount }: FeedPageProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  useRefreshEngine();
  return (
    <main data-page="feed" style={{ maxWidth: 720, margin: '0 auto', padding: 20 }}>
      <header
        style={{
          ...glassStyle(colors, false, 20),
          display: 'flex',
          alignItems: 'center',
          gap: 10,
          padding: '10px 14px',
        }}
      >
        <strong style={{ fontSize: 18 }}>{t('feeds.master')}</strong>
        <span data-testid="account-email" style={{ flex: 1, color: colors.muted, fontSize: 13, textAlign: 'right' }}>
          {email}
        </span>
        <UserMenu
          email={email}
          onLogout={onLogout}
          onOpenSettings={onOpenSettings}
          onDeleteAccount={onDeleteAccount}
        />
      </header>
      <p style={{ color: colors.muted, textAlign: 'center', marginTop: 48 }}>{t('feed.noSources')}</p>
    </main>
  );
}
