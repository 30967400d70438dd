import { useTranslation } from 'react-i18next';
import { brandGradient, glassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import './feed.css';
import { loadingProgressNumbers } from './loadingProgressView';

interface LoadingProgressProps {
  done: number;
  total: number;
}

/** Shown in place of the preloader once the first load has taken a while. */
export function LoadingProgress({ done, total }: LoadingProgressProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const n = loadingProgressNumbers(done, total);

  return (
    <div
      data-testid="loading-progress"
      role="status"
      aria-live="polite"
      style={{
        ...glassStyle(colors, false, 20),
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 10,
        padding: '20px 18px',
        textAlign: 'center',
      }}
    >
      <div style={{ color: colors.fg, fontSize: 15, fontWeight: 600, fontVariantNumeric: 'tabular-nums' }}>
        {t('feed.loadingProgress', { done: n.done, total: n.total })}
      </div>
      <div
        aria-hidden="true"
        style={{ width: '100%', maxWidth: 260, height: 4, borderRadius: 2, background: colors.border, overflow: 'hidden' }}
      >
        <div
          className="rh-loading-progress-fill"
          style={{ width: `${n.percent}%`, height: '100%', borderRadius: 2, background: brandGradient }}
        />
      </div>
      <div style={{ color: colors.muted, fontSize: 13 }}>{t('feed.loadingProgressHint')}</div>
    </div>
  );
}
