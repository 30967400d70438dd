// Asks before a source is removed. An alert dialog (focus trapped, Cancel focused
// first), but unlike most alerts a click beside the card closes it.
import * as AlertDialog from '@radix-ui/react-alert-dialog';
import type { RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { solidGlassStyle } from '../../theme/palette';
import { useTheme } from '../../theme/ThemeProvider';
import { SHEET_Z_INDEX } from './SourceOptionsSheet';

interface RemoveSourceDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The name the row shows. */
  name: string;
  onConfirm(): void;
  /** Where the focus goes back to when the dialog closes. */
  returnFocusTo?: RefObject<HTMLElement | null>;
}

export function RemoveSourceDialog({ open, onOpenChange, name, onConfirm, returnFocusTo }: RemoveSourceDialogProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const button = {
    minHeight: 44,
    padding: '0 20px',
    borderRadius: 22,
    fontSize: 15,
    fontWeight: 600,
    cursor: 'pointer',
  } as const;
  return (
    <AlertDialog.Root open={open} onOpenChange={onOpenChange}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay
          onClick={() => onOpenChange(false)}
          style={{
            position: 'fixed',
            inset: 0,
            zIndex: SHEET_Z_INDEX + 1,
            background: 'rgba(3, 4, 12, 0.6)',
            backdropFilter: 'blur(8px)',
            WebkitBackdropFilter: 'blur(8px)',
            animation: 'rh-fadein 180ms ease',
          }}
        />
        <AlertDialog.Content
          onCloseAutoFocus={(e) => {
            const target = returnFocusTo?.current;
            if (target && target.isConnected) {
              e.preventDefault();
              target.focus();
            }
          }}
          style={{
            ...solidGlassStyle(colors, true, 28),
            position: 'fixed',
            zIndex: SHEET_Z_INDEX + 1,
            top: '50%',
            left: '50%',
            transform: 'translate(-50%, -50%)',
            width: 'calc(100% - 40px)',
            maxWidth: 360,
            padding: '26px 24px 20px',
            color: colors.fg,
            outline: 'none',
          }}
        >
          <AlertDialog.Title style={{ margin: 0, fontSize: 18, fontWeight: 600, overflowWrap: 'anywhere' }}>
            {t('filterPanel.deleteTitle', { name })}
          </AlertDialog.Title>
          <AlertDialog.Description style={{ margin: '10px 0 22px', fontSize: 14, lineHeight: 1.5, color: colors.muted }}>
            {t('filterPanel.deleteBody')}
          </AlertDialog.Description>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 10, flexWrap: 'wrap' }}>
            <AlertDialog.Cancel
              style={{ ...button, border: `1px solid ${colors.glassBorder}`, background: colors.glass, color: colors.fg }}
            >
              {t('feeds.cancel')}
            </AlertDialog.Cancel>
            <AlertDialog.Action
              onClick={onConfirm}
              style={{ ...button, border: 'none', background: colors.danger, color: '#ffffff' }}
            >
              {t('filterPanel.deleteConfirm')}
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
