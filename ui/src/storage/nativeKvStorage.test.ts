import { describe, expect, it, vi } from 'vitest';
import type { KvWriteOutcome, KvWriter } from './kvWriter';
import { createKvStorage } from './nativeKvStorage';

/** A store whose reads and writes the test answers, in any order. */
function fakeStore(initial: Record<string, string> = {}) {
  const value = new Map(Object.entries(initial));
  const reads: { key: string; answer(): void; fail(e: string): void }[] = [];
  const writes: { key: string; done(outcome: KvWriteOutcome): void }[] = [];
  const writer: KvWriter = {
    setWithRetry: (key, v) =>
      new Promise((resolve) =>
        writes.push({
          key,
          done: (o) => {
            if (o === 'written') value.set(key, v);
            resolve(o);
          },
        }),
      ),
    remove: (key) =>
      new Promise((resolve) =>
        writes.push({
          key,
          done: (o) => {
            if (o === 'written') value.delete(key);
            resolve(o === 'written' ? 'removed' : o);
          },
        }),
      ),
  };
  const get = (key: string) =>
    new Promise<string | null>((resolve, reject) =>
      reads.push({ key, answer: () => resolve(value.get(key) ?? null), fail: reject }),
    );
  const log = { warn: vi.fn() };
  return { value, reads, writes, storage: createKvStorage({ get, writer, log }), log };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('nativeKvStorage', () => {
  it('asks the store once per key and answers later reads from its copy', async () => {
    const s = fakeStore({ session: 'A' });
    const first = s.storage.getItem('session');
    await flush();
    s.reads.shift()!.answer();
    await expect(first).resolves.toBe('A');
    await expect(s.storage.getItem('session')).resolves.toBe('A');
    const other = s.storage.getItem('missing');
    await flush();
    s.reads.shift()!.answer();
    await expect(other).resolves.toBeNull();
    await expect(s.storage.getItem('missing')).resolves.toBeNull();
    expect(s.reads).toHaveLength(0);
  });

  it.each([
    ['a written value', (st: ReturnType<typeof fakeStore>['storage']) => st.setItem('k', 'new'), 'new'],
    ['a removal', (st: ReturnType<typeof fakeStore>['storage']) => st.removeItem('k'), null],
  ])('answers from %s at once, while the store is still writing and after', async (_, write, expected) => {
    const s = fakeStore({ k: 'old' });
    const done = write(s.storage);
    await expect(s.storage.getItem('k')).resolves.toBe(expected);
    s.writes.shift()!.done('written');
    await done;
    await expect(s.storage.getItem('k')).resolves.toBe(expected);
    expect(s.reads).toHaveLength(0);
  });

  it.each([
    ['write', (st: ReturnType<typeof fakeStore>['storage']) => st.setItem('k', 'new')],
    ['removal', (st: ReturnType<typeof fakeStore>['storage']) => st.removeItem('k')],
  ])('asks the store again after a failed %s', async (_, write) => {
    const s = fakeStore({ k: 'old' });
    const done = write(s.storage);
    s.writes.shift()!.done('failed');
    await done;
    const read = s.storage.getItem('k');
    await flush();
    expect(s.reads).toHaveLength(1);
    s.reads.shift()!.answer();
    await expect(read).resolves.toBe('old');
  });

  it('keeps the newer write when an older failed one ends after it', async () => {
    const s = fakeStore({ k: 'old' });
    const first = s.storage.setItem('k', 'one');
    const second = s.storage.setItem('k', 'two');
    s.writes[1]!.done('written');
    s.writes[0]!.done('failed');
    await Promise.all([first, second]);
    await expect(s.storage.getItem('k')).resolves.toBe('two');
    expect(s.reads).toHaveLength(0);
  });

  it('does not keep what a read under way during a write answered', async () => {
    const s = fakeStore({ k: 'old' });
    const read = s.storage.getItem('k');
    await flush();
    const write = s.storage.setItem('k', 'new');
    s.reads.shift()!.answer();
    await expect(read).resolves.toBe('old');
    await expect(s.storage.getItem('k')).resolves.toBe('new');
    s.writes.shift()!.done('written');
    await write;
    await expect(s.storage.getItem('k')).resolves.toBe('new');
  });

  it('logs a failed read, gives null and asks again next time', async () => {
    const s = fakeStore({ k: 'v' });
    const read = s.storage.getItem('k');
    await flush();
    s.reads.shift()!.fail('bridge down');
    await expect(read).resolves.toBeNull();
    expect(s.log.warn).toHaveBeenCalledWith('[RH] kv_get(k) failed:', 'bridge down');
    const again = s.storage.getItem('k');
    await flush();
    s.reads.shift()!.answer();
    await expect(again).resolves.toBe('v');
  });
});
