// Confirmation of a profile link shared into the app: the profile it names with an
// "Add" button, or why it cannot be added. The owner closes the dialog itself when
// `onConfirm` is called.
import { useId, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../components/Dialog';
import { fieldStyle } from '../components/dialogStyles';
import { brandGradient } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import type { ProfileLinkResult } from './profileLink';
import { clipAlias, confirmedAlias, shareErrorKey, takesAlias } from './sharedProfileForm';

interface SharedProfileDialogProps {
  result: ProfileLinkResult;
  onClose(): void;
  onConfirm(alias?: string): void;
}

const button: CSSProperties = {
  flex: 1,
  padding: '12px 14px',
  borderRadius: 999,
  fontSize: 15,
  fontWeight: 600,
  cursor: 'pointer',
};

export function SharedProfileDialog({ result, onClose, onConfirm }: SharedProfileDialogProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [alias, setAlias] = useState('');
  const hintId = useId();

  const primary: CSSProperties = { ...button, border: 'none', background: brandGradient, color: '#ffffff' };
  const secondary: CSSProperties = {
    ...button,
    border: `0.5px solid ${colors.border}`,
    background: colors.inputBg,
    color: colors.fg,
  };
  const title: CSSProperties = { margin: 0, fontSize: 22, fontWeight: 700 };
  const message: CSSProperties = { margin: 0, color: colors.fgSecondary, fontSize: 14, lineHeight: 1.5 };

  if (!result.ok) {
    return (
      <Dialog onClose={onClose} label={t('share.errorTitle')} maxWidth={420}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <h2 style={title}>{t('share.errorTitle')}</h2>
          <p style={message}>{t(shareErrorKey(result.reason))}</p>
          <div style={{ display: 'flex', marginTop: 4 }}>
            {/* The one way on; Enter or Space dismisses at once. */}
            <button type="button" autoFocus onClick={onClose} style={primary}>
              {t('share.ok')}
            </button>
          </div>
        </div>
      </Dialog>
    );
  }

  const withAlias = takesAlias(result);
  const shownName = result.displayName ?? `@${result.identifier}`;
  return (
    <Dialog onClose={onClose} label={t('share.title')} maxWidth={420}>
      <form
        style={{ display: 'flex', flexDirection: 'column', gap: 12 }}
        onSubmit={(e) => {
          e.preventDefault();
          if (withAlias) {
            const typed = confirmedAlias(alias);
            if (typed !== undefined) {
              onConfirm(typed);
              return;
            }
          }
          onConfirm();
        }}
      >
        <h2 style={title}>{t('share.title')}</h2>
        <p style={message}>{t('share.confirmMessage')}</p>
        <div
          style={{
            padding: '12px 14px',
            borderRadius: 14,
            border: `1px solid ${colors.inputBorder}`,
            background: colors.inputBg,
            overflowWrap: 'anywhere',
          }}
        >
          <div style={{ fontSize: 12, fontWeight: 600, color: colors.muted }}>{result.network}</div>
          <div style={{ fontSize: 16, fontWeight: 600, marginTop: 2 }}>{shownName}</div>
        </div>
        {withAlias && (
          <>
            <input
              aria-label={t('filterPanel.renamePlaceholder')}
              aria-describedby={hintId}
              placeholder={t('filterPanel.renamePlaceholder')}
              autoComplete="off"
              spellCheck={false}
              value={alias}
              onChange={(e) => setAlias(clipAlias(e.target.value))}
              style={fieldStyle(colors)}
            />
            <p id={hintId} style={{ ...message, fontSize: 12, color: colors.muted }}>
              {t('share.aliasHint')}
            </p>
          </>
        )}
        <div style={{ display: 'flex', gap: 10, marginTop: 4 }}>
          <button type="button" onClick={onClose} style={secondary}>
            {t('share.cancel')}
          </button>
          {/* Adding is what a shared link is for, so Enter confirms straight away; the
              optional alias field is reached with Shift+Tab. */}
          <button type="submit" autoFocus style={primary}>
            {t('share.add')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
