// Writes to the native key-value store with retries, without letting a retry
// of an older write land after a newer write or removal of the same key.
//
// Every write or removal of a key takes a new generation number, which
// becomes the key's newest. Before each attempt an operation waits for the attempt of any earlier
// operation on the key that is still in flight (so the native side sees the
// calls of one key in order) and then checks that it is still the newest
// operation of the key; once a newer one exists, the older one stops.

export interface KvOps {
  set(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
}

export interface KvWriterDeps extends KvOps {
  sleep(ms: number): Promise<void>;
  log: Pick<Console, 'log' | 'warn'>;
}

/** Waits after failed attempts 1, 2 and 3; a fourth failure gives up. */
export const KV_RETRY_DELAYS_MS = [100, 300, 900] as const;
const MAX_ATTEMPTS = KV_RETRY_DELAYS_MS.length + 1;

export type KvWriteOutcome = 'written' | 'failed' | 'superseded';

export interface KvWriter {
  /** kvSetWithRetry: never rejects. */
  setWithRetry(key: string, value: string): Promise<KvWriteOutcome>;
  /** One removal attempt; a failure is logged and swallowed. */
  remove(key: string): Promise<'removed' | 'failed' | 'superseded'>;
}

interface KeyState {
  generation: number;
  inFlight: Promise<unknown>;
}

export function createKvWriter(deps: KvWriterDeps): KvWriter {
  const keys = new Map<string, KeyState>();
  // One counter for all keys, so a number is never reused for a key whose
  // state was forgotten in between.
  let lastGeneration = 0;

  function begin(key: string): number {
    const generation = ++lastGeneration;
    const st = keys.get(key);
    if (st) st.generation = generation;
    else keys.set(key, { generation, inFlight: Promise.resolve() });
    return generation;
  }

  /** Runs one attempt in key order; null means a newer operation took over. */
  async function attempt(
    key: string,
    generation: number,
    op: () => Promise<void>,
  ): Promise<{ ok: true } | { ok: false; error: unknown } | null> {
    const st = keys.get(key);
    if (!st || st.generation !== generation) return null;
    // Wait for the attempt in flight, then claim the slot; loop in case another
    // operation claimed it while this one was waiting.
    for (;;) {
      const before = st.inFlight;
      await before.catch(() => undefined);
      if (st.generation !== generation) return null;
      if (st.inFlight === before) break;
    }
    const run = op();
    st.inFlight = run;
    try {
      await run;
      return { ok: true };
    } catch (error) {
      return { ok: false, error };
    }
  }

  /** Forgets a key once its newest operation has ended. */
  function finish<T>(key: string, generation: number, outcome: T): T {
    if (keys.get(key)?.generation === generation) keys.delete(key);
    return outcome;
  }

  function setWithRetry(key: string, value: string): Promise<KvWriteOutcome> {
    const generation = begin(key);
    return runSet(key, value, generation).then((o) => finish(key, generation, o));
  }

  async function runSet(key: string, value: string, generation: number): Promise<KvWriteOutcome> {
    for (let n = 1; n <= MAX_ATTEMPTS; n++) {
      const r = await attempt(key, generation, () => deps.set(key, value));
      if (r === null) {
        if (n > 1) deps.log.log(`[RH] kv_set(${key}) retry dropped: a newer write or removal came first`);
        return 'superseded';
      }
      if (r.ok) {
        if (n > 1) deps.log.log(`[RH] kv_set(${key}) recovered on retry #${n - 1}`);
        return 'written';
      }
      if (n === MAX_ATTEMPTS) {
        deps.log.warn(`[RH] kv_set(${key}) FAILED after ${n} attempts (giving up):`, r.error);
        return 'failed';
      }
      const d = KV_RETRY_DELAYS_MS[n - 1]!;
      deps.log.warn(`[RH] kv_set(${key}) attempt ${n} failed, retry in ${d}ms:`, r.error);
      await deps.sleep(d);
    }
    return 'failed';
  }

  function remove(key: string): Promise<'removed' | 'failed' | 'superseded'> {
    const generation = begin(key);
    return runRemove(key, generation).then((o) => finish(key, generation, o));
  }

  async function runRemove(key: string, generation: number): Promise<'removed' | 'failed' | 'superseded'> {
    const r = await attempt(key, generation, () => deps.remove(key));
    if (r === null) return 'superseded';
    if (r.ok) return 'removed';
    deps.log.warn(`[RH] kv_remove(${key}) failed:`, r.error);
    return 'failed';
  }

  return { setWithRetry, remove };
}
