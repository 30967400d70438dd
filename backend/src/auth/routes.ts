// The auth endpoints (/auth/v1/...) in the protocol of the official client.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Context } from '../context.ts';
import { HttpError, readBody, readJson, sendEmpty, sendJson, sendText } from '../http.ts';
import { hashPassword, MAX_PASSWORD_LENGTH, MIN_PASSWORD_LENGTH, verifyPassword } from '../passwords.ts';
import { AUTH_API_VERSION, authError, invalidCredentials, otpInvalid, validationFailed } from './errors.ts';
import { authorizePage, consentCallback, exchangePkce } from './oauth.ts';
import { consumeEmailCode, consumeReviewerToken, sendEmailCode } from './oneTimeTokens.ts';
import { endSessions, refreshSession, requireSignedIn, startSession } from './sessions.ts';
import { addProvider, createUser, findUserByEmail, normalizeEmail, updateUserFields, userJson } from './users.ts';

const MAX_METADATA_BYTES = 16 * 1024;

type Body = Record<string, unknown>;

/** The JSON object body of an auth request; anything else is a validation error. */
async function jsonBody(req: IncomingMessage): Promise<Body> {
  let v: unknown;
  try {
    v = await readJson(req);
  } catch (e) {
    if (e instanceof HttpError && e.status === 400) throw validationFailed('Could not read the JSON body');
    throw e;
  }
  return asObject(v);
}

function asObject(v: unknown): Body {
  if (v === undefined) return {};
  if (typeof v !== 'object' || v === null || Array.isArray(v)) throw validationFailed('Request body must be a JSON object');
  return v as Body;
}

function requireEmail(v: unknown): string {
  const e = normalizeEmail(v);
  if (e === null) throw validationFailed('Unable to validate email address: invalid format');
  return e;
}

function checkNewPassword(v: unknown): string {
  if (typeof v !== 'string' || v.length < MIN_PASSWORD_LENGTH || v.length > MAX_PASSWORD_LENGTH) {
    throw authError(422, 'weak_password', `Password should be at least ${MIN_PASSWORD_LENGTH} characters.`, {
      weak_password: { reasons: ['length'] },
    });
  }
  return v;
}

function metadata(v: unknown): Body | null {
  if (v === undefined || v === null) return null;
  if (typeof v !== 'object' || Array.isArray(v)) throw validationFailed('data must be a JSON object');
  if (JSON.stringify(v).length > MAX_METADATA_BYTES) throw validationFailed('data is too large');
  return v as Body;
}

async function signUp(ctx: Context, body: Body) {
  const email = requireEmail(body.email);
  const password = checkNewPassword(body.password);
  const meta = metadata(body.data) ?? {};
  const hash = await hashPassword(password);
  return ctx.db.transaction(async (tx) => {
    if (await findUserByEmail(tx, email)) throw authError(422, 'user_already_exists', 'User already registered');
    const user = await createUser(tx, email, hash, 'email', meta);
    return startSession(ctx, tx, user.id, 'password');
  });
}

async function passwordGrant(ctx: Context, body: Body) {
  const email = normalizeEmail(body.email);
  const password = typeof body.password === 'string' ? body.password : '';
  const user = email === null ? null : await findUserByEmail(ctx.db, email);
  const ok = await verifyPassword(password.slice(0, MAX_PASSWORD_LENGTH), user?.encrypted_password ?? null);
  if (!user || !ok) throw invalidCredentials();
  return ctx.db.transaction((tx) => startSession(ctx, tx, user.id, 'password'));
}

async function verify(ctx: Context, body: Body) {
  const type = body.type;
  if (type !== 'email' && type !== 'magiclink') throw validationFailed('Verify requires a verification type of email or magiclink');
  const outcome = await ctx.db.transaction(async (tx) => {
    let userId: string | null;
    if (typeof body.token_hash === 'string' && body.token_hash !== '') {
      userId = await consumeReviewerToken(tx, body.token_hash);
    } else {
      const email = requireEmail(body.email);
      const code = typeof body.token === 'string' ? body.token.trim() : '';
      userId = /^\d{8}$/.test(code) ? await consumeEmailCode(tx, email, code) : null;
      if (userId !== null) await addProvider(tx, userId, 'email');
    }
    return userId === null ? null : await startSession(ctx, tx, userId, 'otp');
  });
  if (outcome === null) throw otpInvalid();
  return outcome;
}

async function updateUser(ctx: Context, req: IncomingMessage, body: Body) {
  const who = await requireSignedIn(ctx, req);
  if (body.email !== undefined && body.email !== null && normalizeEmail(body.email) !== who.user.email) {
    throw validationFailed('Changing the e-mail address is not supported');
  }
  const meta = metadata(body.data);
  let hash: string | null = null;
  if (body.password !== undefined && body.password !== null) {
    const password = checkNewPassword(body.password);
    if (who.user.encrypted_password !== null && (await verifyPassword(password, who.user.encrypted_password))) {
      throw authError(422, 'same_password', 'New password should be different from the old password.');
    }
    hash = await hashPassword(password);
  }
  const user = await updateUserFields(ctx.db, who.user.id, hash, meta);
  if (!user) throw authError(404, 'user_not_found', 'User not found');
  return userJson(user);
}

/** Handles /auth/v1<route>; answers false when the route is not an auth route. */
export async function handleAuth(ctx: Context, req: IncomingMessage, res: ServerResponse, route: string, url: URL): Promise<boolean> {
  const v = { 'X-Supabase-Api-Version': AUTH_API_VERSION };
  const method = req.method ?? 'GET';
  try {
    if (route === '/authorize' && method === 'GET') {
      const html = await authorizePage(ctx, url.searchParams);
      sendText(res, 200, html, 'text/html; charset=utf-8', {
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'",
        'X-Frame-Options': 'DENY',
      });
      return true;
    }
    if (route === '/callback' && method === 'POST') {
      const location = await consentCallback(ctx, new URLSearchParams(await readBody(req)));
      sendEmpty(res, 303, { Location: location, 'Cache-Control': 'no-store' });
      return true;
    }
    if (route === '/signup' && method === 'POST') {
      sendJson(res, 200, await signUp(ctx, await jsonBody(req)), v);
      return true;
    }
    if (route === '/token' && method === 'POST') {
      const body = await jsonBody(req);
      const grant = url.searchParams.get('grant_type');
      if (grant === 'password') sendJson(res, 200, await passwordGrant(ctx, body), v);
      else if (grant === 'refresh_token') sendJson(res, 200, await refreshSession(ctx, body.refresh_token), v);
      else if (grant === 'pkce') sendJson(res, 200, await exchangePkce(ctx, body.auth_code, body.code_verifier), v);
      else throw authError(400, 'unsupported_grant_type', 'unsupported_grant_type');
      return true;
    }
    if (route === '/otp' && method === 'POST') {
      const body = await jsonBody(req);
      await sendEmailCode(ctx, requireEmail(body.email));
      sendJson(res, 200, {}, v);
      return true;
    }
    if (route === '/verify' && method === 'POST') {
      sendJson(res, 200, await verify(ctx, await jsonBody(req)), v);
      return true;
    }
    if (route === '/user' && method === 'GET') {
      sendJson(res, 200, userJson((await requireSignedIn(ctx, req)).user), v);
      return true;
    }
    if (route === '/user' && method === 'PUT') {
      const body = await jsonBody(req);
      sendJson(res, 200, await updateUser(ctx, req, body), v);
      return true;
    }
    if (route === '/logout' && method === 'POST') {
      const who = await requireSignedIn(ctx, req);
      await endSessions(ctx, who, url.searchParams.get('scope') ?? 'global');
      sendEmpty(res, 204, v);
      return true;
    }
    if (route === '/health' && method === 'GET') {
      sendJson(res, 200, { name: 'ravlohub-local-auth' }, v);
      return true;
    }
    return false;
  } catch (e) {
    if (e instanceof HttpError) {
      sendJson(res, e.status, e.body, v);
      return true;
    }
    throw e;
  }
}
