// When the set-password prompt shows: for signed-in users whose account has
// no password (e-mail code accounts), unless they put it off within a week.

export const PW_PROMPT_LATER_KEY = 'rh-pw-prompt-later-v1';
export const PW_PROMPT_PAUSE_MS = 604_800_000;

export interface PromptUser {
  email?: string | null;
  user_metadata?: Record<string, unknown> | null;
  app_metadata?: Record<string, unknown> | null;
}

/** true: open; false: closed; null: leave as it is (the reviewer account). */
export function passwordPromptDecision(
  user: PromptUser | null | undefined,
  reviewerEmail: string,
  laterStored: string | null,
  now: number,
): boolean | null {
  if (!user || user.user_metadata?.has_password === true) return false;
  const email = (user.email ?? '').toLowerCase();
  if (reviewerEmail !== '' && email === reviewerEmail.toLowerCase()) return null;
  const providers = user.app_metadata?.providers;
  const list = Array.isArray(providers) ? providers : null;
  const passwordless = list === null || (list.includes('email') && !list.includes('google'));
  if (!passwordless) return false;
  const later = laterStored === null ? NaN : Number(laterStored);
  return !(Number.isFinite(later) && now - later < PW_PROMPT_PAUSE_MS);
}
