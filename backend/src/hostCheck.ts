// Only requests that name this server by its own loopback address (or a configured name) in
// their Host header are answered. A page whose own name was rebound to 127.0.0.1 reaches the
// port but still sends its own name, so it never reads an answer.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { sendJson } from './http.ts';

/** Host and port of a Host header value ("127.0.0.1:54321", "[::1]:80", "name"), or null. */
export function splitHost(value: string): { host: string; port: number | null } | null {
  const m = /^(\[[0-9a-fA-F:.]+\]|[^\s:[\]/@]+)(?::(\d{1,5}))?$/.exec(value.trim());
  if (!m) return null;
  return { host: m[1].toLowerCase(), port: m[2] === undefined ? null : Number(m[2]) };
}

/** Whether `header` names the server listening on 127.0.0.1:`port`, or one of `names`. */
export function isAllowedHost(header: string | undefined, port: number, names: readonly string[]): boolean {
  if (header === undefined) return false;
  const parsed = splitHost(header);
  if (parsed === null || (parsed.port !== null && parsed.port !== port)) return false;
  return parsed.host === '127.0.0.1' || names.some((n) => n.toLowerCase() === parsed.host);
}

/** Answers 403 and returns true when the request's Host is not this server's. */
export function refuseForeignHost(req: IncomingMessage, res: ServerResponse, baseUrl: string, names: readonly string[]): boolean {
  if (isAllowedHost(req.headers.host, Number(new URL(baseUrl).port), names)) return false;
  sendJson(res, 403, { message: 'Host not allowed' });
  return true;
}
