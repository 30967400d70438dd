// Account deletion: only after the user typed their own address.
import type { SupabaseClient } from '@supabase/supabase-js';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../components/Dialog';
import { fieldStyle } from '../components/dialogStyles';
import { useTheme } from '../theme/ThemeProvider';
import { confirmsAddress } from './confirmAddress';

interface DeleteAccountDialogProps {
  client: SupabaseClient;
  email: string;
  onClose(): void;
  onDeleted(): Promise<void>;
}

export function DeleteAccountDialog({ client, email, onClose, onDeleted }: DeleteAccountDialogProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [typed, setTyped] = useState('');
  const [state, setState] = useState<'idle' | 'deleting' | 'error'>('idle');
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const deleting = state === 'deleting';
  const canConfirm = confirmsAddress(typed, email) && !deleting;
  const close = () => {
    if (!deleting) onClose();
  };

  async function confirm() {
    if (!canConfirm) return;
    setState('deleting');
    try {
      const { error } = await client.functions.invoke('delete-account', { method: 'POST' });
      if (error) {
        console.warn('[RH] delete-account failed:', error.message);
        if (live.current) setState('error');
        return;
      }
      await onDeleted();
    } catch (err) {
      console.warn('[RH] delete-account unexpected error:', err instanceof Error ? err.message : err);
      if (live.current) setState('error');
    }
  }

  const button = {
    flex: 1,
    padding: '12px 14px',
    borderRadius: 999,
    fontSize: 15,
    fontWeight: 600,
  };
  return (
    <Dialog onClose={close} dismissible={!deleting} label={t('deleteAccount.title')}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <h2 style={{ margin: 0, fontSize: 22, fontWeight: 700 }}>{t('deleteAccount.title')}</h2>
        <p style={{ margin: 0, color: colors.fgSecondary, fontSize: 14, lineHeight: 1.5 }}>
          {t('deleteAccount.warning')}
        </p>
        <p style={{ margin: 0, fontSize: 14, lineHeight: 1.5 }}>{t('deleteAccount.confirmPrompt', { email })}</p>
        <input
          aria-label={t('deleteAccount.emailPlaceholder')}
          type="email"
          placeholder={t('deleteAccount.emailPlaceholder')}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          disabled={deleting}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          style={fieldStyle(colors)}
        />
        {state === 'error' && (
          <p role="alert" style={{ margin: 0, color: colors.danger, fontSize: 14 }}>
            {t('deleteAccount.error')}
          </p>
        )}
        <div style={{ display: 'flex', gap: 10, marginTop: 4 }}>
          <button
            type="button"
            disabled={deleting}
            onClick={close}
            style={{
              ...button,
              border: `0.5px solid ${colors.border}`,
              background: colors.inputBg,
              color: colors.fg,
              cursor: deleting ? 'default' : 'pointer',
            }}
          >
            {t('deleteAccount.cancel')}
          </button>
          <button
            type="button"
            disabled={!canConfirm}
            onClick={() => void confirm()}
            style={{
              ...button,
              border: 'none',
              background: canConfirm ? colors.warning : colors.inputBg,
              color: canConfirm ? '#ffffff' : colors.muted,
              cursor: canConfirm ? 'pointer' : 'default',
            }}
          >
            {deleting ? t('deleteAccount.deleting') : t('deleteAccount.confirmButton')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
