// Builds the interface for the browser tests as the app ships it: a
// production bundle (the test runner's NODE_ENV would otherwise give React's
// development build), with optional build-time settings.
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** Builds into a fresh temporary folder and returns it. `env` holds VITE_* settings. */
export async function buildInterface(env: Record<string, string> = {}): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), 'rh-ui-e2e-'));
  // Settings come from a private env folder, so parallel builds never share them.
  const envDir = await mkdtemp(join(tmpdir(), 'rh-ui-env-'));
  await writeFile(
    join(envDir, '.env'),
    Object.entries(env)
      .map(([k, v]) => `${k}=${v}`)
      .join('\n'),
  );
  await build({
    root: uiRoot,
    configFile: join(uiRoot, 'vite.config.ts'),
    logLevel: 'warn',
    envDir,
    define: { 'process.env.NODE_ENV': JSON.stringify('production') },
    oxc: { jsx: { runtime: 'automatic', importSource: 'react', development: false } },
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}
