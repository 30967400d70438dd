// SQL text for the table interface. Names come only from the catalog (quoted);
// every value is a bind parameter, passed as text and cast to the column's type.
import { quoteIdent, type Column, type Procedure, type Table } from '../db.ts';
import type { Filter, OrderTerm, ReadPlan } from './parse.ts';

export interface Sql {
  text: string;
  params: (string | string[] | null)[];
}

/** Collects bind parameters and hands out their placeholders. */
export class Params {
  readonly values: (string | string[] | null)[] = [];
  add(v: string | string[] | null): string {
    this.values.push(v);
    return `$${this.values.length}`;
  }
  /** A request value bound as text and cast to the column's type. */
  value(c: Column, v: unknown): string {
    return `${this.add(toText(v))}::text::${c.type}`;
  }
}

/** A JSON value as Postgres input text (null stays null). */
export function toText(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v);
}

const OPS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' } as const;

function tableName(t: Table): string {
  return `public.${quoteIdent(t.name)}`;
}

function columnList(cols: Column[]): string {
  return cols.map((c) => quoteIdent(c.name)).join(', ');
}

export function whereClause(filters: Filter[], p: Params): string {
  if (filters.length === 0) return '';
  const terms = filters.map((f) => {
    const col = quoteIdent(f.column.name);
    if (f.op === 'in') return `${col} = any(${p.add(f.values)}::text[]::${f.column.type}[])`;
    if (f.op === 'is') return `${col} is ${f.value}`;
    return `${col} ${OPS[f.op]} ${p.value(f.column, f.value)}`;
  });
  return ` where ${terms.join(' and ')}`;
}

function orderClause(order: OrderTerm[]): string {
  if (order.length === 0) return '';
  const terms = order.map(
    (o) => `${quoteIdent(o.column.name)} ${o.descending ? 'desc' : 'asc'}${o.nulls ? ` nulls ${o.nulls}` : ''}`,
  );
  return ` order by ${terms.join(', ')}`;
}

/** Wraps a row source into one JSON array text, column `body`. */
function asJsonArray(source: string): string {
  return `select coalesce(json_agg(_r), '[]'::json)::text as body, count(*)::int as n from (${source}) _r`;
}

export function selectSql(t: Table, plan: ReadPlan): Sql {
  const p = new Params();
  let text = `select ${columnList(plan.select)} from ${tableName(t)}${whereClause(plan.filters, p)}${orderClause(plan.order)}`;
  if (plan.limit !== null) text += ` limit ${p.add(String(plan.limit))}::bigint`;
  if (plan.offset > 0) text += ` offset ${p.add(String(plan.offset))}::bigint`;
  return { text: asJsonArray(text), params: p.values };
}

export function countSql(t: Table, filters: Filter[]): Sql {
  const p = new Params();
  return { text: `select count(*)::int as n from ${tableName(t)}${whereClause(filters, p)}`, params: p.values };
}

export interface InsertSpec {
  columns: Column[];
  rows: Record<string, unknown>[];
  missingDefault: boolean;
  conflict: { target: Column[]; action: 'merge' | 'ignore' } | null;
  returning: Column[] | null;
}

function dml(statement: string, returning: Column[] | null): string {
  if (returning === null) return statement;
  // A data-modifying WITH must stay at the top level.
  return `with _w as (${statement} returning ${columnList(returning)}) select coalesce(json_agg(_w), '[]'::json)::text as body, count(*)::int as n from _w`;
}

export function insertSql(t: Table, spec: InsertSpec): Sql {
  const p = new Params();
  let text: string;
  if (spec.columns.length === 0) {
    text = `insert into ${tableName(t)} default values`;
  } else {
    const rows = spec.rows.map((row) => {
      const cells = spec.columns.map((c) =>
        Object.prototype.hasOwnProperty.call(row, c.name) ? p.value(c, row[c.name]) : spec.missingDefault ? 'default' : 'null',
      );
      return `(${cells.join(', ')})`;
    });
    text = `insert into ${tableName(t)} (${columnList(spec.columns)}) values ${rows.join(', ')}`;
  }
  if (spec.conflict) {
    const target = `(${columnList(spec.conflict.target)})`;
    if (spec.conflict.action === 'ignore' || spec.columns.length === 0) {
      text += ` on conflict ${target} do nothing`;
    } else {
      const sets = spec.columns.map((c) => `${quoteIdent(c.name)} = excluded.${quoteIdent(c.name)}`);
      text += ` on conflict ${target} do update set ${sets.join(', ')}`;
    }
  }
  return { text: dml(text, spec.returning), params: p.values };
}

export function updateSql(t: Table, values: Record<string, unknown>, columns: Column[], filters: Filter[], returning: Column[] | null): Sql {
  const p = new Params();
  const sets = columns.map((c) => `${quoteIdent(c.name)} = ${p.value(c, values[c.name])}`);
  const text = `update ${tableName(t)} set ${sets.join(', ')}${whereClause(filters, p)}`;
  return { text: dml(text, returning), params: p.values };
}

export function deleteSql(t: Table, filters: Filter[], returning: Column[] | null): Sql {
  const p = new Params();
  const text = `delete from ${tableName(t)}${whereClause(filters, p)}`;
  return { text: dml(text, returning), params: p.values };
}

export function rpcSql(proc: Procedure, args: { arg: Column; value: unknown }[]): Sql {
  const p = new Params();
  const named = args.map(({ arg, value }) => `${quoteIdent(arg.name)} => ${p.value(arg, value)}`).join(', ');
  const call = `public.${quoteIdent(proc.name)}(${named})`;
  const text = proc.returnsSet
    ? `select coalesce(json_agg(_r), '[]'::json)::text as body from ${call} _r`
    : `select coalesce(to_json(${call})::text, 'null') as body`;
  return { text, params: p.values };
}
