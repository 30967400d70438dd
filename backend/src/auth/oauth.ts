// Google sign-in by OAuth with PKCE. Google cannot be reached from here, so /authorize
// shows a stand-in consent page for the configured test account; agreeing redirects to
// the app's return address with a one-time code, which the app exchanges together with
// its PKCE verifier. The session itself never travels in an address.
import type { Context } from '../context.ts';
import { constantTimeEqual, pkceChallenge, randomToken, sha256 } from '../tokens.ts';
import { authError } from './errors.ts';
import { startSession } from './sessions.ts';
import { addProvider, createUser, findUserByEmail } from './users.ts';

const FLOW_SECONDS = 600;
const CODE_SECONDS = 300;

function escapeHtml(s: string): string {
  return s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function withQuery(base: string, params: Record<string, string>): string {
  const u = new URL(base);
  for (const [k, v] of Object.entries(params)) u.searchParams.set(k, v);
  return u.toString();
}

/** GET /auth/v1/authorize: checks the request and answers the consent page (HTML). */
export async function authorizePage(ctx: Context, q: URLSearchParams): Promise<string> {
  const provider = q.get('provider') ?? '';
  const redirectTo = q.get('redirect_to') ?? '';
  const challenge = q.get('code_challenge') ?? '';
  const method = (q.get('code_challenge_method') ?? '').toLowerCase();
  if (provider !== 'google' || ctx.settings.googleTestEmail === null) {
    throw authError(400, 'validation_failed', 'Unsupported provider: provider is not enabled');
  }
  if (!ctx.settings.redirectUrls.includes(redirectTo)) {
    throw authError(400, 'validation_failed', 'redirect_to is not an allowed address');
  }
  if (!/^[A-Za-z0-9._~-]{43,128}$/.test(challenge) || (method !== 's256' && method !== 'plain')) {
    throw authError(400, 'validation_failed', 'PKCE code_challenge and code_challenge_method are required');
  }
  const r = await ctx.db.query<{ id: string }>(
    `insert into auth.flow_state (provider, code_challenge, code_challenge_method, redirect_to, expires_at)
     values ('google', $1, $2, $3, now() + make_interval(secs => $4)) returning id`,
    [challenge, method, redirectTo, FLOW_SECONDS],
  );
  const flow = escapeHtml(r.rows[0].id);
  const email = escapeHtml(ctx.settings.googleTestEmail);
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in with Google (local stand-in)</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font-family:system-ui,sans-serif;max-width:420px;margin:12vh auto;padding:0 16px}
button{font-size:16px;padding:10px 18px;margin:6px 8px 0 0;border-radius:8px;border:1px solid #999;cursor:pointer}
#allow{background:#1a73e8;color:#fff;border-color:#1a73e8}</style></head>
<body><h1>Sign in with Google</h1>
<p>Local development backend: this stand-in page replaces Google's consent screen.</p>
<p>Continue as <strong id="account">${email}</strong>?</p>
<form method="post" action="/auth/v1/callback">
<input type="hidden" name="flow_state" value="${flow}">
<button id="allow" type="submit" name="decision" value="allow">Continue</button>
<button id="deny" type="submit" name="decision" value="deny">Cancel</button>
</form></body></html>`;
}

/** POST /auth/v1/callback (the consent form): answers the address to redirect to. */
export async function consentCallback(ctx: Context, form: URLSearchParams): Promise<string> {
  const flowId = form.get('flow_state') ?? '';
  const decision = form.get('decision') ?? '';
  const googleEmail = ctx.settings.googleTestEmail;
  if (!/^[0-9a-f-]{36}$/.test(flowId) || googleEmail === null) {
    throw authError(400, 'bad_oauth_state', 'OAuth state is missing or invalid');
  }
  return ctx.db.transaction(async (tx) => {
    const r = await tx.query<{ redirect_to: string }>(
      `select redirect_to from auth.flow_state
        where id = $1::uuid and auth_code_hash is null and expires_at > now()`,
      [flowId],
    );
    const flow = r.rows[0];
    if (!flow) throw authError(400, 'bad_oauth_state', 'OAuth state is missing or expired');
    if (decision !== 'allow') {
      await tx.query(`delete from auth.flow_state where id = $1::uuid`, [flowId]);
      return withQuery(flow.redirect_to, { error: 'access_denied', error_description: 'The user denied the sign-in' });
    }
    const user = (await findUserByEmail(tx, googleEmail)) ?? (await createUser(tx, googleEmail, null, 'google', {}));
    await addProvider(tx, user.id, 'google');
    const code = randomToken(32);
    await tx.query(
      `update auth.flow_state set user_id = $2::uuid, auth_code_hash = $3, expires_at = now() + make_interval(secs => $4)
        where id = $1::uuid`,
      [flowId, user.id, sha256(code), CODE_SECONDS],
    );
    return withQuery(flow.redirect_to, { code });
  });
}

/** POST /token?grant_type=pkce: the one-time code and the verifier give a session. */
export async function exchangePkce(ctx: Context, authCode: unknown, verifier: unknown) {
  if (typeof authCode !== 'string' || typeof verifier !== 'string' || authCode === '' || verifier === '') {
    throw authError(400, 'validation_failed', 'invalid request: both auth code and code verifier should be non-empty');
  }
  const outcome = await ctx.db.transaction(async (tx) => {
    // The code is used up by any attempt, right or wrong.
    const r = await tx.query<{ user_id: string; code_challenge: string; code_challenge_method: string }>(
      `delete from auth.flow_state where auth_code_hash = $1
       returning user_id, code_challenge, code_challenge_method, expires_at > now() as live`,
      [sha256(authCode)],
    );
    const flow = r.rows[0] as (typeof r.rows)[0] & { live: boolean };
    if (!flow || !flow.live) return { error: authError(404, 'flow_state_not_found', 'invalid flow state, no valid flow state found') };
    const expected = flow.code_challenge_method === 's256' ? pkceChallenge(verifier) : verifier;
    if (!constantTimeEqual(expected, flow.code_challenge)) {
      return { error: authError(400, 'bad_code_verifier', 'code challenge does not match previously saved code verifier') };
    }
    return { session: await startSession(ctx, tx, flow.user_id, 'oauth') };
  });
  if ('error' in outcome) throw outcome.error;
  return outcome.session;
}
