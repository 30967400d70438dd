// The one module that talks to the native half. The native shell injects
// `window.__rhBridge` into the page; everything else in the interface goes
// through the typed wrappers below. Browser tests replace the global with a
// recording fake before the page's script runs.

/** The page-side API the native shell installs as `window.__rhBridge`. */
export interface RhBridge {
  /** Runs a native command; rejects with an error text string. */
  invoke(cmd: string, args?: object): Promise<unknown>;
  /** Subscribes to a native event; resolves to an unlisten function. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
  /** Sends an event to the native side. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Registers a message channel; returns its id to pass in command args. */
  channel(onMessage: (msg: unknown) => void): string;
}

declare global {
  interface Window {
    __rhBridge?: RhBridge;
  }
}

/** Raised when a bridge call fails; `message` is the native error text. */
export class BridgeError extends Error {
  override name = 'BridgeError';
}

export const BRIDGE_MISSING =
  'The RavloHub native bridge is not available: this page only works inside the RavloHub app.';

function bridge(): RhBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__rhBridge;
}

/** True when the page runs inside the app (the native bridge is present). */
export function hasBridge(): boolean {
  return bridge() !== undefined;
}

function requireBridge(): RhBridge {
  const b = bridge();
  if (!b) throw new BridgeError(BRIDGE_MISSING);
  return b;
}

function toBridgeError(reason: unknown): BridgeError {
  if (reason instanceof BridgeError) return reason;
  if (typeof reason === 'string') return new BridgeError(reason);
  if (reason instanceof Error) return new BridgeError(reason.message);
  return new BridgeError(String(reason));
}

async function call<R>(op: (b: RhBridge) => Promise<R>): Promise<R> {
  try {
    return await op(requireBridge());
  } catch (reason) {
    throw toBridgeError(reason);
  }
}

/**
 * Runs a native command such as "plugin:app|version". The result is whatever
 * the command answers; the caller states its type. Rejects with a BridgeError.
 */
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return call((b) => (args === undefined ? b.invoke(cmd) : b.invoke(cmd, args)) as Promise<T>);
}

/** Subscribes to a native event; resolves to a function that unsubscribes. */
export function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<() => Promise<void>> {
  return call((b) => b.listen(event, handler as (payload: unknown) => void));
}

/** Sends an event with an optional payload to the native side. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return call((b) => (payload === undefined ? b.emit(event) : b.emit(event, payload)));
}

// --- Shell services -------------------------------------------------------

/** The application's configured version ("0.1.41"). */
export async function getAppVersion(): Promise<string> {
  const v = await invoke<unknown>('plugin:app|version');
  if (typeof v !== 'string') throw new BridgeError('plugin:app|version answered a non-text value');
  return v;
}

/** Keeps only the text entries of a list; anything that is not a list gives []. */
function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((u): u is string => typeof u === 'string') : [];
}

/** The deep-link addresses that launched the application (empty when none). */
export async function getLaunchUrls(): Promise<string[]> {
  return textList(await invoke<unknown>('plugin:deep-link|get_current'));
}

/** Calls `handler` with the addresses of each newly opened deep link. */
export function onDeepLinkOpened(handler: (urls: string[]) => void): Promise<() => Promise<void>> {
  return listen<unknown>('deep-link://new-url', (payload) => {
    const urls = textList(payload);
    if (urls.length > 0) handler(urls);
  });
}

/** Opens an address with the system's default handler (the shell's opener scope applies). */
export async function openExternalUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

// --- Native key-value store -----------------------------------------------

/** Reads a key of the native store; a value that is not text counts as absent. */
export async function kvGet(key: string): Promise<string | null> {
  const v = await invoke<unknown>('rh_kv_get', { key });
  return typeof v === 'string' ? v : null;
}

export async function kvSet(key: string, value: string): Promise<void> {
  await invoke('rh_kv_set', { key, value });
}

export async function kvRemove(key: string): Promise<void> {
  await invoke('rh_kv_remove', { key });
}

// --- Ad slots (no effect on the desktop, but the calls are part of the contract) ---

export async function setAdsHidden(hidden: boolean): Promise<void> {
  await invoke('plugin:ad-slots|ad_set_ads_hidden', { hidden });
}

export async function showAdConsentForm(): Promise<void> {
  await invoke('plugin:ad-slots|ad_show_consent_form');
}
