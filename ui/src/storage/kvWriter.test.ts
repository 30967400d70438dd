import { describe, expect, it, vi } from 'vitest';
import { createKvWriter, KV_RETRY_DELAYS_MS } from './kvWriter';

/** A fake native store whose calls are answered by the test, in any order. */
function fakeStore() {
  const value = new Map<string, string>();
  const pending: { op: 'set' | 'remove'; key: string; v?: string; ok(): void; fail(e: string): void }[] = [];
  const calls: string[] = [];
  const store = {
    set: (key: string, v: string) =>
      new Promise<void>((resolve, reject) => {
        calls.push(`set ${key}=${v}`);
        pending.push({ op: 'set', key, v, ok: () => (value.set(key, v), resolve()), fail: (e) => reject(e) });
      }),
    remove: (key: string) =>
      new Promise<void>((resolve, reject) => {
        calls.push(`remove ${key}`);
        pending.push({ op: 'remove', key, ok: () => (value.delete(key), resolve()), fail: (e) => reject(e) });
      }),
  };
  return { value, pending, calls, store };
}

/** Sleeps that only end when the test says so. */
function manualSleep() {
  const sleepers: { ms: number; wake(): void }[] = [];
  return {
    sleepers,
    sleep: (ms: number) => new Promise<void>((wake) => sleepers.push({ ms, wake })),
  };
}

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

const quietLog = () => ({ log: vi.fn(), warn: vi.fn() });

describe('kvSetWithRetry', () => {
  it('writes once when the first attempt succeeds', async () => {
    const s = fakeStore();
    const w = createKvWriter({ ...s.store, sleep: async () => {}, log: quietLog() });
    const done = w.setWithRetry('k', 'v');
    await flush();
    s.pending.shift()!.ok();
    await expect(done).resolves.toBe('written');
    expect(s.value.get('k')).toBe('v');
  });

  it('retries after 100, 300 and 900 ms, logs each failure and gives up after four attempts without rejecting', async () => {
    const s = fakeStore();
    const delays: number[] = [];
    const log = quietLog();
    const w = createKvWriter({ ...s.store, sleep: async (ms) => void delays.push(ms), log });
    const done = w.setWithRetry('rh-supabase-auth-v1', 'x');
    for (let i = 0; i < 4; i++) {
      await flush();
      s.pending.shift()!.fail('disk full');
    }
    await expect(done).resolves.toBe('failed');
    expect(delays).toEqual([...KV_RETRY_DELAYS_MS]);
    expect(log.warn.mock.calls.map((c) => c[0])).toEqual([
      '[RH] kv_set(rh-supabase-auth-v1) attempt 1 failed, retry in 100ms:',
      '[RH] kv_set(rh-supabase-auth-v1) attempt 2 failed, retry in 300ms:',
      '[RH] kv_set(rh-supabase-auth-v1) attempt 3 failed, retry in 900ms:',
      '[RH] kv_set(rh-supabase-auth-v1) FAILED after 4 attempts (giving up):',
    ]);
  });

  it('logs a recovery with the number of retries', async () => {
    const s = fakeStore();
    const log = quietLog();
    const w = createKvWriter({ ...s.store, sleep: async () => {}, log });
    const done = w.setWithRetry('k', 'v');
    await flush();
    s.pending.shift()!.fail('busy');
    await flush();
    s.pending.shift()!.fail('busy');
    await flush();
    s.pending.shift()!.ok();
    await expect(done).resolves.toBe('written');
    expect(log.log).toHaveBeenCalledWith('[RH] kv_set(k) recovered on retry #2');
  });

  it('drops the retry of an older write once a newer write of the key succeeded', async () => {
    const s = fakeStore();
    const t = manualSleep();
    const w = createKvWriter({ ...s.store, sleep: t.sleep, log: quietLog() });
    const older = w.setWithRetry('k', 'old');
    await flush();
    s.pending.shift()!.fail('busy'); // the old write now waits to retry
    await flush();
    const newer = w.setWithRetry('k', 'new');
    await flush();
    s.pending.shift()!.ok();
    await expect(newer).resolves.toBe('written');
    t.sleepers.shift()!.wake(); // the old write's wait ends
    await expect(older).resolves.toBe('superseded');
    expect(s.value.get('k')).toBe('new');
    expect(s.calls).toEqual(['set k=old', 'set k=new']);
  });

  it('drops the retry of an older write once the key was removed', async () => {
    const s = fakeStore();
    const t = manualSleep();
    const w = createKvWriter({ ...s.store, sleep: t.sleep, log: quietLog() });
    const older = w.setWithRetry('k', 'old');
    await flush();
    s.pending.shift()!.fail('busy');
    await flush();
    const removal = w.remove('k');
    await flush();
    s.pending.shift()!.ok();
    await expect(removal).resolves.toBe('removed');
    t.sleepers.shift()!.wake();
    await expect(older).resolves.toBe('superseded');
    expect(s.value.has('k')).toBe(false);
    expect(s.calls).toEqual(['set k=old', 'remove k']);
  });

  it('sends a newer write only after the older attempt in flight has answered', async () => {
    const s = fakeStore();
    const w = createKvWriter({ ...s.store, sleep: async () => {}, log: quietLog() });
    const older = w.setWithRetry('k', 'old');
    await flush();
    const newer = w.setWithRetry('k', 'new');
    await flush();
    expect(s.calls).toEqual(['set k=old']); // the newer waits
    s.pending.shift()!.fail('busy'); // the older fails and must not retry
    await flush();
    expect(s.calls).toEqual(['set k=old', 'set k=new']);
    s.pending.shift()!.ok();
    await expect(newer).resolves.toBe('written');
    await expect(older).resolves.toBe('superseded');
    expect(s.value.get('k')).toBe('new');
  });

  it('keeps different keys independent', async () => {
    const s = fakeStore();
    const t = manualSleep();
    const w = createKvWriter({ ...s.store, sleep: t.sleep, log: quietLog() });
    const a = w.setWithRetry('a', '1');
    await flush();
    s.pending.shift()!.fail('busy');
    await flush();
    const b = w.setWithRetry('b', '2');
    await flush();
    s.pending.shift()!.ok();
    await expect(b).resolves.toBe('written');
    t.sleepers.shift()!.wake();
    await flush();
    s.pending.shift()!.ok();
    await expect(a).resolves.toBe('written');
    expect([...s.value]).toEqual([
      ['b', '2'],
      ['a', '1'],
    ]);
  });

  it('a removal that fails is logged and swallowed', async () => {
    const s = fakeStore();
    const log = quietLog();
    const w = createKvWriter({ ...s.store, sleep: async () => {}, log });
    const r = w.remove('k');
    await flush();
    s.pending.shift()!.fail('io');
    await expect(r).resolves.toBe('failed');
    expect(log.warn).toHaveBeenCalledWith('[RH] kv_remove(k) failed:', 'io');
  });

  it('a write after a finished write of the same key is not mistaken for an old one', async () => {
    const s = fakeStore();
    const t = manualSleep();
    const w = createKvWriter({ ...s.store, sleep: t.sleep, log: quietLog() });
    const first = w.setWithRetry('k', '1');
    await flush();
    s.pending.shift()!.ok();
    await expect(first).resolves.toBe('written');
    const second = w.setWithRetry('k', '2');
    await flush();
    s.pending.shift()!.fail('busy');
    await flush();
    t.sleepers.shift()!.wake();
    await flush();
    s.pending.shift()!.ok();
    await expect(second).resolves.toBe('written');
    expect(s.value.get('k')).toBe('2');
  });
});
