// The sign-in dialog: e-mail and password (sign in or create an account), a
// one-time code by e-mail for accounts without a password, Google through the
// system browser, and the reviewer's access code checked by the backend.
import type { SupabaseClient } from '@supabase/supabase-js';
import { useEffect, useRef, useState, type CSSProperties, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { trackSignIn, type SignInMethod } from '../app/analytics';
import { Dialog } from '../components/Dialog';
import { fieldStyle, primaryButtonStyle } from '../components/dialogStyles';
import { config } from '../config';
import { openExternalUrl } from '../native/bridge';
import { webGet, webSet } from '../storage/webStorage';
import { useTheme } from '../theme/ThemeProvider';
import { suggestEmail } from './emailSuggest';
import type { GoogleReturn } from './googleReturn';
import {
  cleanCode,
  GOOGLE_WAIT_MS,
  HAS_LOGGED_IN_KEY,
  isCodeValid,
  isEmailValid,
  isPasswordValid,
  isReviewer,
  isServiceUnreachable,
  OAUTH_REDIRECT,
  otpSendError,
  otpVerifyError,
  passwordSignInError,
  RESEND_WAIT_S,
  signUpError,
  UNREACHABLE,
  unexpectedError,
  type ErrorText,
} from './rules';

type Mode = 'signin' | 'signup';
type Step = 'email' | 'sending_email' | 'code' | 'verifying' | 'error';

interface SignInDialogProps {
  client: SupabaseClient;
  /** Why the dialog opened ("" for none). */
  reason: string;
  googleReturn: GoogleReturn;
  onClose(): void;
  onSignedIn(): void;
}

const REVIEWER_PLACEHOLDER = 'access code';

export function SignInDialog({ client, reason, googleReturn, onClose, onSignedIn }: SignInDialogProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [mode, setMode] = useState<Mode>(() => (webGet(HAS_LOGGED_IN_KEY) !== null ? 'signin' : 'signup'));
  const [step, setStep] = useState<Step>('email');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [error, setError] = useState<ErrorText | null>(null);
  const [resendError, setResendError] = useState<ErrorText | null>(null);
  // The resend wait runs to a deadline, shown in whole seconds.
  const [resendUntil, setResendUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const [googleBusy, setGoogleBusy] = useState(false);

  // Every answer that arrives after the dialog closed is dropped.
  const live = useRef(true);
  const verifyRunning = useRef(false);
  const awaitingOAuth = useRef(false);
  const done = useRef(false);
  const googleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const handlers = useRef({ onClose, onSignedIn });
  handlers.current = { onClose, onSignedIn };

  const countdown = Math.max(0, Math.ceil((resendUntil - now) / 1000));
  const reviewer = isReviewer(email, config.reviewerEmail);
  const address = email.trim().toLowerCase();
  const emailValid = isEmailValid(email);
  const canSubmit = emailValid && isPasswordValid(password, reviewer) && step !== 'sending_email' && !googleBusy;
  const codeView = step === 'code' || step === 'verifying' || (step === 'error' && code !== '');
  const suggestion = reviewer ? null : suggestEmail(email);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      if (googleTimer.current !== null) clearTimeout(googleTimer.current);
    };
  }, []);

  // Resend countdown: one second at a time down to 0.
  useEffect(() => {
    if (countdown <= 0) return;
    const id = setTimeout(() => setNow(Date.now()), 1000);
    return () => clearTimeout(id);
  }, [countdown, now]);

  const startCountdown = () => {
    const t0 = Date.now();
    setNow(t0);
    setResendUntil(t0 + RESEND_WAIT_S * 1000);
  };

  const finish = (method: SignInMethod | null) => {
    if (!live.current || done.current) return;
    done.current = true;
    if (method !== null) {
      webSet(HAS_LOGGED_IN_KEY, '1');
      void trackSignIn(client, method);
    }
    handlers.current.onSignedIn();
    handlers.current.onClose();
  };

  // The return of a Google sign-in arrives as an auth event.
  useEffect(() => {
    const { data } = client.auth.onAuthStateChange((event, session) => {
      if (event !== 'SIGNED_IN' || !session?.access_token || !awaitingOAuth.current) return;
      awaitingOAuth.current = false;
      googleReturn.end();
      // Outside the client's own callback: completing may call the client again.
      setTimeout(() => finish('google'), 0);
    });
    return () => data.subscription.unsubscribe();
    // `finish` reads only refs and the client.
  }, [client, googleReturn]);

  const fail = (text: ErrorText) => {
    if (!live.current) return;
    setError(text);
    setStep('error');
  };

  async function verify(secret: string) {
    if (verifyRunning.current) return;
    verifyRunning.current = true;
    setStep('verifying');
    setError(null);
    try {
      if (reviewer) await verifyReviewer(secret);
      else await verifyCode(secret);
    } catch (err) {
      console.warn('[RH] OTP verify unexpected error:', err instanceof Error ? err.message : err);
      fail(unexpectedError(err));
    } finally {
      verifyRunning.current = false;
    }
  }

  async function verifyReviewer(secret: string) {
    const { data, error: fnError } = await client.functions.invoke<{ token_hash?: unknown }>('reviewer-login', {
      body: { email: config.reviewerEmail, code: secret },
    });
    const tokenHash = typeof data?.token_hash === 'string' && data.token_hash !== '' ? data.token_hash : null;
    if (fnError || tokenHash === null) {
      console.warn('[RH] reviewer-login failed:', fnError?.message ?? 'no token_hash');
      fail(isServiceUnreachable(fnError) ? UNREACHABLE : { key: 'login.errorInvalidCode' });
      return;
    }
    if (!live.current) return;
    const { data: verified, error: vError } = await client.auth.verifyOtp({ token_hash: tokenHash, type: 'magiclink' });
    if (vError || !verified.session) {
      console.warn('[RH] reviewer verifyOtp failed:', vError?.message ?? 'no session');
      fail(isServiceUnreachable(vError) ? UNREACHABLE : { key: 'login.errorVerifyFailed' });
      return;
    }
    console.log('[RH] Reviewer login OK:', verified.session.user.email ?? '');
    finish(null);
  }

  async function verifyCode(typed: string) {
    const { data, error: vError } = await client.auth.verifyOtp({ email: address, token: typed.trim(), type: 'email' });
    if (vError) {
      console.warn('[RH] OTP verify failed:', vError.message);
      const { data: current } = await client.auth.getSession();
      if ((current.session?.user.email ?? '').toLowerCase() === address && current.session) {
        console.log('[RH] OTP verify error ignored — session already established');
        finish(null);
        return;
      }
      fail(otpVerifyError(vError));
      return;
    }
    console.log('[RH] OTP verified, user:', data.user?.email ?? address);
    finish('email_otp');
  }

  async function submitFirstView() {
    if (!canSubmit) return;
    setError(null);
    if (reviewer) {
      const secret = password.trim();
      setCode(secret);
      await verify(secret);
      return;
    }
    setStep('sending_email');
    try {
      if (mode === 'signin') {
        const { data, error: e } = await client.auth.signInWithPassword({ email: address, password });
        if (e || !data.session) {
          console.warn('[RH] password sign-in failed:', e?.message ?? 'no session');
          fail(passwordSignInError(e));
          return;
        }
        finish('email_password');
        return;
      }
      const { data, error: e } = await client.auth.signUp({
        email: address,
        password,
        options: { data: { has_password: true } },
      });
      if (e) {
        console.warn('[RH] sign-up failed:', e.message);
        fail(signUpError(e));
        return;
      }
      if (!data.session) {
        fail({ key: 'login.errorConfirmEmail' });
        return;
      }
      finish('email_password');
    } catch (err) {
      console.warn('[RH] password auth unexpected error:', err instanceof Error ? err.message : err);
      fail(unexpectedError(err));
    }
  }

  async function sendCode() {
    if (!emailValid || step === 'sending_email') return;
    setError(null);
    setStep('sending_email');
    try {
      const { error: e } = await client.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } });
      if (e) {
        console.warn('[RH] OTP send failed:', e.message);
        fail(otpSendError(e));
        return;
      }
      if (!live.current) return;
      console.log('[RH] OTP code sent to:', address);
      startCountdown();
      setResendError(null);
      setStep('code');
    } catch (err) {
      console.warn('[RH] OTP send unexpected error:', err instanceof Error ? err.message : err);
      fail(unexpectedError(err));
    }
  }

  async function resend() {
    if (countdown > 0 || step === 'verifying') return;
    setResendError(null);
    // The old code is cleared as the new one is asked for, not when the answer comes: the
    // new code can arrive (and be typed) before the answer does.
    setCode('');
    setError(null);
    startCountdown();
    try {
      const { error: e } = await client.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } });
      if (!live.current) return;
      if (e) {
        console.warn('[RH] OTP resend failed:', e.message);
        setResendError(isServiceUnreachable(e) ? UNREACHABLE : e.message ? { text: e.message } : { key: 'login.errorSendFailed' });
        return;
      }
      setStep('code');
    } catch (err) {
      console.warn('[RH] OTP resend unexpected error:', err instanceof Error ? err.message : err);
      if (live.current) setResendError(unexpectedError(err));
    }
  }

  async function startGoogle() {
    if (googleBusy || step === 'sending_email') return;
    setGoogleBusy(true);
    setError(null);
    awaitingOAuth.current = true;
    const giveUp = (err: unknown) => {
      console.warn('[RH] Google desktop OAuth start failed:', err instanceof Error ? err.message : err);
      awaitingOAuth.current = false;
      googleReturn.end();
      if (!live.current) return;
      setError({ key: 'login.googleFailed' });
      setStep('error');
      setGoogleBusy(false);
    };
    try {
      const { data, error: e } = await client.auth.signInWithOAuth({
        provider: 'google',
        options: { redirectTo: OAUTH_REDIRECT, skipBrowserRedirect: true },
      });
      if (e || !data?.url) {
        giveUp(e?.message ?? 'no url');
        return;
      }
      if (!live.current) return;
      googleReturn.begin();
      await openExternalUrl(data.url);
      if (!live.current) return;
      googleTimer.current = setTimeout(() => {
        googleTimer.current = null;
        if (!awaitingOAuth.current || !live.current) return;
        awaitingOAuth.current = false;
        googleReturn.end();
        setGoogleBusy(false);
      }, GOOGLE_WAIT_MS);
    } catch (err) {
      giveUp(err);
    }
  }

  const errorText = (e: ErrorText | null) => (e === null ? '' : 'key' in e ? t(e.key) : e.text);

  const input = fieldStyle(colors);
  const primary = (enabled: boolean): CSSProperties => ({ width: '100%', ...primaryButtonStyle(enabled) });
  const link: CSSProperties = {
    background: 'none',
    border: 'none',
    padding: '4px 0',
    color: colors.accent,
    fontSize: 14,
    cursor: 'pointer',
  };
  const quiet: CSSProperties = { ...link, color: colors.muted };
  const errorLine: CSSProperties = { margin: 0, color: colors.danger, fontSize: 14, lineHeight: 1.4 };
  const column: CSSProperties = { display: 'flex', flexDirection: 'column', gap: 12 };
  const title = codeView ? t('login.step2Title') : mode === 'signup' ? t('login.titleSignup') : t('login.title');

  const leaveError = () => {
    if (step === 'error') setStep('email');
  };

  return (
    <Dialog onClose={onClose} label={title}>
      <h2 style={{ margin: '0 0 8px', fontSize: 24, fontWeight: 700, textAlign: 'center' }}>{title}</h2>
      {codeView ? (
        <form
          style={column}
          onSubmit={(e: FormEvent) => {
            e.preventDefault();
            if (isCodeValid(code, reviewer) && step !== 'verifying') void verify(code);
          }}
        >
          <p style={{ margin: '0 0 4px', color: colors.muted, fontSize: 14, lineHeight: 1.5, textAlign: 'center' }}>
            {reviewer ? (
              'Enter the reviewer access code'
            ) : (
              <>
                {t('auth.otpSubtitle', { email: address })}
                <br />
                {t('login.codeHint')}
              </>
            )}
          </p>
          <input
            aria-label={reviewer ? REVIEWER_PLACEHOLDER : t('login.step2Title')}
            type="text"
            inputMode={reviewer ? 'text' : 'numeric'}
            autoComplete="one-time-code"
            placeholder={reviewer ? REVIEWER_PLACEHOLDER : '12345678'}
            autoFocus
            disabled={step === 'verifying'}
            value={code}
            onChange={(e) => {
              setCode(reviewer ? e.target.value : cleanCode(e.target.value));
              if (step === 'error') setStep('code');
            }}
            style={{
              ...input,
              fontFamily: 'ui-monospace, SFMono-Regular, Menlo, monospace',
              fontSize: 22,
              letterSpacing: 8,
              textAlign: 'center',
              borderColor: step === 'error' ? colors.danger : colors.inputBorder,
            }}
          />
          {step === 'error' && error && (
            <p role="alert" style={errorLine}>
              {errorText(error)}
            </p>
          )}
          <button
            type="submit"
            disabled={!isCodeValid(code, reviewer) || step === 'verifying'}
            style={primary(isCodeValid(code, reviewer) && step !== 'verifying')}
          >
            {step === 'verifying' ? t('login.verifying') : t('login.verify')}
          </button>
          {!reviewer && (
            <>
              <button
                type="button"
                style={{ ...link, opacity: countdown > 0 || step === 'verifying' ? 0.5 : 1 }}
                disabled={countdown > 0 || step === 'verifying'}
                onClick={() => void resend()}
              >
                {countdown > 0 ? t('login.resendIn', { seconds: countdown }) : t('login.resend')}
              </button>
              {resendError && (
                <p role="alert" style={{ ...errorLine, textAlign: 'center' }}>
                  {errorText(resendError)}
                </p>
              )}
            </>
          )}
          <button
            type="button"
            style={quiet}
            onClick={() => {
              setCode('');
              setError(null);
              setStep('email');
            }}
          >
            {t('login.useOtherEmail')}
          </button>
        </form>
      ) : (
        <form
          style={column}
          onSubmit={(e: FormEvent) => {
            e.preventDefault();
            void submitFirstView();
          }}
        >
          <p style={{ margin: 0, color: colors.muted, fontSize: 14, lineHeight: 1.5, textAlign: 'center' }}>
            {reason !== '' ? reason : t('login.introSubtitle')}
          </p>
          <span
            style={{
              alignSelf: 'center',
              color: colors.accent,
              border: `1px solid ${colors.accent}`,
              background: `${colors.accent}18`,
              borderRadius: 999,
              padding: '4px 12px',
              fontSize: 12,
              fontWeight: 600,
            }}
          >
            {t('index.free')}
          </span>
          <button
            type="button"
            disabled={googleBusy || step === 'sending_email'}
            onClick={() => void startGoogle()}
            style={{
              ...input,
              cursor: googleBusy || step === 'sending_email' ? 'default' : 'pointer',
              fontWeight: 600,
              fontSize: 15,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              gap: 10,
              opacity: googleBusy ? 0.7 : 1,
            }}
          >
            <span aria-hidden="true" style={{ fontWeight: 700, color: '#4285f4' }}>
              G
            </span>
            {googleBusy ? t('login.googleBusy') : t('login.google')}
          </button>
          <p style={{ margin: 0, color: colors.muted, fontSize: 13, textAlign: 'center' }}>{t('login.orEmail')}</p>
          <input
            aria-label={t('login.emailPlaceholder')}
            type="email"
            autoComplete="email"
            placeholder={t('login.emailPlaceholder')}
            autoFocus
            disabled={step === 'sending_email'}
            value={email}
            onChange={(e) => {
              setEmail(e.target.value);
              leaveError();
            }}
            style={{ ...input, borderColor: step === 'error' ? colors.danger : colors.inputBorder }}
          />
          {suggestion !== null && (
            <button
              type="button"
              style={{ ...link, textAlign: 'left' }}
              onClick={() => {
                setEmail(suggestion);
                leaveError();
              }}
            >
              {t('login.didYouMean', { email: suggestion })}
            </button>
          )}
          <input
            aria-label={reviewer ? REVIEWER_PLACEHOLDER : t('login.passwordPlaceholder')}
            type="password"
            autoComplete={mode === 'signup' ? 'new-password' : 'current-password'}
            placeholder={reviewer ? REVIEWER_PLACEHOLDER : t('login.passwordPlaceholder')}
            value={password}
            onChange={(e) => {
              setPassword(e.target.value);
              leaveError();
            }}
            style={input}
          />
          {mode === 'signup' && !reviewer && (
            <p style={{ margin: '-4px 0 0', color: colors.muted, fontSize: 13 }}>{t('login.passwordHint')}</p>
          )}
          {step === 'error' && error && (
            <p role="alert" style={errorLine}>
              {errorText(error)}
            </p>
          )}
          <button type="submit" disabled={!canSubmit} style={primary(canSubmit)}>
            {mode === 'signup'
              ? step === 'sending_email'
                ? t('login.creatingAccount')
                : t('login.createAccount')
              : step === 'sending_email'
                ? t('login.signingIn')
                : t('login.signIn')}
          </button>
          <button
            type="button"
            style={link}
            onClick={() => {
              setMode(mode === 'signup' ? 'signin' : 'signup');
              setError(null);
              leaveError();
            }}
          >
            {mode === 'signup' ? t('login.toSignin') : t('login.toSignup')}
          </button>
          {!reviewer && (
            <button
              type="button"
              style={{ ...link, opacity: emailValid && step !== 'sending_email' ? 1 : 0.5 }}
              disabled={!emailValid || step === 'sending_email'}
              onClick={() => void sendCode()}
            >
              {t('login.forgotPassword')}
            </button>
          )}
          <button type="button" style={quiet} onClick={onClose}>
            {t('login.maybeLater')}
          </button>
        </form>
      )}
    </Dialog>
  );
}
