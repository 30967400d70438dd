// The storage the backend client keeps its session in: the native key-value
// store, reached through the bridge. Reads never throw; writes are retried.
//
// The client reads its session again every 30 seconds, also while the page sits idle.
// Each bridge message after a quiet spell wakes both the page's process and the app's,
// which set up a script context for it and tear it down ten seconds later: tens of
// milliseconds of work per read. This page is the only writer of the keys the client
// keeps, so once a key has been read or written its value is kept here and later reads
// are answered from that copy. A write or removal that failed drops the copy and a failed
// read keeps none, so the next read asks the store again, as it would without the copy.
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

export interface KvStorageDeps {
  get(key: string): Promise<string | null>;
  writer: KvWriter;
  log: Pick<Console, 'warn'>;
}

export function createKvStorage(deps: KvStorageDeps): AsyncKvStorage {
  // What the store holds for each key as far as this page knows (null: nothing).
  const copies = new Map<string, string | null>();
  // The newest write or removal of each key, so a read that was already under way when
  // the key was written does not put back the older value. Never forgotten: the client
  // keeps only a few keys.
  const writes = new Map<string, number>();
  let lastWrite = 0;

  function beginWrite(key: string, value: string | null): number {
    const n = ++lastWrite;
    writes.set(key, n);
    copies.set(key, value);
    return n;
  }

  function endWrite(key: string, n: number, failed: boolean): void {
    if (failed && writes.get(key) === n) copies.delete(key);
  }

  return {
    async getItem(key) {
      if (copies.has(key)) return copies.get(key) ?? null;
      const before = writes.get(key);
      try {
        const value = await deps.get(key);
        if (writes.get(key) === before) copies.set(key, value);
        return value;
      } catch (err) {
        deps.log.warn(`[RH] kv_get(${key}) failed:`, err);
        return null;
      }
    },
    async setItem(key, value) {
      const n = beginWrite(key, value);
      const outcome = await deps.writer.setWithRetry(key, value);
      endWrite(key, n, outcome === 'failed');
    },
    async removeItem(key) {
      const n = beginWrite(key, null);
      const outcome = await deps.writer.remove(key);
      endWrite(key, n, outcome === 'failed');
    },
  };
}

export const nativeKvStorage: AsyncKvStorage = createKvStorage({
  get: kvGet,
  writer: kvWriter,
  log: console,
});
