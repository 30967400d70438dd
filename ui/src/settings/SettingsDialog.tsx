import { useEffect, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../components/Dialog';
import { config } from '../config';
import { LANGUAGES, pickerValue } from '../i18n/languages';
import { invoke, openExternalUrl, setAdsHidden, showAdConsentForm } from '../native/bridge';
import { platform } from '../platform/platform';
import { webGet, webSet } from '../storage/webStorage';
import { useTheme } from '../theme/ThemeProvider';
import type { ThemeChoice } from '../theme/themeChoice';

const THEME_BUTTONS: { choice: ThemeChoice; key: string }[] = [
  { choice: 'light', key: 'settings.themeLight' },
  { choice: 'dark', key: 'settings.themeDark' },
  { choice: 'system', key: 'settings.themeSystem' },
];

const RSS_NOTIFY_KEY = 'rh-rss-notify-v1';

/** Hides the native ad slots while the dialog is open. */
function useAdsHiddenWhileOpen() {
  useEffect(() => {
    setAdsHidden(true).catch((err: unknown) => console.warn('[RH] setAdsHidden(true) failed:', err));
    return () => {
      setAdsHidden(false).catch((err: unknown) => console.warn('[RH] setAdsHidden(false) failed:', err));
    };
  }, []);
}

export function SettingsDialog({ onClose }: { onClose(): void }) {
  const { t, i18n } = useTranslation();
  const { theme, setTheme, colors } = useTheme();
  useAdsHiddenWhileOpen();

  const section: CSSProperties = { marginTop: 22 };
  const heading: CSSProperties = {
    fontSize: 12,
    fontWeight: 600,
    letterSpacing: 0.6,
    textTransform: 'uppercase',
    color: colors.muted,
    margin: '0 0 10px',
  };
  const plainButton: CSSProperties = {
    width: '100%',
    padding: '11px 14px',
    borderRadius: 14,
    border: `0.5px solid ${colors.border}`,
    background: colors.inputBg,
    color: colors.fg,
    fontSize: 14,
    cursor: 'pointer',
  };

  return (
    <Dialog onClose={onClose} label={t('settings.title')}>
      <h2 style={{ margin: 0, fontSize: 22, fontWeight: 700 }}>{t('settings.title')}</h2>

      <section style={section} aria-labelledby="settings-appearance">
        <h3 id="settings-appearance" style={heading}>
          {t('settings.appearance')}
        </h3>
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 8 }}>
          {THEME_BUTTONS.map(({ choice, key }) => {
            const on = theme === choice;
            return (
              <button
                key={choice}
                type="button"
                data-theme-choice={choice}
                aria-pressed={on}
                onClick={() => setTheme(choice)}
                style={{
                  padding: '10px 4px',
                  borderRadius: 14,
                  fontSize: 13,
                  cursor: 'pointer',
                  border: on ? `1.5px solid ${colors.accent}` : `0.5px solid ${colors.border}`,
                  background: on ? `${colors.accent}18` : colors.inputBg,
                  color: on ? colors.accent : colors.fg,
                  fontWeight: on ? 600 : 400,
                }}
              >
                {t(key)}
              </button>
            );
          })}
        </div>
      </section>

      <section style={section}>
        <h3 style={heading}>
          <label htmlFor="settings-language">{t('settings.language')}</label>
        </h3>
        <select
          id="settings-language"
          value={pickerValue(i18n.language)}
          onChange={(e) => void i18n.changeLanguage(e.target.value)}
          style={{
            width: '100%',
            padding: '10px 12px',
            borderRadius: 14,
            border: `0.5px solid ${colors.inputBorder}`,
            background: colors.inputBg,
            color: colors.fg,
          }}
        >
          {LANGUAGES.map((l) => (
            <option key={l.code} value={l.code}>
              {l.label}
            </option>
          ))}
        </select>
      </section>

      {platform.isAndroid && <AndroidSections heading={heading} section={section} button={plainButton} />}

      <section style={section}>
        <h3 style={heading}>{t('settings.adsPrivacyHeader', 'Reklamy a súkromie')}</h3>
        <button
          type="button"
          style={plainButton}
          onClick={() => {
            showAdConsentForm().catch((err: unknown) => console.warn('[RH] showAdConsentForm failed:', err));
          }}
        >
          {t('settings.adsPrivacyButton', 'Nastavenia reklám a súkromia')}
        </button>
      </section>

      <div style={{ marginTop: 24, textAlign: 'center' }}>
        <button
          type="button"
          onClick={onClose}
          style={{ background: 'none', border: 'none', color: colors.muted, fontSize: 15, cursor: 'pointer', padding: 8 }}
        >
          {t('settings.close')}
        </button>
      </div>
    </Dialog>
  );
}

interface SectionStyles {
  heading: CSSProperties;
  section: CSSProperties;
  button: CSSProperties;
}

/** Notifications and feedback: shown only in the Android build. */
function AndroidSections({ heading, section, button }: SectionStyles) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [notify, setNotify] = useState(() => webGet(RSS_NOTIFY_KEY) !== '0');

  const toggle = () => {
    const next = !notify;
    setNotify(next);
    webSet(RSS_NOTIFY_KEY, next ? '1' : '0');
    invoke('rh_set_rss_notifications', { enabled: next }).catch((err: unknown) =>
      console.warn('[RH] rh_set_rss_notifications failed:', err),
    );
  };

  const open = (url: string) => {
    openExternalUrl(url).catch((err: unknown) => console.warn('[RH] open_url failed:', err));
  };

  return (
    <>
      <section style={section}>
        <h3 style={heading}>{t('settings.notifHeader')}</h3>
        <label style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12 }}>
          <span style={{ fontSize: 14 }}>{t('settings.notifRss')}</span>
          <input type="checkbox" role="switch" checked={notify} onChange={toggle} />
        </label>
        <p style={{ margin: '6px 0 0', fontSize: 12, color: colors.muted }}>{t('settings.notifRssHint')}</p>
      </section>
      <section style={section}>
        <h3 style={heading}>{t('settings.feedbackHeader')}</h3>
        <div style={{ display: 'grid', gap: 8 }}>
          <button
            type="button"
            style={button}
            onClick={() => {
              invoke('rh_share_text', {
                text: t('recommend.text', { url: config.storeUrl }),
                title: t('settings.recommend'),
              }).catch((err: unknown) => console.warn('[RH] rh_share_text failed:', err));
            }}
          >
            {t('settings.recommend')}
          </button>
          <button type="button" style={button} onClick={() => open(config.storeUrl)}>
            {t('settings.rateApp')}
          </button>
          <button
            type="button"
            style={button}
            onClick={() => open(`mailto:${config.supportEmail}?subject=${encodeURIComponent('RavloHub feedback')}`)}
          >
            {t('settings.sendFeedback')}
          </button>
        </div>
      </section>
    </>
  );
}
