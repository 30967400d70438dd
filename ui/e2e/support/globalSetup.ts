// Builds the interface once and serves it on the loopback address for the
// browser tests.
import { rm } from 'node:fs/promises';
import type { TestProject } from 'vitest/node';
import { buildInterface } from './buildUi';
import { serveDirectory } from './server';

declare module 'vitest' {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const outDir = await buildInterface();
  const server = await serveDirectory(outDir);
  project.provide('baseUrl', server.url);
  return async () => {
    await server.close();
    await rm(outDir, { recursive: true, force: true });
  };
}
