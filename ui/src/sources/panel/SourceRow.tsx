// One followed source in its network's section: the name it shows, a spinner
// while it is being fetched, the options button and the show/hide switch.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Network, Source } from '../../engine/networks';
import { brandGradient } from '../../theme/palette';
import { useTheme } from '../../theme/ThemeProvider';
import { getSourceAlias, setSourceAlias, useSourceAliasVersion } from '../aliases';
import { sourceDisplayName } from '../displayName';
import { sourceIdentity } from '../storage';
import { hasScrapeQuery, rowActions, type FeedOption, type SheetChanges } from './panelModel';
import { RemoveSourceDialog } from './RemoveSourceDialog';
import { SourceOptionsSheet } from './SourceOptionsSheet';

export interface SourceRowProps {
  source: Source;
  network: Network;
  /** Shown in the feed (its hidden key is not in the hidden set). */
  enabled: boolean;
  onToggle(): void;
  onRemove(): void;
  isScraping: boolean;
  feedOptions?: readonly FeedOption[] | undefined;
  currentFeedId?: string | null | undefined;
  onMove?: ((feedId: string | null) => void) | undefined;
  /** Writes an alias to the cloud ("" removes it there). */
  onPushAlias(network: Network, identity: string, alias: string): Promise<void>;
  removable?: boolean | undefined;
  /** The panel's name for the source (Google News), used when there is no alias. */
  displayName?: string | undefined;
  /** Carries the how-to tour's "move-profile" anchor. */
  tourTarget?: boolean | undefined;
}

export function SourceRow(props: SourceRowProps) {
  const { source, network, enabled, onToggle, onRemove, isScraping, feedOptions, currentFeedId = null, onMove } = props;
  const { onPushAlias, removable = true, displayName, tourTarget = false } = props;
  const { t } = useTranslation();
  const { colors } = useTheme();
  // Re-render on every alias change, wherever it came from.
  useSourceAliasVersion();
  const [sheetOpen, setSheetOpen] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const optionsButton = useRef<HTMLButtonElement>(null);
  // Set while the sheet closes to make way for the confirmation, which takes the focus.
  const handingOver = useRef(false);

  const identity = sourceIdentity(source);
  const alias = getSourceAlias(network, identity);
  const name = sourceDisplayName(network, source, displayName);
  const moveTo = feedOptions && onMove ? onMove : undefined;
  const actions = rowActions(source, removable, moveTo !== undefined);
  const spinning = isScraping && hasScrapeQuery(source);
  const switchLabel = enabled ? t('filterPanel.hideSource') : t('filterPanel.showSource');

  const save = (changes: SheetChanges) => {
    if (changes.alias !== undefined) {
      setSourceAlias(network, identity, changes.alias);
      onPushAlias(network, identity, changes.alias).catch(() => undefined);
    }
    if (changes.moveTo !== undefined) moveTo?.(changes.moveTo);
    setSheetOpen(false);
  };

  return (
    <div
      data-testid="source-row"
      data-source-id={source.id}
      style={{ display: 'flex', alignItems: 'center', gap: 6, minHeight: 52, padding: '0 0 0 6px' }}
    >
      {spinning && (
        <span
          role="img"
          aria-label={t('filterPanel.loadingSpinnerTitle')}
          title={t('filterPanel.loadingSpinnerTitle')}
          style={{
            flex: 'none',
            width: 14,
            height: 14,
            borderRadius: 7,
            border: `2px solid ${colors.border}`,
            borderTopColor: colors.accent,
            animation: 'rh-spin 0.8s linear infinite',
          }}
        />
      )}
      <span
        style={{
          flex: 1,
          minWidth: 0,
          fontSize: 15,
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          whiteSpace: 'nowrap',
          color: enabled ? colors.fg : colors.muted,
          transition: 'color 200ms ease',
        }}
      >
        {name}
      </span>
      {actions.options && (
        <button
          ref={optionsButton}
          type="button"
          title={t('filterPanel.moreActions')}
          aria-label={t('filterPanel.moreActions')}
          aria-haspopup="dialog"
          aria-expanded={sheetOpen}
          data-howto={tourTarget ? 'move-profile' : undefined}
          onClick={() => setSheetOpen(true)}
          style={{
            flex: 'none',
            width: 44,
            height: 44,
            borderRadius: 22,
            border: 'none',
            background: 'none',
            color: colors.muted,
            cursor: 'pointer',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            padding: 0,
          }}
        >
          <svg width="20" height="20" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
            <circle cx="5" cy="12" r="2" />
            <circle cx="12" cy="12" r="2" />
            <circle cx="19" cy="12" r="2" />
          </svg>
        </button>
      )}
      <button
        type="button"
        role="switch"
        aria-checked={enabled}
        aria-label={switchLabel}
        title={switchLabel}
        onClick={onToggle}
        style={{
          flex: 'none',
          width: 52,
          height: 44,
          border: 'none',
          background: 'none',
          padding: 0,
          cursor: 'pointer',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <span
          aria-hidden="true"
          style={{
            position: 'relative',
            display: 'block',
            width: 46,
            height: 28,
            borderRadius: 14,
            background: enabled ? brandGradient : colors.glass,
            boxShadow: enabled ? 'none' : `inset 0 0 0 1px ${colors.borderStrong}`,
            transition: 'background 200ms ease, box-shadow 200ms ease',
          }}
        >
          <span
            style={{
              position: 'absolute',
              top: 4,
              left: enabled ? 21 : 3,
              width: 20,
              height: 20,
              borderRadius: 10,
              background: enabled ? '#ffffff' : colors.muted,
              transition: 'left 200ms ease, background 200ms ease',
            }}
          />
        </span>
      </button>
      {actions.options && (
        <SourceOptionsSheet
          open={sheetOpen}
          onOpenChange={setSheetOpen}
          title={name}
          identity={identity}
          currentAlias={alias}
          actions={actions}
          feedOptions={feedOptions ?? []}
          currentFeedId={currentFeedId}
          onSave={save}
          onCloseAutoFocus={(e) => {
            // The sheet has no trigger of its own to give the focus back to.
            e.preventDefault();
            if (handingOver.current) handingOver.current = false;
            else optionsButton.current?.focus();
          }}
          onRemove={() => {
            handingOver.current = true;
            setSheetOpen(false);
            setConfirmOpen(true);
          }}
        />
      )}
      {actions.remove && (
        <RemoveSourceDialog
          open={confirmOpen}
          onOpenChange={setConfirmOpen}
          name={name}
          onConfirm={onRemove}
          returnFocusTo={optionsButton}
        />
      )}
    </div>
  );
}
