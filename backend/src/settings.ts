// Settings of the local backend. The server reads them from the environment in
// main.ts; tests pass them to startBackend directly.
import os from 'node:os';
import path from 'node:path';

export const DEFAULT_PORT = 54321;
/** The development key that the interface's default build sends; a setting, never a secret. */
export const DEFAULT_PUBLISHABLE_KEY = 'sb_publishable_LOCAL-DEVELOPMENT-ONLY-not-a-real-key';
export const DEFAULT_REDIRECT_URLS = ['ravlohub://auth-callback'];
export const DEFAULT_GOOGLE_TEST_EMAIL = 'google.tester@example.com';

export interface Settings {
  port: number;
  /** Folder of the database and the JWT secret; null keeps everything in memory. */
  dataDir: string | null;
  publishableKey: string;
  /** HS256 secret of the access tokens; null = read or create one in the data folder. */
  jwtSecret: string | null;
  /** Lifetime of an access token, seconds. */
  accessTokenSeconds: number;
  /** The one account that may sign in with the reviewer access code, lower case. */
  reviewerEmail: string | null;
  reviewerCode: string | null;
  /** The account the stand-in Google consent page signs in. */
  googleTestEmail: string | null;
  /** Where OAuth sign-ins may return to. */
  redirectUrls: string[];
  /** Extra origins allowed to call the server from a browser (besides the app's and loopback). */
  corsOrigins: string[];
  /** The page script "get-zen-script/all" hands out (read at every request); null: none. */
  zenScriptFile: string | null;
  /** PEM file of the Ed25519 private key the page script is signed with; needed with a script. */
  zenSigningKeyFile: string | null;
  /** The version the answer names; null: the first 12 hex digits of the script's SHA-256. */
  zenScriptVersion: string | null;
  /** Log lines (e-mail codes among them); tests pass a quiet sink. */
  log: (line: string) => void;
  /** Whether GET /__test/codes answers the latest e-mail code of an address (tests only). */
  testCodes: boolean;
  /** Host names besides 127.0.0.1 that requests may name in their Host header. */
  allowedHosts: string[];
}

function nonEmpty(v: string | undefined): string | null {
  return v !== undefined && v.trim() !== '' ? v.trim() : null;
}

function list(v: string | undefined, fallback: string[]): string[] {
  const s = nonEmpty(v);
  return s === null ? fallback : s.split(',').map((x) => x.trim()).filter((x) => x !== '');
}

export function defaultDataDir(env: NodeJS.ProcessEnv): string {
  const base = nonEmpty(env.XDG_DATA_HOME) ?? path.join(os.homedir(), '.local', 'share');
  return path.join(base, 'ravlohub-backend');
}

/** Settings from RH_BACKEND_* and related variables; a bad port is an error. */
export function settingsFromEnv(env: NodeJS.ProcessEnv): Settings {
  const portText = nonEmpty(env.RH_BACKEND_PORT);
  const port = portText === null ? DEFAULT_PORT : Number(portText);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`RH_BACKEND_PORT must be a port number, got ${portText}`);
  }
  const ttlText = nonEmpty(env.RH_BACKEND_TOKEN_SECONDS);
  const ttl = ttlText === null ? 3600 : Number(ttlText);
  if (!Number.isInteger(ttl) || ttl < 30) throw new Error('RH_BACKEND_TOKEN_SECONDS must be a whole number >= 30');
  return {
    port,
    dataDir: nonEmpty(env.RH_BACKEND_DATA) ?? defaultDataDir(env),
    publishableKey: nonEmpty(env.RH_BACKEND_KEY) ?? DEFAULT_PUBLISHABLE_KEY,
    jwtSecret: nonEmpty(env.RH_BACKEND_JWT_SECRET),
    accessTokenSeconds: ttl,
    reviewerEmail: nonEmpty(env.RH_REVIEWER_EMAIL)?.toLowerCase() ?? null,
    reviewerCode: nonEmpty(env.RH_REVIEWER_CODE),
    googleTestEmail: nonEmpty(env.RH_GOOGLE_TEST_EMAIL)?.toLowerCase() ?? DEFAULT_GOOGLE_TEST_EMAIL,
    redirectUrls: list(env.RH_BACKEND_REDIRECT_URLS, DEFAULT_REDIRECT_URLS),
    corsOrigins: list(env.RH_BACKEND_CORS_ORIGINS, []),
    zenScriptFile: nonEmpty(env.RH_BACKEND_ZEN_SCRIPT),
    zenSigningKeyFile: nonEmpty(env.RH_BACKEND_ZEN_SIGNING_KEY),
    zenScriptVersion: nonEmpty(env.RH_BACKEND_ZEN_SCRIPT_VERSION),
    log: (line) => console.log(line),
    testCodes: env.RH_BACKEND_TEST_CODES === '1',
    allowedHosts: list(env.RH_BACKEND_HOSTS, []).map((h) => h.toLowerCase()),
  };
}
