import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { brandGradient } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import { primaryButtonStyle } from '../components/dialogStyles';

interface StartPageProps {
  /** Opens the sign-in dialog. */
  onEnter(): void;
  onOpenSettings(): void;
}

/** What a visitor sees while not signed in. */
export function StartPage({ onEnter, onOpenSettings }: StartPageProps) {
  const { t } = useTranslation();
  const { colors, isDark } = useTheme();
  const [logoFailed, setLogoFailed] = useState(false);

  return (
    <main
      data-page="start"
      style={{
        minHeight: '100vh',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 14,
        padding: '48px 20px',
        textAlign: 'center',
      }}
    >
      <button
        type="button"
        onClick={onOpenSettings}
        aria-label={t('userMenu.settings')}
        title={t('userMenu.settings')}
        style={{
          position: 'fixed',
          top: 16,
          right: 16,
          width: 40,
          height: 40,
          borderRadius: 20,
          border: `1px solid ${colors.glassBorder}`,
          background: colors.glass,
          color: colors.fg,
          fontSize: 18,
          cursor: 'pointer',
        }}
      >
        ⚙
      </button>
      {!logoFailed && (
        <img
          src={isDark ? '/RavloHub_logo_darkk_mode.svg' : '/RavloHub_logo.svg'}
          alt="RavloHub"
          width={120}
          onError={() => setLogoFailed(true)}
          style={{ display: 'block' }}
        />
      )}
      <h1 style={{ margin: '6px 0 0', fontSize: 32, fontWeight: 700 }}>
        Rho
        <span
          style={{
            fontFamily: "'Fraunces', serif",
            fontStyle: 'italic',
            fontWeight: 600,
            background: brandGradient,
            WebkitBackgroundClip: 'text',
            backgroundClip: 'text',
            color: 'transparent',
          }}
        >
          vex
        </span>
      </h1>
      <div style={{ maxWidth: 380, color: colors.muted, fontSize: 15, lineHeight: 1.5 }}>
        <p style={{ margin: 0 }}>{t('index.subtitle1')}</p>
        <p style={{ margin: 0 }}>{t('index.subtitle2')}</p>
      </div>
      <span
        style={{
          color: colors.accent,
          border: `1px solid ${colors.accent}`,
          background: `${colors.accent}18`,
          borderRadius: 999,
          padding: '5px 14px',
          fontSize: 13,
          fontWeight: 600,
        }}
      >
        {t('index.free')}
      </span>
      <button
        type="button"
        className="rh-primary-button"
        onClick={onEnter}
        style={{ ...primaryButtonStyle(true), width: 340, maxWidth: '100%', marginTop: 10, padding: '14px 20px' }}
      >
        {t('auth.registerOrLogin')}
      </button>
    </main>
  );
}
