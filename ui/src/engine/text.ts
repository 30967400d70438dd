// Small text helpers: limits given in characters count code points, not UTF-16 units.

/** The first `n` characters (code points) of `text`. */
export function firstChars(text: string, n: number): string {
  if (text.length <= n) return text;
  let out = '';
  let count = 0;
  for (const ch of text) {
    if (count === n) break;
    out += ch;
    count += 1;
  }
  return out;
}

/** Milliseconds of an ISO 8601 text, or undefined when it is not a date. */
export function parseTime(text: string): number | undefined {
  const t = Date.parse(text);
  return Number.isFinite(t) ? t : undefined;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
