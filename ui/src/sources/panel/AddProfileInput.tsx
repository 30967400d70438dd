// The add field of one network's section: a name or a link, submitted through the
// page's profile reader, with the reader's error or the network's hint below it.
import { useId, useRef, useState, type FormEvent, type Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { networkRow, type Network } from '../../engine/networks';
import { brandGradient, glassStyle } from '../../theme/palette';
import { useTheme } from '../../theme/ThemeProvider';
import { addInputTexts, canSubmitProfile, type AddProfileErrorKey, type AddProfileResult } from './panelModel';

interface AddProfileInputProps {
  network: Network;
  /** Reads the trimmed text as a name or a link and adds the profile it names. */
  submit(text: string): Promise<AddProfileResult>;
  /** The field, for the panel to focus. */
  fieldRef?: Ref<HTMLInputElement>;
}

export function AddProfileInput({ network, submit, fieldRef }: AddProfileInputProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<AddProfileErrorKey | null>(null);
  // The field draws no ring of its own; its box shows the focus instead.
  const [focused, setFocused] = useState(false);
  // The state above lags a render behind a fast double Enter; this does not.
  const running = useRef(false);
  const hintId = useId();

  const texts = addInputTexts(network);
  if (!texts) return null;

  const displayName = networkRow(network).displayName;
  const addTitle = t('filterPanel.addProfileTitle', { network: displayName });
  const placeholder = t(texts.placeholderKey, texts.values);
  const enabled = canSubmitProfile(text, busy);

  const onSubmit = async (e: FormEvent) => {
    e.preventDefault();
    if (running.current || !canSubmitProfile(text, false)) return;
    running.current = true;
    setBusy(true);
    try {
      const result = await submit(text.trim());
      if (result.ok) setText('');
      else setError(result.errorKey);
    } catch {
      setError('filterPanel.errorAddFailed');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void onSubmit(e)} style={{ padding: '4px 0 10px' }}>
      <div
        style={{
          ...glassStyle(colors, false, 24),
          border: `1px solid ${error ? colors.warning : focused ? colors.accent : colors.glassBorder}`,
          transition: 'border-color 200ms ease',
          minHeight: 48,
          display: 'flex',
          alignItems: 'center',
          gap: 8,
          padding: '4px 6px 4px 18px',
        }}
      >
        <input
          ref={fieldRef}
          data-testid={`add-input-${network}`}
          type="text"
          value={text}
          disabled={busy}
          placeholder={placeholder}
          aria-label={placeholder}
          aria-describedby={hintId}
          aria-invalid={error !== null}
          autoComplete="off"
          autoCapitalize="none"
          autoCorrect="off"
          spellCheck={false}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          style={{
            flex: 1,
            minWidth: 0,
            fontSize: 16,
            border: 'none',
            outline: 'none',
            background: 'transparent',
            color: colors.fg,
            padding: '8px 0',
          }}
        />
        <button
          type="submit"
          disabled={!enabled}
          title={enabled ? addTitle : t('filterPanel.enterProfileName')}
          aria-label={addTitle}
          style={{
            flex: 'none',
            width: 36,
            height: 36,
            borderRadius: 18,
            border: 'none',
            background: brandGradient,
            color: '#ffffff',
            opacity: enabled ? 1 : 0.4,
            cursor: enabled ? 'pointer' : 'default',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            padding: 0,
          }}
        >
          <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
            <path d="M12 5v14M5 12h14" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" fill="none" />
          </svg>
        </button>
      </div>
      <div
        id={hintId}
        aria-live="polite"
        style={{
          fontSize: 12,
          lineHeight: 1.4,
          color: error ? colors.warning : colors.muted,
          padding: '6px 18px 0',
        }}
      >
        {error ? t(error) : t(texts.hintKey, texts.values)}
      </div>
    </form>
  );
}
