// One-time move of a sign-in session that earlier versions kept in web storage
// into the native key-value store.

export const AUTH_STORAGE_KEY = 'rh-supabase-auth-v1';
export const MIGRATED_FLAG_KEY = 'rh-storage-migrated-v1';

export interface MigrationDeps {
  kvGet(key: string): Promise<string | null>;
  kvSet(key: string, value: string): Promise<void>;
  webGet(key: string): string | null;
  webRemove(key: string): void;
  log: Pick<Console, 'log' | 'warn'>;
}

export type MigrationResult = 'already-done' | 'moved' | 'nothing-to-move' | 'skipped';

export async function migrateAuthStorage(d: MigrationDeps): Promise<MigrationResult> {
  try {
    const done = await d.kvGet(MIGRATED_FLAG_KEY);
    if (done) return 'already-done';
    const legacy = d.webGet(AUTH_STORAGE_KEY);
    if (legacy !== null) {
      await d.kvSet(AUTH_STORAGE_KEY, legacy);
      d.log.log('[RH] Auth session migrated from web storage to the native store');
    }
    await d.kvSet(MIGRATED_FLAG_KEY, '1');
    if (legacy !== null) d.webRemove(AUTH_STORAGE_KEY);
    return legacy !== null ? 'moved' : 'nothing-to-move';
  } catch (err) {
    d.log.warn('[RH] Storage migration skipped (native bridge unavailable):', err);
    return 'skipped';
  }
}
