// npm start: runs the local backend with the settings of the environment.
import { startWithSettings } from './server.ts';
import { settingsFromEnv } from './settings.ts';

const settings = settingsFromEnv(process.env);
const backend = await startWithSettings(settings);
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
