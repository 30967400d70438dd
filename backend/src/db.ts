// The embedded Postgres engine (PGlite): opening it, applying the schema once, the
// catalog of what the table interface may name, and running work as a request's role.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PGlite, type Transaction } from '@electric-sql/pglite';

const here = path.dirname(fileURLToPath(import.meta.url));
const SQL_DIR = path.resolve(here, '..');

export type Db = PGlite;
export type Tx = Transaction;

/** The role a request runs as; the only two a token may name. */
export type RequestRole = 'anon' | 'authenticated';

export interface Column {
  name: string;
  /** SQL type as the catalog spells it (format_type); used for casts of bound text. */
  type: string;
}

export interface Table {
  name: string;
  columns: Map<string, Column>;
  primaryKey: string[];
}

export interface Procedure {
  name: string;
  args: Column[];
  returnsSet: boolean;
}

/** What the table interface accepts as names: read from the catalog after the schema. */
export interface Catalog {
  tables: Map<string, Table>;
  procedures: Map<string, Procedure>;
}

export async function openDb(dataDir: string | null): Promise<Db> {
  if (dataDir !== null) fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const db = dataDir === null ? new PGlite() : new PGlite(path.join(dataDir, 'pgdata'));
  await db.waitReady;
  await db.exec(`set time zone 'UTC'`);
  const { rows } = await db.query<{ present: boolean }>(`select to_regclass('auth.users') is not null as present`);
  if (!rows[0]?.present) {
    await db.exec(fs.readFileSync(path.join(SQL_DIR, 'local_auth.sql'), 'utf8'));
    await db.exec(fs.readFileSync(path.join(SQL_DIR, 'schema.sql'), 'utf8'));
  }
  return db;
}

export async function readCatalog(db: Db): Promise<Catalog> {
  const cols = await db.query<{ table_name: string; column_name: string; type: string; pk: boolean }>(`
    select c.relname as table_name, a.attname as column_name,
           format_type(a.atttypid, a.atttypmod) as type,
           coalesce(a.attnum = any(i.indkey::smallint[]), false) as pk
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
      join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
      left join pg_index i on i.indrelid = c.oid and i.indisprimary
     where c.relkind = 'r'
     order by c.relname, a.attnum`);
  const tables = new Map<string, Table>();
  for (const r of cols.rows) {
    let t = tables.get(r.table_name);
    if (!t) {
      t = { name: r.table_name, columns: new Map(), primaryKey: [] };
      tables.set(r.table_name, t);
    }
    t.columns.set(r.column_name, { name: r.column_name, type: r.type });
    if (r.pk) t.primaryKey.push(r.column_name);
  }
  const procs = await db.query<{ name: string; names: string[] | null; types: string[] | null; retset: boolean }>(`
    select p.proname as name, p.proargnames as names,
           array(select format_type(t, null) from unnest(p.proargtypes::oid[]) t) as types,
           p.proretset as retset
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace and n.nspname = 'public'
     where p.prokind = 'f' and p.prorettype <> 'trigger'::regtype`);
  const procedures = new Map<string, Procedure>();
  for (const p of procs.rows) {
    const types = p.types ?? [];
    const names = p.names ?? [];
    if (names.length < types.length) continue; // unnamed arguments cannot be called by name
    procedures.set(p.name, {
      name: p.name,
      args: types.map((type, i) => ({ name: names[i], type })),
      returnsSet: p.retset,
    });
  }
  return { tables, procedures };
}

/**
 * Runs `work` in one transaction as `role` with the request's JWT claims visible to
 * auth.uid(), so the tables' row-level security decides what the request may touch.
 */
export async function asRequestRole<T>(
  db: Db,
  role: RequestRole,
  claims: Record<string, unknown>,
  work: (tx: Tx) => Promise<T>,
): Promise<T> {
  return db.transaction(async (tx) => {
    await tx.query(`select set_config('request.jwt.claims', $1, true)`, [JSON.stringify(claims)]);
    await tx.exec(role === 'authenticated' ? 'set local role authenticated' : 'set local role anon');
    return work(tx);
  });
}

/** Double-quotes an identifier that already passed the catalog whitelist. */
export function quoteIdent(name: string): string {
  return '"' + name.replace(/"/g, '""') + '"';
}
