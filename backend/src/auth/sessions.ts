// Sessions: issuing access and refresh tokens, rotating refresh tokens, signing out,
// and finding the signed-in user of a request.
import type { IncomingMessage } from 'node:http';
import type { Context } from '../context.ts';
import type { Tx } from '../db.ts';
import { bearer } from '../http.ts';
import { randomToken, sha256, signAccessToken, verifyAccessToken, type AccessClaims } from '../tokens.ts';
import { authError } from './errors.ts';
import { findUserById, userJson, type UserRow } from './users.ts';

/** How long a just-rotated refresh token still works (two requests racing each other). */
const REUSE_INTERVAL_SECONDS = 10;

export type SignInMethod = 'password' | 'otp' | 'oauth' | 'magiclink';

async function tokensFor(ctx: Context, tx: Tx, user: UserRow, sessionId: string, method: SignInMethod) {
  const refresh = randomToken(32);
  await tx.query(`insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2::uuid)`, [sha256(refresh), sessionId]);
  const { token, expiresAt } = await signAccessToken(
    ctx.jwtKey,
    `${ctx.baseUrl}/auth/v1`,
    {
      sub: user.id,
      role: 'authenticated',
      aud: 'authenticated',
      email: user.email,
      session_id: sessionId,
      aal: 'aal1',
      amr: [{ method, timestamp: Math.floor(Date.now() / 1000) }],
      app_metadata: user.raw_app_meta_data,
      user_metadata: user.raw_user_meta_data,
      is_anonymous: false,
    },
    ctx.settings.accessTokenSeconds,
  );
  return {
    access_token: token,
    token_type: 'bearer',
    expires_in: ctx.settings.accessTokenSeconds,
    expires_at: expiresAt,
    refresh_token: refresh,
    user: userJson(user),
  };
}

/** Starts a new session for `user` (a sign-in) and answers its tokens. */
export async function startSession(ctx: Context, tx: Tx, userId: string, method: SignInMethod) {
  await tx.query(`update auth.users set last_sign_in_at = now() where id = $1::uuid`, [userId]);
  const user = await findUserById(tx, userId);
  if (!user) throw authError(404, 'user_not_found', 'User not found');
  const s = await tx.query<{ id: string }>(`insert into auth.sessions (user_id) values ($1::uuid) returning id`, [userId]);
  return tokensFor(ctx, tx, user, s.rows[0].id, method);
}

/** Exchanges a refresh token for new tokens of the same session; the old one is revoked. */
export async function refreshSession(ctx: Context, refreshToken: unknown) {
  if (typeof refreshToken !== 'string' || refreshToken === '' || refreshToken.length > 200) {
    throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
  }
  const outcome = await ctx.db.transaction(async (tx) => {
    const r = await tx.query<{ session_id: string; user_id: string; revoked_recently: boolean | null }>(
      `select t.session_id, s.user_id,
              case when t.revoked_at is null then null
                   else t.revoked_at > now() - make_interval(secs => $2) end as revoked_recently
         from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id
        where t.token_hash = $1`,
      [sha256(refreshToken), REUSE_INTERVAL_SECONDS],
    );
    const row = r.rows[0];
    if (!row) return null;
    if (row.revoked_recently === false) {
      // An old token came back: treat the session as stolen and end it (committed,
      // so the error is answered after the transaction).
      await tx.query(`delete from auth.sessions where id = $1::uuid`, [row.session_id]);
      return 'reused' as const;
    }
    await tx.query(`update auth.refresh_tokens set revoked_at = now() where token_hash = $1 and revoked_at is null`, [
      sha256(refreshToken),
    ]);
    const user = await findUserById(tx, row.user_id);
    if (!user) return null;
    return tokensFor(ctx, tx, user, row.session_id, 'password');
  });
  if (outcome === null) throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
  if (outcome === 'reused') throw authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
  return outcome;
}

export interface SignedIn {
  claims: AccessClaims;
  user: UserRow;
}

/** The request's signed-in user: a valid access token whose session still exists. */
export async function requireSignedIn(ctx: Context, req: IncomingMessage): Promise<SignedIn> {
  const token = bearer(req);
  if (token === null || token === ctx.settings.publishableKey) {
    throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
  }
  const v = await verifyAccessToken(ctx.jwtKey, token);
  if (!v.ok) throw authError(403, 'bad_jwt', `invalid JWT: unable to parse or verify signature, ${v.reason}`);
  const s = await ctx.db.query<{ user_id: string }>(`select user_id from auth.sessions where id = $1::uuid`, [
    v.claims.session_id,
  ]);
  if (s.rows[0]?.user_id !== v.claims.sub) {
    throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
  }
  const user = await findUserById(ctx.db, v.claims.sub);
  if (!user) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
  return { claims: v.claims, user };
}

/** Ends this session ("local"), every session of the user ("global") or all others ("others"). */
export async function endSessions(ctx: Context, who: SignedIn, scope: string): Promise<void> {
  if (scope === 'local') {
    await ctx.db.query(`delete from auth.sessions where id = $1::uuid`, [who.claims.session_id]);
  } else if (scope === 'others') {
    await ctx.db.query(`delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid`, [
      who.user.id,
      who.claims.session_id,
    ]);
  } else if (scope === 'global') {
    await ctx.db.query(`delete from auth.sessions where user_id = $1::uuid`, [who.user.id]);
  } else {
    throw authError(400, 'validation_failed', 'Unsupported logout scope');
  }
}
