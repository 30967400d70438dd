// "reviewer-login": the store reviewer's sign-in with an access code. The code is a
// server setting (never shipped in the app), compared in constant time; failed attempts
// are limited per window; only the configured reviewer address is served; success gives
// a short-lived, single-use token hash for /auth/v1/verify.
import type { Context } from '../context.ts';
import { HttpError } from '../http.ts';
import { createUser, findUserByEmail, normalizeEmail } from '../auth/users.ts';
import { issueReviewerToken } from '../auth/oneTimeTokens.ts';
import { constantTimeEqual } from '../tokens.ts';

export const MAX_REVIEWER_FAILURES = 5;
export const REVIEWER_WINDOW_MS = 15 * 60 * 1000;

const refused = () => new HttpError(401, { error: 'invalid_code', message: 'Invalid reviewer credentials' });

export async function reviewerLogin(ctx: Context, body: unknown): Promise<{ token_hash: string }> {
  const { reviewerEmail, reviewerCode } = ctx.settings;
  if (reviewerEmail === null || reviewerCode === null) {
    throw new HttpError(404, { error: 'disabled', message: 'Reviewer login is not enabled' });
  }
  const f = ctx.reviewerFailures;
  const now = Date.now();
  if (now - f.windowStart >= REVIEWER_WINDOW_MS) {
    f.count = 0;
    f.windowStart = now;
  }
  if (f.count >= MAX_REVIEWER_FAILURES) {
    throw new HttpError(429, { error: 'too_many_attempts', message: 'Too many attempts, try again later' });
  }
  const b = (typeof body === 'object' && body !== null ? body : {}) as Record<string, unknown>;
  const email = normalizeEmail(b.email);
  const code = typeof b.code === 'string' ? b.code.trim() : '';
  // Always compare the code, so a wrong address costs the same time as a wrong code.
  const codeOk = constantTimeEqual(code, reviewerCode);
  if (email !== reviewerEmail || !codeOk) {
    f.count += 1;
    ctx.settings.log(`[backend] reviewer-login refused (${f.count}/${MAX_REVIEWER_FAILURES} failed attempts)`);
    throw refused();
  }
  const token = await ctx.db.transaction(async (tx) => {
    const user = (await findUserByEmail(tx, reviewerEmail)) ?? (await createUser(tx, reviewerEmail, null, 'email', {}));
    return issueReviewerToken(tx, user.id);
  });
  return { token_hash: token };
}
