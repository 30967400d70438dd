// The fake native bridge injected before the interface's script runs. It
// records every call, answers the commands the interface uses, keeps a
// key-value store that survives reloads of the tab, and lets the test emit
// native events.

export interface FakeBridgeOptions {
  /** Initial native key-value entries (only on the first load of the tab). */
  kv?: Record<string, string>;
  /** Answer of "plugin:deep-link|get_current". */
  launchUrls?: string[] | null;
  version?: string;
  /** Commands that reject with this error text. */
  failing?: Record<string, string>;
  /** What other commands answer, by command name (JSON values); unlisted ones answer null. */
  answers?: Record<string, unknown>;
}

export interface RecordedCall {
  cmd: string;
  args: unknown;
}

declare global {
  interface Window {
    __rhCalls: RecordedCall[];
    __rhEmit(event: string, payload: unknown): void;
    __rhListeners: Record<string, number>;
    __rhBridge?: object;
  }
}

/** Runs in the page (serialized by Playwright): keep it self-contained. */
export function installFakeBridge(opts: FakeBridgeOptions): void {
  const KV_KEY = '__rh_fake_kv';
  const saved = sessionStorage.getItem(KV_KEY);
  const kv: Record<string, string> = saved ? JSON.parse(saved) : { ...(opts.kv ?? {}) };
  const save = () => sessionStorage.setItem(KV_KEY, JSON.stringify(kv));
  save();

  const calls: RecordedCall[] = [];
  const listeners: Record<string, ((p: unknown) => void)[]> = {};
  window.__rhCalls = calls;
  window.__rhListeners = {};
  window.__rhEmit = (event, payload) => {
    for (const h of listeners[event] ?? []) h(payload);
  };

  const answer = (cmd: string, args: Record<string, unknown>): unknown => {
    switch (cmd) {
      case 'plugin:app|version':
        return opts.version ?? '0.1.41';
      case 'plugin:deep-link|get_current':
        return opts.launchUrls ?? null;
      case 'rh_kv_get':
        return Object.prototype.hasOwnProperty.call(kv, String(args.key)) ? kv[String(args.key)] : null;
      case 'rh_kv_set':
        kv[String(args.key)] = String(args.value);
        save();
        return null;
      case 'rh_kv_remove':
        delete kv[String(args.key)];
        save();
        return null;
      default:
        return opts.answers && Object.prototype.hasOwnProperty.call(opts.answers, cmd) ? opts.answers[cmd] : null;
    }
  };

  window.__rhBridge = {
    invoke(cmd: string, args?: object) {
      calls.push({ cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      const fail = opts.failing?.[cmd];
      if (fail !== undefined) return Promise.reject(fail);
      return Promise.resolve(answer(cmd, (args ?? {}) as Record<string, unknown>));
    },
    listen(event: string, handler: (payload: unknown) => void) {
      (listeners[event] ??= []).push(handler);
      window.__rhListeners[event] = (window.__rhListeners[event] ?? 0) + 1;
      return Promise.resolve(async () => {
        listeners[event] = (listeners[event] ?? []).filter((h) => h !== handler);
        window.__rhListeners[event] = (window.__rhListeners[event] ?? 1) - 1;
      });
    },
    emit(event: string, payload?: unknown) {
      calls.push({ cmd: `emit:${event}`, args: payload ?? null });
      return Promise.resolve();
    },
    channel() {
      return 'fake-channel';
    },
  };
}

/** Reads the fake native store of the page. */
export function fakeKv(): Record<string, string> {
  return JSON.parse(sessionStorage.getItem('__rh_fake_kv') ?? '{}');
}
