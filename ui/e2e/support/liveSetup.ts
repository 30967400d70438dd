// The browser tests against the local backend: starts it on a free loopback
// port, builds the interface with its address and key, and serves the build.
// What only the service's operators can do (listing a user for diagnostics) is
// offered to the tests by a small loopback server of this process.
import { rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import type { TestProject } from 'vitest/node';
import { buildInterface } from './buildUi';
import { serveDirectory } from './server';

declare module 'vitest' {
  export interface ProvidedContext {
    backendUrl: string;
    backendKey: string;
    reviewerEmail: string;
    reviewerCode: string;
    googleEmail: string;
    /** POST <operatorUrl>/diag-optin?user=<id> lists the user in scrape_diag_optin. */
    operatorUrl: string;
  }
}

interface LocalBackend {
  url: string;
  publishableKey: string;
  close(): Promise<void>;
}

interface BackendOptions {
  port?: number;
  reviewerEmail?: string;
  reviewerCode?: string;
  googleTestEmail?: string;
  testCodes?: boolean;
}

interface ServerModule {
  settingsFromOptions(opts: BackendOptions): unknown;
  startServer(settings: unknown): Promise<{
    backend: LocalBackend;
    db: { query(sql: string, params?: unknown[]): Promise<unknown> };
  }>;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

const serverModule = resolve(dirname(fileURLToPath(import.meta.url)), '../../../backend/src/server.ts');

export const REVIEWER_EMAIL = 'store.reviewer@example.test';
export const GOOGLE_EMAIL = 'google.tester@example.test';

export default async function setup(project: TestProject) {
  const { settingsFromOptions, startServer } = (await import(pathToFileURL(serverModule).href)) as ServerModule;
  // A fresh access code per run: it exists only in this process and the backend.
  const reviewerCode = `rc-${crypto.randomUUID()}`;
  const { backend, db } = await startServer(
    settingsFromOptions({
      port: 0,
      reviewerEmail: REVIEWER_EMAIL,
      reviewerCode,
      googleTestEmail: GOOGLE_EMAIL,
      testCodes: true, // the sign-in tests read e-mail codes from /__test/codes
    }),
  );
  const operator = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const user = url.searchParams.get('user') ?? '';
    if (req.method !== 'POST' || url.pathname !== '/diag-optin' || !UUID.test(user)) {
      res.writeHead(404).end();
      return;
    }
    db.query('insert into public.scrape_diag_optin (user_id) values ($1) on conflict do nothing', [user]).then(
      () => res.writeHead(204).end(),
      (e: unknown) => res.writeHead(500).end(String(e)),
    );
  });
  await new Promise<void>((resolve) => operator.listen(0, '127.0.0.1', resolve));
  const outDir = await buildInterface({
    VITE_RH_BACKEND_URL: backend.url,
    VITE_RH_BACKEND_KEY: backend.publishableKey,
    VITE_RH_REVIEWER_EMAIL: REVIEWER_EMAIL,
  });
  const server = await serveDirectory(outDir);
  project.provide('baseUrl', server.url);
  project.provide('backendUrl', backend.url);
  project.provide('backendKey', backend.publishableKey);
  project.provide('reviewerEmail', REVIEWER_EMAIL);
  project.provide('reviewerCode', reviewerCode);
  project.provide('googleEmail', GOOGLE_EMAIL);
  project.provide('operatorUrl', `http://127.0.0.1:${(operator.address() as AddressInfo).port}`);
  return async () => {
    await new Promise<void>((resolve) => operator.close(() => resolve()));
    await server.close();
    await backend.close();
    await rm(outDir, { recursive: true, force: true });
  };
}
