// The local backend: one HTTP server on 127.0.0.1 speaking the hosted service's
// protocol for auth (/auth/v1), tables (/rest/v1) and functions (/functions/v1).
import http, { type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { handleAuth } from './auth/routes.ts';
import type { Context } from './context.ts';
import { openDb, readCatalog, type Db } from './db.ts';
import { handleFunction } from './functions/routes.ts';
import { refuseForeignHost } from './hostCheck.ts';
import { loadZenScriptSource } from './functions/zenScript.ts';
import { corsHeaders, isLoopbackAddress, sendEmpty, sendJson } from './http.ts';
import { handleRest } from './rest/routes.ts';
import {
  DEFAULT_GOOGLE_TEST_EMAIL,
  DEFAULT_PUBLISHABLE_KEY,
  DEFAULT_REDIRECT_URLS,
  type Settings,
} from './settings.ts';
import { constantTimeEqual, loadJwtSecret, secretKey } from './tokens.ts';

export interface BackendOptions {
  /** 0 = any free port. Default 0. */
  port?: number;
  /** Folder for the database and JWT secret; omitted = everything in memory. */
  dataDir?: string;
  reviewerEmail?: string;
  reviewerCode?: string;
  googleTestEmail?: string;
  /** Where log lines (e-mail codes among them) go; default: nowhere. */
  log?: (line: string) => void;
  /** Serve GET /__test/codes (the latest e-mail code of an address). Default false. */
  testCodes?: boolean;
  /** Host names besides 127.0.0.1 that requests may name in their Host header. */
  allowedHosts?: string[];
  /** The page script to hand out and the PEM file of its Ed25519 signing key. */
  zenScriptFile?: string;
  zenSigningKeyFile?: string;
  zenScriptVersion?: string;
}

export interface Backend {
  url: string;
  publishableKey: string;
  /** The latest e-mail code sent to `email`, or null. */
  latestCode(email: string): Promise<string | null>;
  close(): Promise<void>;
}

function hasValidKey(ctx: Context, req: IncomingMessage): boolean {
  const key = req.headers.apikey;
  return typeof key === 'string' && constantTimeEqual(key, ctx.settings.publishableKey);
}

async function route(ctx: Context, req: IncomingMessage, res: ServerResponse): Promise<void> {
  if (refuseForeignHost(req, res, ctx.baseUrl, ctx.settings.allowedHosts)) return;
  let url: URL;
  try {
    url = new URL(req.url ?? '/', ctx.baseUrl);
  } catch {
    sendJson(res, 400, { message: 'Bad request address' });
    return;
  }
  const path = url.pathname;
  const cors = path.startsWith('/__test/') ? {} : corsHeaders(req.headers.origin, ctx.settings.corsOrigins, req.headers['access-control-request-headers']);
  for (const [k, v] of Object.entries(cors)) res.setHeader(k, v);

  if (req.method === 'OPTIONS') {
    sendEmpty(res, 204);
    return;
  }
  if (ctx.settings.testCodes && path === '/__test/codes' && req.method === 'GET') {
    if (!isLoopbackAddress(req.socket.remoteAddress)) {
      sendJson(res, 403, { message: 'loopback only' });
      return;
    }
    const email = (url.searchParams.get('email') ?? '').trim().toLowerCase();
    sendJson(res, 200, { email, code: ctx.latestCodes.get(email) ?? null });
    return;
  }
  // The browser opens these two itself, without the key (as with the hosted service).
  const open = path === '/auth/v1/authorize' || path === '/auth/v1/callback';
  const known = path.startsWith('/auth/v1/') || path.startsWith('/rest/v1/') || path.startsWith('/functions/v1/');
  if (!known) {
    sendJson(res, 404, { message: 'Not found' });
    return;
  }
  if (!open && !hasValidKey(ctx, req)) {
    sendJson(res, 401, { message: 'Invalid API key', hint: 'Send the publishable key in the apikey header.' });
    return;
  }
  if (path.startsWith('/auth/v1/')) {
    if (!(await handleAuth(ctx, req, res, path.slice('/auth/v1'.length), url))) sendJson(res, 404, { message: 'Not found' });
  } else if (path.startsWith('/rest/v1/')) {
    await handleRest(ctx, req, res, path.slice('/rest/v1'.length), url);
  } else {
    await handleFunction(ctx, req, res, path.slice('/functions/v1/'.length));
  }
}

/** Starts the server and also hands out its database (for this package's own tests). */
export async function startServer(settings: Settings): Promise<{ backend: Backend; db: Db }> {
  // A page script without a usable key is a setting error: refused before anything starts.
  const zenScript = loadZenScriptSource(settings);
  const db = await openDb(settings.dataDir);
  const catalog = await readCatalog(db);
  const ctx: Context = {
    db,
    catalog,
    settings,
    jwtKey: secretKey(loadJwtSecret(settings.jwtSecret, settings.dataDir)),
    baseUrl: '',
    latestCodes: new Map(),
    reviewerFailures: { count: 0, windowStart: Date.now() },
    zenScript,
  };
  const server = http.createServer((req, res) => {
    route(ctx, req, res).catch((e: unknown) => {
      console.error('[backend] request failed:', e);
      if (!res.headersSent) sendJson(res, 500, { message: 'Internal server error' });
      else res.destroy();
    });
  });
  server.headersTimeout = 20_000;
  server.requestTimeout = 30_000;
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(settings.port, '127.0.0.1', () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  ctx.baseUrl = `http://127.0.0.1:${port}`;
  const backend: Backend = {
    url: ctx.baseUrl,
    publishableKey: settings.publishableKey,
    latestCode: async (email) => ctx.latestCodes.get(email.trim().toLowerCase()) ?? null,
    close: async () => {
      await new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      await db.close();
    },
  };
  return { backend, db };
}

/** Starts the server with complete settings (npm start reads them from the environment). */
export async function startWithSettings(settings: Settings): Promise<Backend> {
  return (await startServer(settings)).backend;
}

/** Complete settings from the options of startBackend. */
export function settingsFromOptions(opts: BackendOptions = {}): Settings {
  return {
    port: opts.port ?? 0,
    dataDir: opts.dataDir ?? null,
    publishableKey: DEFAULT_PUBLISHABLE_KEY,
    jwtSecret: null,
    accessTokenSeconds: 3600,
    reviewerEmail: opts.reviewerEmail?.trim().toLowerCase() ?? null,
    reviewerCode: opts.reviewerCode ?? null,
    googleTestEmail: opts.googleTestEmail?.trim().toLowerCase() ?? DEFAULT_GOOGLE_TEST_EMAIL,
    redirectUrls: DEFAULT_REDIRECT_URLS,
    corsOrigins: [],
    zenScriptFile: opts.zenScriptFile ?? null,
    zenSigningKeyFile: opts.zenSigningKeyFile ?? null,
    zenScriptVersion: opts.zenScriptVersion ?? null,
    log: opts.log ?? (() => {}),
    testCodes: opts.testCodes ?? false,
    allowedHosts: opts.allowedHosts ?? [],
  };
}

/** Starts a backend for tests and tools; defaults to a free port and an in-memory database. */
export async function startBackend(opts: BackendOptions = {}): Promise<Backend> {
  return startWithSettings(settingsFromOptions(opts));
}
