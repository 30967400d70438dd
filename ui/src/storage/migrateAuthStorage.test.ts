import { describe, expect, it, vi } from 'vitest';
import { AUTH_STORAGE_KEY, migrateAuthStorage, MIGRATED_FLAG_KEY, type MigrationDeps } from './migrateAuthStorage';

function deps(kv: Map<string, string>, web: Map<string, string>, over: Partial<MigrationDeps> = {}): MigrationDeps {
  return {
    kvGet: async (k) => kv.get(k) ?? null,
    kvSet: async (k, v) => void kv.set(k, v),
    webGet: (k) => web.get(k) ?? null,
    webRemove: (k) => void web.delete(k),
    log: { log: vi.fn(), warn: vi.fn() },
    ...over,
  };
}

describe('migrateAuthStorage', () => {
  it('moves a session from web storage, sets the flag, removes the web copy; a second run does nothing', async () => {
    const kv = new Map<string, string>();
    const web = new Map([[AUTH_STORAGE_KEY, '{"access_token":"a"}']]);
    await expect(migrateAuthStorage(deps(kv, web))).resolves.toBe('moved');
    expect(kv.get(AUTH_STORAGE_KEY)).toBe('{"access_token":"a"}');
    expect(kv.get(MIGRATED_FLAG_KEY)).toBe('1');
    expect(web.has(AUTH_STORAGE_KEY)).toBe(false);

    web.set(AUTH_STORAGE_KEY, 'stale');
    await expect(migrateAuthStorage(deps(kv, web))).resolves.toBe('already-done');
    expect(kv.get(AUTH_STORAGE_KEY)).toBe('{"access_token":"a"}');
  });

  it('sets the flag when there is nothing to move', async () => {
    const kv = new Map<string, string>();
    await expect(migrateAuthStorage(deps(kv, new Map()))).resolves.toBe('nothing-to-move');
    expect(kv.get(MIGRATED_FLAG_KEY)).toBe('1');
    expect(kv.has(AUTH_STORAGE_KEY)).toBe(false);
  });

  it('keeps the web copy when the native write fails, and goes on', async () => {
    const web = new Map([[AUTH_STORAGE_KEY, 's']]);
    const d = deps(new Map(), web, { kvSet: async () => Promise.reject(new Error('no bridge')) });
    await expect(migrateAuthStorage(d)).resolves.toBe('skipped');
    expect(web.get(AUTH_STORAGE_KEY)).toBe('s');
    expect(d.log.warn).toHaveBeenCalled();
  });
});
