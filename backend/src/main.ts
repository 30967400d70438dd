// npm start: runs the local backend with the settings of the environment.
import { startWithSettings, type Backend } from './server.ts';
import { settingsFromEnv, type Settings } from './settings.ts';

let settings: Settings | undefined;
let backend: Backend;
try {
  settings = settingsFromEnv(process.env);
  backend = await startWithSettings(settings);
} catch (e) {
  const code = (e as { code?: string }).code;
  console.error(
    code === 'EADDRINUSE'
      ? `[backend] port ${settings?.port} is taken (another backend running?)`
      : `[backend] could not start: ${e instanceof Error ? e.message : String(e)}`,
  );
  process.exit(1);
}
console.log(`[backend] listening on ${backend.url} (data: ${settings.dataDir ?? 'memory'})`);
if (settings.reviewerEmail === null || settings.reviewerCode === null) {
  console.log('[backend] reviewer login disabled (set RH_REVIEWER_EMAIL and RH_REVIEWER_CODE)');
}

let stopping = false;
async function stop(): Promise<void> {
  if (stopping) return;
  stopping = true;
  await backend.close();
  process.exit(0);
}
process.on('SIGINT', () => void stop());
process.on('SIGTERM', () => void stop());
