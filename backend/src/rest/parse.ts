// Reading a table request's address and headers into a checked plan. Every table,
// column and procedure name must be one the catalog knows; values stay values
// (they are bound as parameters later, never spliced into SQL).
import type { Column, Procedure, Table } from '../db.ts';
import { parseError, unknownColumn } from './errors.ts';

export type FilterOp = 'eq' | 'neq' | 'gt' | 'gte' | 'lt' | 'lte' | 'in' | 'is';

export type Filter =
  | { column: Column; op: Exclude<FilterOp, 'in' | 'is'>; value: string }
  | { column: Column; op: 'in'; values: string[] }
  | { column: Column; op: 'is'; value: 'null' | 'true' | 'false' | 'unknown' };

export interface OrderTerm {
  column: Column;
  descending: boolean;
  nulls: 'first' | 'last' | null;
}

export interface Prefer {
  returnRepresentation: boolean;
  resolution: 'merge' | 'ignore' | null;
  missingDefault: boolean;
  count: boolean;
}

export interface ReadPlan {
  select: Column[];
  filters: Filter[];
  order: OrderTerm[];
  limit: number | null;
  offset: number;
}

const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict']);
const MAX_LIMIT = 100_000;

export function column(table: Table, name: string): Column {
  const c = table.columns.get(name);
  if (!c) throw unknownColumn(table.name, name);
  return c;
}

export function parseSelect(table: Table, raw: string | null): Column[] {
  if (raw === null || raw.trim() === '' || raw.trim() === '*') return [...table.columns.values()];
  const out: Column[] = [];
  for (const item of raw.split(',')) {
    const name = item.trim();
    if (name === '*') out.push(...table.columns.values());
    else if (/^[a-z_][a-z0-9_]*$/.test(name)) out.push(column(table, name));
    else throw parseError('"failed to parse select parameter"', `unexpected select item ${JSON.stringify(item.slice(0, 80))}`);
  }
  return out;
}

/** Splits `(a,"b,c",d)` into its items; double quotes protect commas and parentheses. */
export function parseInList(raw: string): string[] {
  if (!raw.startsWith('(') || !raw.endsWith(')')) throw parseError('"failed to parse filter (in)"');
  const body = raw.slice(1, -1);
  const items: string[] = [];
  let cur = '';
  let quoted = false;
  let wasQuoted = false;
  for (let i = 0; i < body.length; i++) {
    const ch = body[i];
    if (quoted) {
      if (ch === '\\' && i + 1 < body.length) cur += body[++i];
      else if (ch === '"') quoted = false;
      else cur += ch;
    } else if (ch === '"') {
      quoted = true;
      wasQuoted = true;
    } else if (ch === ',') {
      items.push(wasQuoted ? cur : cur.trim());
      cur = '';
      wasQuoted = false;
    } else {
      cur += ch;
    }
  }
  if (quoted) throw parseError('"failed to parse filter (in)"', 'unterminated quote');
  if (body !== '' || wasQuoted) items.push(wasQuoted ? cur : cur.trim());
  return items;
}

function parseFilter(table: Table, name: string, raw: string): Filter {
  const c = column(table, name);
  const dot = raw.indexOf('.');
  const op = dot < 0 ? '' : raw.slice(0, dot);
  const rest = dot < 0 ? '' : raw.slice(dot + 1);
  switch (op) {
    case 'eq':
    case 'neq':
    case 'gt':
    case 'gte':
    case 'lt':
    case 'lte':
      return { column: c, op, value: rest };
    case 'in':
      return { column: c, op: 'in', values: parseInList(rest) };
    case 'is': {
      const v = rest.toLowerCase();
      if (v !== 'null' && v !== 'true' && v !== 'false' && v !== 'unknown') throw parseError('"failed to parse filter (is)"');
      return { column: c, op: 'is', value: v };
    }
    default:
      throw parseError(`"failed to parse filter (${raw.slice(0, 40)})"`, `unsupported operator on ${name}`);
  }
}

function parseOrder(table: Table, raw: string | null): OrderTerm[] {
  if (raw === null || raw === '') return [];
  return raw.split(',').map((term) => {
    const parts = term.split('.');
    const c = column(table, parts[0]);
    let descending = false;
    let nulls: OrderTerm['nulls'] = null;
    for (const p of parts.slice(1)) {
      if (p === 'asc') descending = false;
      else if (p === 'desc') descending = true;
      else if (p === 'nullsfirst') nulls = 'first';
      else if (p === 'nullslast') nulls = 'last';
      else throw parseError('"failed to parse order"', `unexpected ${JSON.stringify(p.slice(0, 40))}`);
    }
    return { column: c, descending, nulls };
  });
}

function parseCount(raw: string | null, what: string, fallback: number | null): number | null {
  if (raw === null) return fallback;
  if (!/^\d{1,9}$/.test(raw)) throw parseError(`"failed to parse ${what}"`);
  return Math.min(Number(raw), MAX_LIMIT);
}

export function parseFilters(table: Table, q: URLSearchParams): Filter[] {
  const filters: Filter[] = [];
  for (const [key, value] of q) {
    if (RESERVED.has(key)) continue;
    filters.push(parseFilter(table, key, value));
  }
  return filters;
}

export function parseRead(table: Table, q: URLSearchParams): ReadPlan {
  return {
    select: parseSelect(table, q.get('select')),
    filters: parseFilters(table, q),
    order: parseOrder(table, q.get('order')),
    limit: parseCount(q.get('limit'), 'limit', null),
    offset: parseCount(q.get('offset'), 'offset', 0) ?? 0,
  };
}

/** `columns="a","b"` or `a,b`: the columns an insert names. */
export function parseColumnList(table: Table, raw: string): Column[] {
  return raw.split(',').map((item) => column(table, item.trim().replace(/^"(.*)"$/, '$1')));
}

export function parsePrefer(header: string | string[] | undefined): Prefer {
  const text = Array.isArray(header) ? header.join(',') : (header ?? '');
  const tokens = new Set(text.split(',').map((t) => t.trim().toLowerCase()));
  return {
    returnRepresentation: tokens.has('return=representation'),
    resolution: tokens.has('resolution=merge-duplicates') ? 'merge' : tokens.has('resolution=ignore-duplicates') ? 'ignore' : null,
    missingDefault: tokens.has('missing=default'),
    count: tokens.has('count=exact') || tokens.has('count=planned') || tokens.has('count=estimated'),
  };
}

/** Named arguments of a procedure call, each checked against its parameter list. */
export function parseArgs(proc: Procedure, values: Record<string, unknown>): { arg: Column; value: unknown }[] {
  return Object.entries(values).map(([name, value]) => {
    const arg = proc.args.find((a) => a.name === name);
    if (!arg) throw parseError(`Could not find the function public.${proc.name}(${name}) in the schema cache`);
    return { arg, value };
  });
}
