// The storage the backend client keeps its session in: the native key-value
// store, reached through the bridge. Reads never throw; writes are retried.
import { kvGet, kvRemove, kvSet } from '../native/bridge';
import { createKvWriter, type KvWriter } from './kvWriter';

/** The async storage shape the backend client accepts. */
export interface AsyncKvStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export const kvWriter: KvWriter = createKvWriter({
  set: kvSet,
  remove: kvRemove,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  log: console,
});

/** kvSetWithRetry: up to four attempts; never rejects. */
export async function kvSetWithRetry(key: string, value: string): Promise<void> {
  await kvWriter.setWithRetry(key, value);
}

export const nativeKvStorage: AsyncKvStorage = {
  async getItem(key) {
    try {
      return await kvGet(key);
    } catch (err) {
      console.warn(`[RH] kv_get(${key}) failed:`, err);
      return null;
    }
  },
  setItem: kvSetWithRetry,
  async removeItem(key) {
    await kvWriter.remove(key);
  },
};
