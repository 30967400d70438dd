// Input rules of the sign-in dialog and how backend errors turn into texts.

export const PASSWORD_MIN = 8;
export const REVIEWER_SECRET_MIN = 4;
export const CODE_DIGITS = 8;
export const RESEND_WAIT_S = 60;
export const GOOGLE_WAIT_MS = 90_000;
export const OAUTH_REDIRECT = 'ravlohub://auth-callback';
export const HAS_LOGGED_IN_KEY = 'rh-has-logged-in-v1';

export function isReviewer(email: string, reviewerEmail: string): boolean {
  return reviewerEmail !== '' && email.trim().toLowerCase() === reviewerEmail.trim().toLowerCase();
}

/** One or more non-blank non-"@" characters, "@", such characters, ".", such characters; no "..". */
export function isEmailValid(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim()) && !email.includes('..');
}

export function isPasswordValid(password: string, reviewer: boolean): boolean {
  return reviewer ? password.trim().length >= REVIEWER_SECRET_MIN : password.length >= PASSWORD_MIN;
}

export function isCodeValid(code: string, reviewer: boolean): boolean {
  const c = code.trim();
  return reviewer ? c.length >= REVIEWER_SECRET_MIN : new RegExp(`^\\d{${CODE_DIGITS}}$`).test(c);
}

/** The code field as typed: digits only, at most eight. */
export function cleanCode(typed: string): string {
  return typed.replace(/\D/g, '').slice(0, CODE_DIGITS);
}

/** The shape of an error as the backend client reports it. */
export interface BackendErrorLike {
  code?: unknown;
  message?: unknown;
  name?: unknown;
  status?: unknown;
}

const UNREACHABLE_NAMES = new Set(['AuthRetryableFetchError', 'FunctionsFetchError', 'FunctionsRelayError']);
// What fetch itself says when no answer came: Chromium, WebKit, Firefox, Node.
const UNREACHABLE_MESSAGES = /failed to fetch|load failed|networkerror|fetch failed|network request failed|could not connect/i;

/**
 * Whether a failure means the service gave no answer at all (down, offline, a gateway in
 * between that could not reach it), as opposed to an answer that refused the request.
 */
export function isServiceUnreachable(err: unknown): boolean {
  if (err === null || typeof err !== 'object') return false;
  const e = err as BackendErrorLike;
  if (typeof e.name === 'string' && UNREACHABLE_NAMES.has(e.name)) return true;
  return typeof e.message === 'string' && UNREACHABLE_MESSAGES.test(e.message);
}

function codeAndMessage(err: BackendErrorLike | null | undefined): string {
  if (!err) return '';
  return [err.code, err.message].filter((p) => typeof p === 'string' && p !== '').join(' ');
}

function messageOf(err: BackendErrorLike | null | undefined): string | null {
  return err && typeof err.message === 'string' && err.message !== '' ? err.message : null;
}

/** A text key of the translation tables, or the backend's own message. */
export type ErrorText = { key: string } | { text: string };

/** The text for a service that gave no answer. */
export const UNREACHABLE: ErrorText = { key: 'login.errorServiceUnreachable' };

export function passwordSignInError(err: BackendErrorLike | null | undefined): ErrorText {
  if (isServiceUnreachable(err)) return UNREACHABLE;
  if (!err || /invalid login credentials|invalid_credentials/i.test(codeAndMessage(err))) {
    return { key: 'login.errorInvalidCredentials' };
  }
  const m = messageOf(err);
  return m ? { text: m } : { key: 'login.errorInvalidCredentials' };
}

export function signUpError(err: BackendErrorLike): ErrorText {
  if (isServiceUnreachable(err)) return UNREACHABLE;
  if (/already registered|user_already_exists/i.test(codeAndMessage(err))) return { key: 'login.errorAccountExists' };
  const m = messageOf(err);
  return m ? { text: m } : { key: 'login.errorUnexpected' };
}

export function otpSendError(err: BackendErrorLike): ErrorText {
  if (isServiceUnreachable(err)) return UNREACHABLE;
  const both = codeAndMessage(err);
  if (/signups? not allowed/i.test(both) || /otp_disabled/i.test(both)) return { key: 'login.errorNoAccount' };
  const m = messageOf(err);
  return m ? { text: m } : { key: 'login.errorSendFailed' };
}

export function otpVerifyError(err: BackendErrorLike): ErrorText {
  if (isServiceUnreachable(err)) return UNREACHABLE;
  const m = messageOf(err);
  if (m && /invalid|expired/i.test(m)) return { key: 'login.errorInvalidCode' };
  return m ? { text: m } : { key: 'login.errorVerifyFailed' };
}

/** The message of an unexpected failure, or the generic text. */
export function unexpectedError(err: unknown): ErrorText {
  if (isServiceUnreachable(err)) return UNREACHABLE;
  const m = err instanceof Error ? err.message : null;
  return m ? { text: m } : { key: 'login.errorUnexpected' };
}
