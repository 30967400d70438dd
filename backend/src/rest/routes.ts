// The table interface (/rest/v1/...): reads, inserts, upserts, updates, deletes and
// procedure calls, each run in one transaction as the request's role so that the
// tables' row-level security decides what it may see and change.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Context } from '../context.ts';
import { asRequestRole, type Column, type RequestRole, type Table, type Tx } from '../db.ts';
import { bearer, HttpError, readJson, sendEmpty, sendText } from '../http.ts';
import { verifyAccessToken } from '../tokens.ts';
import { fromDbError, parseError, restError, unknownColumn, unknownTable } from './errors.ts';
import { column, parseArgs, parseColumnList, parseFilters, parsePrefer, parseRead, parseSelect } from './parse.ts';
import { countSql, deleteSql, insertSql, rpcSql, selectSql, updateSql, type Sql } from './sql.ts';

const OBJECT_MEDIA = 'application/vnd.pgrst.object+json';

interface Caller {
  role: RequestRole;
  claims: Record<string, unknown>;
}

/** The role of a request: anonymous with no token or the publishable key, else the token's. */
async function caller(ctx: Context, req: IncomingMessage): Promise<Caller> {
  const token = bearer(req);
  if (token === null || token === ctx.settings.publishableKey) return { role: 'anon', claims: { role: 'anon' } };
  const v = await verifyAccessToken(ctx.jwtKey, token);
  if (!v.ok) {
    throw v.reason === 'token is expired'
      ? restError(401, 'PGRST303', 'JWT expired')
      : restError(401, 'PGRST301', 'No suitable key or wrong key type');
  }
  return { role: 'authenticated', claims: v.claims };
}

async function run(tx: Tx, sql: Sql): Promise<{ body: string; n: number }> {
  const r = await tx.query<{ body: string; n: number }>(sql.text, sql.params);
  return r.rows[0] ?? { body: '[]', n: 0 };
}

function wantsObject(req: IncomingMessage): boolean {
  return (req.headers.accept ?? '').includes(OBJECT_MEDIA);
}

/** The single row an object request asks for; anything else is refused (and rolled back). */
function singleRow(body: string, n: number): string {
  if (n !== 1) {
    throw restError(406, 'PGRST116', 'JSON object requested, multiple (or no) rows returned', `The result contains ${n} rows`);
  }
  const rows = JSON.parse(body) as unknown[];
  return JSON.stringify(rows[0]);
}

function objectRows(v: unknown): Record<string, unknown>[] {
  const rows = Array.isArray(v) ? v : [v];
  for (const r of rows) {
    if (typeof r !== 'object' || r === null || Array.isArray(r)) throw restError(400, 'PGRST102', 'All object keys must match');
  }
  return rows as Record<string, unknown>[];
}

function returningColumns(t: Table, q: URLSearchParams, representation: boolean): Column[] | null {
  return representation ? parseSelect(t, q.get('select')) : null;
}

interface Answer {
  status: number;
  body: string | null;
  headers: Record<string, string>;
}

async function tableRequest(ctx: Context, req: IncomingMessage, t: Table, q: URLSearchParams, who: Caller): Promise<Answer> {
  const method = req.method ?? 'GET';
  const prefer = parsePrefer(req.headers.prefer);
  const single = wantsObject(req);
  const json = { 'Content-Type': single ? `${OBJECT_MEDIA}; charset=utf-8` : 'application/json; charset=utf-8' };

  if (method === 'GET' || method === 'HEAD') {
    const plan = parseRead(t, q);
    return asRequestRole(ctx.db, who.role, who.claims, async (tx) => {
      const { body, n } = await run(tx, selectSql(t, plan));
      let total = '*';
      if (prefer.count) {
        const c = await tx.query<{ n: number }>(countSql(t, plan.filters).text, countSql(t, plan.filters).params);
        total = String(c.rows[0].n);
      }
      const range = n === 0 ? `*/${total}` : `${plan.offset}-${plan.offset + n - 1}/${total}`;
      const out = single ? singleRow(body, n) : body;
      return { status: 200, body: method === 'HEAD' ? null : out, headers: { ...json, 'Content-Range': range } };
    });
  }

  if (method === 'POST') {
    const rows = objectRows(await readJson(req));
    const columnsParam = q.get('columns');
    let columns: Column[];
    if (columnsParam !== null) columns = parseColumnList(t, columnsParam);
    else columns = [...new Set(rows.flatMap((r) => Object.keys(r)))].map((k) => column(t, k));
    for (const r of rows) for (const k of Object.keys(r)) if (!t.columns.has(k)) throw unknownColumn(t.name, k);
    const onConflict = q.get('on_conflict');
    const conflict =
      prefer.resolution === null
        ? null
        : {
            target: onConflict !== null ? parseColumnList(t, onConflict) : t.primaryKey.map((k) => column(t, k)),
            action: prefer.resolution,
          };
    if (conflict && conflict.target.length === 0) throw parseError('on_conflict needs at least one column');
    const returning = returningColumns(t, q, prefer.returnRepresentation);
    if (rows.length === 0) {
      return { status: 201, body: returning ? (single ? singleRow('[]', 0) : '[]') : null, headers: json };
    }
    return asRequestRole(ctx.db, who.role, who.claims, async (tx) => {
      const sql = insertSql(t, { columns, rows, missingDefault: prefer.missingDefault, conflict, returning });
      if (returning === null) {
        await tx.query(sql.text, sql.params);
        return { status: 201, body: null, headers: { 'Content-Range': '*/*' } };
      }
      const { body, n } = await run(tx, sql);
      return { status: 201, body: single ? singleRow(body, n) : body, headers: json };
    });
  }

  if (method === 'PATCH' || method === 'DELETE') {
    if (q.has('limit') || q.has('offset') || q.has('order')) throw parseError('limit, offset and order are not supported here');
    const filters = parseFilters(t, q);
    const returning = returningColumns(t, q, prefer.returnRepresentation);
    let sql: Sql;
    if (method === 'PATCH') {
      const body = await readJson(req);
      if (typeof body !== 'object' || body === null || Array.isArray(body)) throw restError(400, 'PGRST102', 'Expected a JSON object');
      const values = body as Record<string, unknown>;
      const columns = Object.keys(values).map((k) => column(t, k));
      if (columns.length === 0) return { status: 204, body: null, headers: {} };
      sql = updateSql(t, values, columns, filters, returning);
    } else {
      sql = deleteSql(t, filters, returning);
    }
    return asRequestRole(ctx.db, who.role, who.claims, async (tx) => {
      if (returning === null) {
        await tx.query(sql.text, sql.params);
        return { status: 204, body: null, headers: { 'Content-Range': '*/*' } };
      }
      const { body, n } = await run(tx, sql);
      return { status: 200, body: single ? singleRow(body, n) : body, headers: json };
    });
  }

  throw restError(405, 'PGRST117', `Unsupported HTTP method: ${method}`);
}

async function rpcRequest(ctx: Context, req: IncomingMessage, name: string, q: URLSearchParams, who: Caller): Promise<Answer> {
  const proc = ctx.catalog.procedures.get(name);
  if (!proc) throw restError(404, 'PGRST202', `Could not find the function public.${name} in the schema cache`);
  let values: Record<string, unknown>;
  if (req.method === 'POST') {
    const body = await readJson(req);
    if (body !== undefined && (typeof body !== 'object' || body === null || Array.isArray(body))) {
      throw restError(400, 'PGRST102', 'Expected a JSON object of named arguments');
    }
    values = (body ?? {}) as Record<string, unknown>;
  } else if (req.method === 'GET') {
    values = Object.fromEntries(q);
  } else {
    throw restError(405, 'PGRST117', `Unsupported HTTP method: ${req.method}`);
  }
  const sql = rpcSql(proc, parseArgs(proc, values));
  return asRequestRole(ctx.db, who.role, who.claims, async (tx) => {
    const r = await tx.query<{ body: string }>(sql.text, sql.params);
    return { status: 200, body: r.rows[0]?.body ?? 'null', headers: { 'Content-Type': 'application/json; charset=utf-8' } };
  });
}

/** Handles /rest/v1/<route>. */
export async function handleRest(ctx: Context, req: IncomingMessage, res: ServerResponse, route: string, url: URL): Promise<void> {
  let signedIn = false;
  try {
    const who = await caller(ctx, req);
    signedIn = who.role === 'authenticated';
    let answer: Answer;
    const rpc = /^\/rpc\/([a-z_][a-z0-9_]*)$/.exec(route);
    const table = /^\/([a-z_][a-z0-9_]*)$/.exec(route);
    if (rpc) {
      answer = await rpcRequest(ctx, req, rpc[1], url.searchParams, who);
    } else if (table) {
      const t = ctx.catalog.tables.get(table[1]);
      if (!t) throw unknownTable(table[1]);
      answer = await tableRequest(ctx, req, t, url.searchParams, who);
    } else {
      throw restError(404, 'PGRST125', 'Invalid path specified in request URL');
    }
    if (answer.body === null) sendEmpty(res, answer.status, answer.headers);
    else sendText(res, answer.status, answer.body, answer.headers['Content-Type'] ?? 'application/json', answer.headers);
  } catch (e) {
    const err = e instanceof HttpError ? e : fromDbError(e, signedIn);
    if (!err) throw e;
    sendText(res, err.status, JSON.stringify(err.body), 'application/json; charset=utf-8');
  }
}
