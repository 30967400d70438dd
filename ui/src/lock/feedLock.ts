// The feed lock ("Safe mode"): one custom feed stays on screen until the password is
// given. The lock lives on this device only, in web storage, as a salt and a key
// derived from the password; the password itself is never kept, printed or sent.
//
// The record is read once when the interface starts and held in memory; every change
// is written back and told to the listeners at once, so the whole page follows it.

import { webGet, webRemove, webSet } from '../storage/webStorage';

export const FEED_LOCK_KEY = 'rh-safe-mode-v1';
export const LOCK_MIN_LENGTH = 4;
export const LOCK_ITERATIONS = 120_000;
const SALT_BYTES = 16;
const KEY_BITS = 256;

export interface LockRecord {
  /** 16 random bytes as 32 lower-case hex digits. */
  readonly salt: string;
  /** The derived 256-bit key as 64 lower-case hex digits. */
  readonly hash: string;
  readonly locked: boolean;
  readonly feedId: string | null;
}

/** A stored value as the record it stands for; anything unusable is no record. */
export function parseLockRecord(raw: string | null): LockRecord | null {
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.salt !== 'string' || typeof v.hash !== 'string') return null;
  return { salt: v.salt, hash: v.hash, locked: v.locked === true, feedId: typeof v.feedId === 'string' ? v.feedId : null };
}

export const toHex = (bytes: Uint8Array): string => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

/** The bytes of a hex text; pairs that are not hex read as 0 (a damaged salt never matches). */
export function fromHex(hex: string): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(Math.floor(hex.length / 2));
  for (let i = 0; i < out.length; i++) {
    const byte = Number.parseInt(hex.slice(2 * i, 2 * i + 2), 16);
    out[i] = Number.isNaN(byte) ? 0 : byte;
  }
  return out;
}

/** PBKDF2-HMAC-SHA-256 over the password's UTF-8 bytes, 256 bits as hex. */
export async function deriveLockKey(password: string, saltHex: string, subtle: SubtleCrypto = crypto.subtle): Promise<string> {
  const material = await subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: fromHex(saltHex), iterations: LOCK_ITERATIONS },
    material,
    KEY_BITS,
  );
  return toHex(new Uint8Array(bits));
}

/**
 * Compares two keys in a time that does not depend on where they differ. Their
 * length is no secret (a derived key always has 64 digits).
 */
export function constantTimeEqual(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

// ---------------------------------------------------------------------------
// Wrong passwords: retries stay unlimited, but after a few misses each further try
// waits a little longer, so guessing by hand or by script gets slow.

export const FREE_TRIES = 3;
const BACKOFF_START_MS = 1_000;
const BACKOFF_MAX_MS = 30_000;

/** How long to wait before the next try after `failures` wrong ones in a row. */
export function backoffMs(failures: number): number {
  if (failures < FREE_TRIES) return 0;
  return Math.min(BACKOFF_MAX_MS, BACKOFF_START_MS * 2 ** (failures - FREE_TRIES));
}

// ---------------------------------------------------------------------------

export interface FeedLockDeps {
  read(): string | null;
  write(value: string): void;
  remove(): void;
  randomBytes(n: number): Uint8Array;
  derive(password: string, saltHex: string): Promise<string>;
  now(): number;
  sleep(ms: number): Promise<void>;
}

export interface FeedLock {
  record(): LockRecord | null;
  isFeedLocked(): boolean;
  isFeedLockConfigured(): boolean;
  lockedFeedId(): string | null;
  subscribe(listener: () => void): () => void;
  setLockRecord(record: LockRecord | null): void;
  enableFeedLock(password: string): Promise<boolean>;
  lockFeed(feedId: string | null | undefined): boolean;
  unlockFeed(password: string): Promise<boolean>;
  removeFeedLock(): boolean;
  clearFeedLock(): void;
}

export function createFeedLock(deps: FeedLockDeps): FeedLock {
  let record = parseLockRecord(deps.read());
  const listeners = new Set<() => void>();
  let failures = 0;
  let lastFailure = 0;

  const setLockRecord = (next: LockRecord | null): void => {
    record = next;
    // A storage failure leaves the running page with the new state all the same.
    try {
      if (next === null) deps.remove();
      else deps.write(JSON.stringify(next));
    } catch {
      // ignored on purpose
    }
    for (const l of [...listeners]) l();
  };

  return {
    record: () => record,
    isFeedLocked: () => record !== null && record.locked,
    isFeedLockConfigured: () => record !== null,
    lockedFeedId: () => record?.feedId ?? null,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setLockRecord,

    async enableFeedLock(password) {
      if ((record !== null && record.locked) || password.length < LOCK_MIN_LENGTH) return false;
      const salt = toHex(deps.randomBytes(SALT_BYTES));
      const hash = await deps.derive(password, salt);
      setLockRecord({ salt, hash, locked: false, feedId: null });
      failures = 0;
      return true;
    },

    lockFeed(feedId) {
      if (record === null || !feedId) return false;
      setLockRecord({ ...record, locked: true, feedId });
      return true;
    },

    async unlockFeed(password) {
      if (record === null) return true;
      const wait = backoffMs(failures) - (deps.now() - lastFailure);
      if (wait > 0) await deps.sleep(wait);
      const current = record;
      if (current === null) return true;
      const key = await deps.derive(password, current.salt);
      if (!constantTimeEqual(key, current.hash)) {
        failures += 1;
        lastFailure = deps.now();
        return false;
      }
      failures = 0;
      // The record may have changed while the key was derived (the e-mail code path).
      if (record === current) setLockRecord({ ...current, locked: false, feedId: null });
      return true;
    },

    removeFeedLock() {
      if (record !== null && record.locked) return false;
      setLockRecord(null);
      return true;
    },

    clearFeedLock() {
      failures = 0;
      setLockRecord(null);
    },
  };
}

let shared: FeedLock | null = null;

/** The interface's one lock, over web storage and the web view's cryptography. */
export function feedLock(): FeedLock {
  shared ??= createFeedLock({
    read: () => webGet(FEED_LOCK_KEY),
    write: (value) => void webSet(FEED_LOCK_KEY, value),
    remove: () => webRemove(FEED_LOCK_KEY),
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    derive: (password, salt) => deriveLockKey(password, salt),
    now: () => Date.now(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  });
  return shared;
}
