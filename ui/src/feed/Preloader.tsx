import { useTranslation } from 'react-i18next';
import { BRAND_COLORS, glassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import './feed.css';

const RING_SIZE = 64;
const RING_HOLE_RADIUS = 22;
const DOTS = [
  { color: BRAND_COLORS.start, delay: '0s' },
  { color: BRAND_COLORS.middle, delay: '0.2s' },
  { color: BRAND_COLORS.end, delay: '0.4s' },
] as const;

// The ring is a conic gradient with its centre masked out, so it needs no image.
const ringHole = `radial-gradient(circle, transparent ${RING_HOLE_RADIUS}px, #000 ${RING_HOLE_RADIUS + 0.5}px)`;

/** Covers the window while the feed's first posts are loading. */
export function Preloader() {
  const { t } = useTranslation();
  const { colors, isDark } = useTheme();
  const glow = isDark ? 0.22 : 0.16;

  return (
    <div
      data-testid="preloader"
      role="status"
      aria-live="polite"
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 1000,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 20,
        background: [
          `radial-gradient(420px circle at 85% 8%, rgba(47, 190, 190, ${glow}), transparent 70%)`,
          `radial-gradient(460px circle at 10% 92%, rgba(96, 89, 167, ${glow}), transparent 70%)`,
          colors.bg,
        ].join(', '),
      }}
    >
      <div
        style={{
          ...glassStyle(colors, true, 32),
          width: '100%',
          maxWidth: 320,
          padding: '32px 24px 28px',
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          textAlign: 'center',
        }}
      >
        <div
          className="rh-preloader-ring"
          aria-hidden="true"
          style={{
            width: RING_SIZE,
            height: RING_SIZE,
            borderRadius: '50%',
            background: `conic-gradient(${BRAND_COLORS.start}, ${BRAND_COLORS.middle}, ${BRAND_COLORS.end}, ${BRAND_COLORS.start})`,
            WebkitMask: ringHole,
            mask: ringHole,
          }}
        />
        <h2 style={{ margin: '20px 0 6px', color: colors.fg, fontSize: 18, fontWeight: 600 }}>{t('preloader.title')}</h2>
        <p style={{ margin: 0, color: colors.muted, fontSize: 14 }}>{t('preloader.subtitle')}</p>
        <div aria-hidden="true" style={{ display: 'flex', gap: 8, marginTop: 18 }}>
          {DOTS.map((d) => (
            <span
              key={d.color}
              className="rh-preloader-dot"
              style={{ width: 8, height: 8, borderRadius: '50%', background: d.color, animationDelay: d.delay }}
            />
          ))}
        </div>
      </div>
    </div>
  );
}
