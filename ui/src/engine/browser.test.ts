import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserEngineDeps } from './browser';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('browserEngineDeps', () => {
  it('reaches the key-value store and commands through the bridge', async () => {
    const calls: [string, unknown][] = [];
    const answers: Record<string, unknown> = { rh_kv_get: 'stored', rh_scrape_profile: null };
    vi.stubGlobal('window', {
      __rhBridge: {
        invoke: async (cmd: string, args?: object) => {
          calls.push([cmd, args]);
          if (cmd === 'rh_kv_set') throw 'kv write tmp: denied';
          return answers[cmd] ?? 7;
        },
        listen: async () => async () => undefined,
        emit: async () => undefined,
        channel: () => 'c',
      },
    });
    const deps = browserEngineDeps({ now: () => 42 });
    await expect(deps.kvGet('rh-posts-a')).resolves.toBe('stored');
    answers.rh_kv_get = 5;
    await expect(deps.kvGet('rh-posts-a')).resolves.toBeNull();
    await expect(deps.kvSet('rh-posts-a', 'v')).rejects.toThrow('kv write tmp: denied');
    await deps.kvRemove('rh-posts-a');
    await deps.invoke('rh_scrape_profile', { network: 'YouTube' });
    expect(calls).toEqual([
      ['rh_kv_get', { key: 'rh-posts-a' }],
      ['rh_kv_get', { key: 'rh-posts-a' }],
      ['rh_kv_set', { key: 'rh-posts-a', value: 'v' }],
      ['rh_kv_remove', { key: 'rh-posts-a' }],
      ['rh_scrape_profile', { network: 'YouTube' }],
    ]);
    expect(deps.now()).toBe(42);
    expect(deps.local).toBeUndefined();
  });
});
