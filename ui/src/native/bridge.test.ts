import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  BRIDGE_MISSING,
  BridgeError,
  emit,
  getAppVersion,
  getLaunchUrls,
  hasBridge,
  invoke,
  kvGet,
  listen,
  onDeepLinkOpened,
  openExternalUrl,
  type RhBridge,
} from './bridge';

function fakeBridge(overrides: Partial<RhBridge> = {}): RhBridge {
  return {
    invoke: vi.fn(async () => '0.1.41'),
    listen: vi.fn(async () => async () => {}),
    emit: vi.fn(async () => {}),
    channel: vi.fn(() => 'ch-1'),
    ...overrides,
  };
}

function install(b: RhBridge | undefined): void {
  vi.stubGlobal('window', { __rhBridge: b });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('bridge wrapper', () => {
  it('rejects clearly when there is no window (plain test run)', async () => {
    expect(hasBridge()).toBe(false);
    await expect(invoke('plugin:app|version')).rejects.toThrow(BRIDGE_MISSING);
  });

  it('rejects clearly when the bridge is absent from the page', async () => {
    install(undefined);
    expect(hasBridge()).toBe(false);
    const err = await invoke('plugin:app|version').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(BridgeError);
    expect((err as Error).message).toBe(BRIDGE_MISSING);
    await expect(listen('x', () => {})).rejects.toThrow(BRIDGE_MISSING);
    await expect(emit('x')).rejects.toThrow(BRIDGE_MISSING);
  });

  it('passes cmd and args through and resolves with the answer', async () => {
    const b = fakeBridge();
    install(b);
    expect(hasBridge()).toBe(true);
    await expect(invoke<string>('plugin:app|version')).resolves.toBe('0.1.41');
    expect(b.invoke).toHaveBeenLastCalledWith('plugin:app|version');
    await invoke('plugin:feeds|add', { url: 'http://127.0.0.1/feed' });
    expect(b.invoke).toHaveBeenLastCalledWith('plugin:feeds|add', { url: 'http://127.0.0.1/feed' });
  });

  it('turns a native error text into a BridgeError carrying that text', async () => {
    install(fakeBridge({ invoke: () => Promise.reject('command not allowed') }));
    const err = await invoke('plugin:app|version').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(BridgeError);
    expect((err as Error).message).toBe('command not allowed');
  });

  it('forwards listen and emit, returning the unlisten function', async () => {
    const unlisten = vi.fn(async () => {});
    let delivered: unknown;
    const b = fakeBridge({
      listen: vi.fn(async (_event: string, handler: (p: unknown) => void) => {
        handler({ n: 1 });
        return unlisten;
      }),
    });
    install(b);
    const off = await listen<{ n: number }>('feeds:changed', (p) => {
      delivered = p;
    });
    expect(delivered).toEqual({ n: 1 });
    await off();
    expect(unlisten).toHaveBeenCalledOnce();
    await emit('ui:ready', { at: 'boot' });
    expect(b.emit).toHaveBeenCalledWith('ui:ready', { at: 'boot' });
  });

  it('names the shell services and reads their answers defensively', async () => {
    const answers: Record<string, unknown> = {
      'plugin:app|version': '0.1.41',
      'plugin:deep-link|get_current': ['ravlohub://share?url=a', 7, null],
      rh_kv_get: { not: 'text' },
    };
    const b = fakeBridge({ invoke: vi.fn(async (cmd: string) => answers[cmd] ?? null) });
    install(b);
    await expect(getAppVersion()).resolves.toBe('0.1.41');
    await expect(getLaunchUrls()).resolves.toEqual(['ravlohub://share?url=a']);
    await expect(kvGet('rh-supabase-auth-v1')).resolves.toBeNull();
    expect(b.invoke).toHaveBeenCalledWith('rh_kv_get', { key: 'rh-supabase-auth-v1' });
    await openExternalUrl('https://example.test/');
    expect(b.invoke).toHaveBeenLastCalledWith('plugin:opener|open_url', { url: 'https://example.test/' });

    answers['plugin:deep-link|get_current'] = null;
    await expect(getLaunchUrls()).resolves.toEqual([]);
    answers['plugin:deep-link|get_current'] = 'ravlohub://share';
    await expect(getLaunchUrls()).resolves.toEqual([]);
    answers['plugin:app|version'] = 41;
    await expect(getAppVersion()).rejects.toBeInstanceOf(BridgeError);
  });

  it('hands new deep links over as a list of texts, ignoring malformed payloads', async () => {
    let emitNew: (p: unknown) => void = () => {};
    install(
      fakeBridge({
        listen: vi.fn(async (event: string, handler: (p: unknown) => void) => {
          expect(event).toBe('deep-link://new-url');
          emitNew = handler;
          return async () => {};
        }),
      }),
    );
    const got: string[][] = [];
    await onDeepLinkOpened((urls) => got.push(urls));
    emitNew(['ravlohub://post?id=1', 3]);
    emitNew('ravlohub://post?id=2');
    emitNew([]);
    emitNew(null);
    expect(got).toEqual([['ravlohub://post?id=1']]);
  });
});
