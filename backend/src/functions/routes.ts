// The serverless functions (/functions/v1/<name>).
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Context } from '../context.ts';
import { HttpError, readJson, sendJson } from '../http.ts';
import { requireSignedIn } from '../auth/sessions.ts';
import { reviewerLogin } from './reviewerLogin.ts';
import { zenScriptAnswer } from './zenScript.ts';

/** Deletes the signed-in user; every row of the user's goes with it (foreign keys cascade). */
async function deleteAccount(ctx: Context, req: IncomingMessage) {
  const who = await requireSignedIn(ctx, req);
  await ctx.db.query(`delete from auth.users where id = $1::uuid`, [who.user.id]);
  ctx.settings.log(`[backend] account deleted: ${who.user.id}`);
  return { success: true };
}

export async function handleFunction(ctx: Context, req: IncomingMessage, res: ServerResponse, name: string): Promise<void> {
  try {
    const method = req.method ?? 'GET';
    if (name === 'get-zen-script/all' && method === 'GET') {
      sendJson(res, 200, zenScriptAnswer(ctx.zenScript));
    } else if (name === 'reviewer-login' && method === 'POST') {
      sendJson(res, 200, await reviewerLogin(ctx, await readJson(req)));
    } else if (name === 'delete-account' && method === 'POST') {
      sendJson(res, 200, await deleteAccount(ctx, req));
    } else {
      sendJson(res, 404, { error: 'not_found', message: 'Function not found' });
    }
  } catch (e) {
    if (e instanceof HttpError) sendJson(res, e.status, e.body);
    else throw e;
  }
}
