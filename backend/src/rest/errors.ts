// Errors of the table interface, in the JSON shape the official client reads.
import { HttpError } from '../http.ts';

export function restError(status: number, code: string, message: string, details: string | null = null): HttpError {
  return new HttpError(status, { code, message, details, hint: null });
}

export const parseError = (message: string, details: string | null = null) => restError(400, 'PGRST100', message, details);

export const unknownTable = (name: string) =>
  restError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);

export const unknownColumn = (table: string, column: string) =>
  restError(400, 'PGRST204', `Could not find the '${column}' column of '${table}' in the schema cache`);

interface PgErrorLike {
  code?: unknown;
  message?: unknown;
  detail?: unknown;
  hint?: unknown;
}

/** Maps an error of the engine to the status the hosted interface answers with. */
export function fromDbError(e: unknown, signedIn: boolean): HttpError | null {
  const pe = e as PgErrorLike;
  if (typeof pe?.code !== 'string' || !/^[0-9A-Z]{5}$/.test(pe.code)) return null;
  const code = pe.code;
  let status = 400;
  if (code === '42501') status = signedIn ? 403 : 401;
  else if (code === '23505' || code === '23503') status = 409;
  else if (code === '42883' || code === '42P01') status = 404;
  else if (!/^(22|23|42|P0|2F|0A)/.test(code)) status = 500;
  return new HttpError(status, {
    code,
    message: typeof pe.message === 'string' ? pe.message : 'Database error',
    details: typeof pe.detail === 'string' ? pe.detail : null,
    hint: typeof pe.hint === 'string' ? pe.hint : null,
  });
}
