// Runs a TypeScript benchmark module through Vite's module runner (no extra tools):
//   node bench/run.mjs [bench/engine.bench.ts]
import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';
import { runnerImport } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));
const target = resolve(process.argv[2] ?? resolve(here, 'engine.bench.ts'));
const { module } = await runnerImport(target, { configFile: false, logLevel: 'error' });
await module.main();
