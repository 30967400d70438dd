// The one module that talks to the native half. The native shell injects
// `window.__rhBridge` into the page; everything else in the interface goes
// through the typed wrappers below.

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
