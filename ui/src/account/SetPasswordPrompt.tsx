// Asks owners of accounts without a password to set one, so that the next
// sign-in needs only e-mail and password.
import type { SupabaseClient } from '@supabase/supabase-js';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../components/Dialog';
import { fieldStyle, primaryButtonStyle } from '../components/dialogStyles';
import { PASSWORD_MIN } from '../login/rules';
import { useTheme } from '../theme/ThemeProvider';

interface SetPasswordPromptProps {
  client: SupabaseClient;
  onClose(): void;
  onLater(): void;
}

type Problem = { key: string } | { text: string };

export function SetPasswordPrompt({ client, onClose, onLater }: SetPasswordPromptProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [password, setPassword] = useState('');
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const live = useRef(true);
  const savingRef = useRef(false);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  async function save() {
    if (savingRef.current) return;
    if (password.length < PASSWORD_MIN) {
      setProblem({ key: 'pwPrompt.tooShort' });
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      const { error } = await client.auth.updateUser({ password, data: { has_password: true } });
      if (error) {
        console.warn('[RH] set password failed:', error.message);
        if (live.current) setProblem(error.message ? { text: error.message } : { key: 'pwPrompt.error' });
        return;
      }
      if (live.current) onClose();
    } catch (err) {
      console.warn('[RH] set password unexpected error:', err instanceof Error ? err.message : err);
      if (live.current) setProblem(err instanceof Error && err.message ? { text: err.message } : { key: 'pwPrompt.error' });
    } finally {
      savingRef.current = false;
      if (live.current) setSaving(false);
    }
  }

  const canSave = password.length >= PASSWORD_MIN && !saving;
  return (
    // Not dismissed by Escape or a click outside: "Later" is the way out.
    <Dialog onClose={onLater} dismissible={false} label={t('pwPrompt.title')}>
      <form
        style={{ display: 'flex', flexDirection: 'column', gap: 12 }}
        onSubmit={(e: FormEvent) => {
          e.preventDefault();
          void save();
        }}
      >
        <h2 style={{ margin: 0, fontSize: 22, fontWeight: 700, textAlign: 'center' }}>{t('pwPrompt.title')}</h2>
        <p style={{ margin: 0, color: colors.fgSecondary, fontSize: 14, lineHeight: 1.5 }}>{t('pwPrompt.text')}</p>
        <input
          aria-label={t('pwPrompt.placeholder')}
          type="password"
          autoComplete="new-password"
          placeholder={t('pwPrompt.placeholder')}
          autoFocus
          disabled={saving}
          value={password}
          onChange={(e) => {
            setPassword(e.target.value);
            setProblem(null);
          }}
          style={fieldStyle(colors, problem ? colors.danger : colors.inputBorder)}
        />
        {problem ? (
          <p role="alert" style={{ margin: 0, color: colors.danger, fontSize: 13 }}>
            {'key' in problem ? t(problem.key) : problem.text}
          </p>
        ) : (
          <p style={{ margin: 0, color: colors.muted, fontSize: 13 }}>{t('login.passwordHint')}</p>
        )}
        <button
          type="submit"
          disabled={!canSave}
          style={primaryButtonStyle(canSave)}
        >
          {saving ? t('pwPrompt.saving') : t('pwPrompt.save')}
        </button>
        <button
          type="button"
          disabled={saving}
          onClick={onLater}
          style={{ background: 'none', border: 'none', color: colors.muted, fontSize: 14, cursor: 'pointer' }}
        >
          {t('pwPrompt.later')}
        </button>
      </form>
    </Dialog>
  );
}
