import { useTranslation } from 'react-i18next';
import type { Network } from '../engine/networks';
import type { NetworkStatus } from '../engine/store';
import { useTheme } from '../theme/ThemeProvider';
import { downloadProgress, networkButtons } from './statusBarView';

export interface StatusBarProps {
  status: Readonly<Record<Network, NetworkStatus>>;
  /** Sources per network, hidden ones and ones without identifier included. */
  sourceCounts: Readonly<Record<Network, number>>;
  refreshing: boolean;
  scrapeTotal: number;
  scrapeDone: number;
  onClickNetwork(network: Network): void;
}

/** Head of the sources panel: the run's progress and one button per network. */
export function StatusBar({ status, sourceCounts, refreshing, scrapeTotal, scrapeDone, onClickNetwork }: StatusBarProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const progress = downloadProgress(refreshing, scrapeTotal, scrapeDone);
  const rows = networkButtons(status, sourceCounts);

  return (
    <div>
      <div style={{ display: 'flex', alignItems: 'baseline', justifyContent: 'space-between', gap: 12, marginBottom: 10 }}>
        <h2
          style={{
            margin: 0,
            color: colors.fg,
            fontSize: 18,
            fontWeight: 600,
            letterSpacing: '-0.01em',
            fontFamily: "'Space Grotesk', 'Inter', sans-serif",
          }}
        >
          {t('statusBar.sources')}
        </h2>
        {progress && (
          <span data-testid="status-progress" style={{ color: colors.muted, fontSize: 13, fontVariantNumeric: 'tabular-nums' }}>
            {t('statusBar.downloading', progress)}
          </span>
        )}
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {rows.map((row, i) => (
          <div key={i} style={{ display: 'flex', gap: 8 }}>
            {row.map((b) => {
              const hasSources = b.count > 0;
              const tooltip = hasSources
                ? t('statusBar.sourcesWithCount', { count: b.count })
                : t('statusBar.addNetwork', { network: b.displayName });
              return (
                <button
                  key={b.network}
                  type="button"
                  data-testid={`status-net-${b.network}`}
                  data-dot={b.online ? 'online' : 'off'}
                  title={tooltip}
                  onClick={() => onClickNetwork(b.network)}
                  style={{
                    flex: '1 1 0',
                    minWidth: 0,
                    minHeight: 36,
                    display: 'flex',
                    alignItems: 'center',
                    justifyContent: 'center',
                    gap: 6,
                    padding: '6px 10px',
                    borderRadius: 999,
                    background: colors.glass,
                    border: `1px solid ${colors.glassBorder}`,
                    color: hasSources ? colors.fg : colors.muted,
                    fontSize: 13,
                    fontWeight: 500,
                    cursor: 'pointer',
                  }}
                >
                  <span
                    aria-hidden="true"
                    style={{
                      flex: 'none',
                      width: 6,
                      height: 6,
                      borderRadius: '50%',
                      background: b.online ? colors.online : colors.border,
                    }}
                  />
                  <span style={{ whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>{b.displayName}</span>
                </button>
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
}
