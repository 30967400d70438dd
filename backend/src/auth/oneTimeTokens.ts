// One-time sign-in tokens: 8-digit e-mail codes and the reviewer's token hash.
// Only their SHA-256 hashes are stored; each works once and only until it expires.
import type { Context } from '../context.ts';
import type { Tx } from '../db.ts';
import { randomCode, randomToken, sha256 } from '../tokens.ts';
import { authError } from './errors.ts';
import { findUserByEmail } from './users.ts';

export const EMAIL_CODE_SECONDS = 3600;
export const REVIEWER_TOKEN_SECONDS = 120;
/** Wrong guesses after which an e-mail code stops working. */
export const MAX_CODE_FAILURES = 10;

/**
 * Sends a sign-in code to an existing account. Codes never create an account: an
 * unknown address gets the answer the hosted service gives when sign-ups by code are off.
 */
export async function sendEmailCode(ctx: Context, email: string): Promise<void> {
  const code = await ctx.db.transaction(async (tx) => {
    const user = await findUserByEmail(tx, email);
    if (!user) throw authError(422, 'otp_disabled', 'Signups not allowed for otp');
    const c = randomCode();
    // A new code replaces any earlier one.
    await tx.query(`delete from auth.one_time_tokens where user_id = $1::uuid and kind = 'email_otp'`, [user.id]);
    await tx.query(
      `insert into auth.one_time_tokens (user_id, kind, token_hash, expires_at)
       values ($1::uuid, 'email_otp', $2, now() + make_interval(secs => $3))`,
      [user.id, sha256(c), EMAIL_CODE_SECONDS],
    );
    return c;
  });
  ctx.latestCodes.set(email, code);
  ctx.settings.log(`[backend] sign-in code for ${email}: ${code}`);
}

/**
 * Checks an e-mail code; on success it is used up and the account's user id is returned.
 * A wrong code answers null (not an exception) so that its counted failure is committed.
 */
export async function consumeEmailCode(tx: Tx, email: string, code: string): Promise<string | null> {
  const user = await findUserByEmail(tx, email);
  if (!user) return null;
  const r = await tx.query<{ id: string; token_hash: string; failed_attempts: number }>(
    `select id, token_hash, failed_attempts from auth.one_time_tokens
      where user_id = $1::uuid and kind = 'email_otp' and expires_at > now()
      order by created_at desc limit 1`,
    [user.id],
  );
  const row = r.rows[0];
  if (!row || row.failed_attempts >= MAX_CODE_FAILURES) return null;
  if (row.token_hash !== sha256(code)) {
    await tx.query(`update auth.one_time_tokens set failed_attempts = failed_attempts + 1 where id = $1::uuid`, [row.id]);
    return null;
  }
  await tx.query(`delete from auth.one_time_tokens where id = $1::uuid`, [row.id]);
  return user.id;
}

/** Issues the short-lived, single-use token hash that /verify accepts for the reviewer account. */
export async function issueReviewerToken(tx: Tx, userId: string): Promise<string> {
  const token = randomToken(32);
  await tx.query(`delete from auth.one_time_tokens where user_id = $1::uuid and kind = 'reviewer'`, [userId]);
  await tx.query(
    `insert into auth.one_time_tokens (user_id, kind, token_hash, expires_at)
     values ($1::uuid, 'reviewer', $2, now() + make_interval(secs => $3))`,
    [userId, sha256(token), REVIEWER_TOKEN_SECONDS],
  );
  return token;
}

/** Uses up a reviewer token hash; answers its account's user id, or null. */
export async function consumeReviewerToken(tx: Tx, token: string): Promise<string | null> {
  const r = await tx.query<{ user_id: string }>(
    `delete from auth.one_time_tokens
      where kind = 'reviewer' and token_hash = $1 and expires_at > now()
      returning user_id`,
    [sha256(token)],
  );
  return r.rows[0]?.user_id ?? null;
}
