// A source row's options: rename, move to a feed, remove. A sheet docked at the
// bottom of the window; the dialog primitive traps the focus in it and gives it
// back to the options button when the sheet closes.
import * as Dialog from '@radix-ui/react-dialog';
import { useId, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { brandGradient, glassStyle, solidGlassStyle } from '../../theme/palette';
import { useTheme } from '../../theme/ThemeProvider';
import {
  ALIAS_MAX_LENGTH,
  feedChoices,
  initialFeedChoice,
  sheetChanges,
  type FeedOption,
  type RowActions,
  type SheetChanges,
} from './panelModel';

/** Above the page's own layers, below the remove confirmation. */
export const SHEET_Z_INDEX = 2147483000;

interface SourceOptionsSheetProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The name the row shows. */
  title: string;
  /** The source's identity: the rename field's placeholder. */
  identity: string;
  currentAlias: string | undefined;
  actions: RowActions;
  feedOptions: readonly FeedOption[];
  currentFeedId: string | null;
  onSave(changes: SheetChanges): void;
  onRemove(): void;
  /** Where the focus goes when the sheet closes (it has no trigger of its own). */
  onCloseAutoFocus?(event: Event): void;
}

export function SourceOptionsSheet(props: SourceOptionsSheetProps) {
  const { open, onOpenChange, title, onCloseAutoFocus } = props;
  const { colors } = useTheme();
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay
          style={{
            position: 'fixed',
            inset: 0,
            zIndex: SHEET_Z_INDEX,
            background: 'rgba(0, 0, 0, 0.55)',
            animation: 'rh-fadein 180ms ease',
          }}
        />
        <Dialog.Content
          aria-describedby={undefined}
          {...(onCloseAutoFocus ? { onCloseAutoFocus } : {})}
          style={{
            ...solidGlassStyle(colors, true, 0),
            borderRadius: '32px 32px 0 0',
            position: 'fixed',
            zIndex: SHEET_Z_INDEX,
            left: 0,
            right: 0,
            bottom: 0,
            margin: '0 auto',
            width: '100%',
            maxWidth: 540,
            maxHeight: '85vh',
            overflowY: 'auto',
            padding: '24px 22px calc(20px + env(safe-area-inset-bottom, 0px))',
            color: colors.fg,
            animation: 'rh-slidein 220ms ease',
            outline: 'none',
          }}
        >
          <Dialog.Title
            style={{
              margin: '0 0 18px',
              fontSize: 18,
              fontWeight: 600,
              overflow: 'hidden',
              textOverflow: 'ellipsis',
              whiteSpace: 'nowrap',
            }}
          >
            {title}
          </Dialog.Title>
          {/* Mounted with each opening, so the fields start from the stored values. */}
          <SheetForm {...props} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function SheetForm(props: SourceOptionsSheetProps) {
  const { identity, currentAlias, actions, feedOptions, currentFeedId, onSave, onRemove } = props;
  const { t } = useTranslation();
  const { colors } = useTheme();
  const nameId = useId();
  const feedId = useId();
  const startChoice = initialFeedChoice(feedOptions, currentFeedId);
  const [name, setName] = useState(currentAlias ?? '');
  const [choice, setChoice] = useState(startChoice);

  const label: CSSProperties = { display: 'block', fontSize: 13, color: colors.muted, margin: '0 0 6px 4px' };
  const field: CSSProperties = {
    ...glassStyle(colors, false, 16),
    width: '100%',
    minHeight: 48,
    padding: '10px 14px',
    fontSize: 16,
    color: colors.fg,
  };

  const save = () =>
    onSave(
      sheetChanges({
        renameOffered: actions.rename,
        currentAlias,
        nameField: name,
        moveOffered: actions.move,
        initialChoice: startChoice,
        choice,
      }),
    );

  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
      style={{ display: 'flex', flexDirection: 'column', gap: 16 }}
    >
      {actions.rename && (
        <div>
          <label htmlFor={nameId} style={label}>
            {t('filterPanel.renamePlaceholder')}
          </label>
          <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
            <input
              id={nameId}
              type="text"
              value={name}
              maxLength={ALIAS_MAX_LENGTH}
              placeholder={identity}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => setName(e.target.value)}
              style={{ ...field, flex: 1, minWidth: 0 }}
            />
            {currentAlias !== undefined && (
              <button
                type="button"
                onClick={() => setName('')}
                style={{
                  flex: 'none',
                  minHeight: 44,
                  padding: '0 14px',
                  borderRadius: 22,
                  border: `1px solid ${colors.glassBorder}`,
                  background: colors.glass,
                  color: colors.fg,
                  fontSize: 14,
                  cursor: 'pointer',
                }}
              >
                {t('filterPanel.renameReset')}
              </button>
            )}
          </div>
        </div>
      )}
      {actions.move && (
        <div>
          <label htmlFor={feedId} style={label}>
            {t('feeds.feedLabel')}
          </label>
          <select id={feedId} value={choice} onChange={(e) => setChoice(e.target.value)} style={{ ...field, cursor: 'pointer' }}>
            {feedChoices(feedOptions).map((c) => (
              <option key={c.value} value={c.value}>
                {c.name ?? t('feeds.masterDefault')}
              </option>
            ))}
          </select>
        </div>
      )}
      <button
        type="submit"
        className="rh-primary-button"
        style={{
          width: '100%',
          height: 52,
          borderRadius: 26,
          border: 'none',
          background: brandGradient,
          color: '#ffffff',
          fontSize: 16,
          fontWeight: 600,
          cursor: 'pointer',
        }}
      >
        {t('feeds.save')}
      </button>
      {actions.remove && (
        <button
          type="button"
          onClick={onRemove}
          style={{
            alignSelf: 'center',
            minHeight: 44,
            padding: '0 18px',
            border: 'none',
            background: 'none',
            color: colors.danger,
            fontSize: 15,
            fontWeight: 600,
            cursor: 'pointer',
          }}
        >
          {t('filterPanel.deleteProfile')}
        </button>
      )}
    </form>
  );
}
