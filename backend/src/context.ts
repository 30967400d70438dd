// Everything one running server shares between its request handlers.
import type { Catalog, Db } from './db.ts';
import type { ZenScriptSource } from './functions/zenScript.ts';
import type { Settings } from './settings.ts';

export interface Context {
  db: Db;
  catalog: Catalog;
  settings: Settings;
  /** HS256 key of the access tokens. */
  jwtKey: Uint8Array;
  /** Base address of this server, e.g. http://127.0.0.1:54321. */
  baseUrl: string;
  /** Latest e-mail code per address, for the loopback test endpoint. */
  latestCodes: Map<string, string>;
  /** Failed reviewer-login attempts within the current window. */
  reviewerFailures: { count: number; windowStart: number };
  /** The page script handed out, with its signing key; null: none configured. */
  zenScript: ZenScriptSource | null;
}
