// The browser tests against the local backend: starts it on a free loopback
// port, builds the interface with its address and key, and serves the build.
import { rm } from 'node:fs/promises';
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
  }
}

interface LocalBackend {
  url: string;
  publishableKey: string;
  close(): Promise<void>;
}

type StartBackend = (opts: {
  port?: number;
  reviewerEmail?: string;
  reviewerCode?: string;
  googleTestEmail?: string;
  testCodes?: boolean;
}) => Promise<LocalBackend>;

const serverModule = resolve(dirname(fileURLToPath(import.meta.url)), '../../../backend/src/server.ts');

export const REVIEWER_EMAIL = 'store.reviewer@example.test';
export const GOOGLE_EMAIL = 'google.tester@example.test';

export default async function setup(project: TestProject) {
  const { startBackend } = (await import(pathToFileURL(serverModule).href)) as { startBackend: StartBackend };
  // A fresh access code per run: it exists only in this process and the backend.
  const reviewerCode = `rc-${crypto.randomUUID()}`;
  const backend = await startBackend({
    port: 0,
    reviewerEmail: REVIEWER_EMAIL,
    reviewerCode,
    googleTestEmail: GOOGLE_EMAIL,
    testCodes: true, // the sign-in tests read e-mail codes from /__test/codes
  });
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
  return async () => {
    await server.close();
    await backend.close();
    await rm(outDir, { recursive: true, force: true });
  };
}
