// The feed lock's record, key derivation and state changes, with the real PBKDF2 of
// the platform and an in-memory storage.
import { describe, expect, it, vi } from 'vitest';
import {
  backoffMs,
  constantTimeEqual,
  createFeedLock,
  deriveLockKey,
  FREE_TRIES,
  parseLockRecord,
  type FeedLockDeps,
} from './feedLock';
import { lockPanelActions, lockPanelView, type LockAuth } from './lockPanel';

function memoryLock(stored: string | null = null, more: Partial<FeedLockDeps> = {}) {
  const box = { value: stored, writes: [] as (string | null)[], slept: [] as number[] };
  let clock = 1_000_000;
  const deps: FeedLockDeps = {
    read: () => box.value,
    write: (v) => {
      box.value = v;
      box.writes.push(v);
    },
    remove: () => {
      box.value = null;
      box.writes.push(null);
    },
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    derive: (p, s) => deriveLockKey(p, s),
    now: () => clock,
    sleep: async (ms) => {
      box.slept.push(ms);
      clock += ms;
    },
    ...more,
  };
  return { lock: createFeedLock(deps), box, tick: (ms: number) => (clock += ms) };
}

describe('the stored record', () => {
  it.each([
    ['not JSON', '{oops', null],
    ['no salt', JSON.stringify({ hash: 'ab', locked: true, feedId: 'f' }), null],
    ['a hash that is not text', JSON.stringify({ salt: 'ab', hash: 5 }), null],
    ['an array', '[]', null],
    [
      '"locked" as the text true',
      JSON.stringify({ salt: 'ab', hash: 'cd', locked: 'true', feedId: 'f' }),
      { salt: 'ab', hash: 'cd', locked: false, feedId: 'f' },
    ],
    [
      'a feed id that is not text',
      JSON.stringify({ salt: 'ab', hash: 'cd', locked: true, feedId: 7 }),
      { salt: 'ab', hash: 'cd', locked: true, feedId: null },
    ],
  ])('%s', (_, raw, expected) => {
    expect(parseLockRecord(raw)).toEqual(expected);
    const { lock } = memoryLock(raw);
    expect(lock.isFeedLockConfigured()).toBe(expected !== null);
    expect(lock.isFeedLocked()).toBe(expected?.locked ?? false);
  });
});

describe('key derivation', () => {
  it('is PBKDF2-HMAC-SHA-256 with 120,000 rounds over UTF-8, 64 hex digits', async () => {
    // Computed independently with Python's hashlib.pbkdf2_hmac('sha256', 'heslo'.encode(), bytes(range(16)), 120000).
    const salt = Array.from({ length: 16 }, (_, i) => i.toString(16).padStart(2, '0')).join('');
    const key = await deriveLockKey('heslo', salt);
    expect(key).toMatch(/^[0-9a-f]{64}$/);
    expect(key).toBe(EXPECTED_HESLO);
    expect(await deriveLockKey('héslo', salt)).not.toBe(key);
  });

  it('compares keys only when equal in full', () => {
    expect(constantTimeEqual('abcd', 'abcd')).toBe(true);
    expect(constantTimeEqual('abcd', 'abce')).toBe(false);
    expect(constantTimeEqual('abcd', 'abc')).toBe(false);
    expect(constantTimeEqual('', '')).toBe(true);
  });
});

describe('set-up, lock, unlock', () => {
  it('refuses three characters and takes four; stores salt and key, never the password', async () => {
    const { lock, box } = memoryLock();
    expect(await lock.enableFeedLock('abc')).toBe(false);
    expect(box.value).toBeNull();
    expect(await lock.enableFeedLock('abcd')).toBe(true);
    const stored = JSON.parse(box.value!);
    expect(stored).toEqual({ salt: expect.stringMatching(/^[0-9a-f]{32}$/), hash: expect.stringMatching(/^[0-9a-f]{64}$/), locked: false, feedId: null });
    expect(box.value).not.toContain('abcd');
  });

  it('gives two set-ups with one password different salts and keys', async () => {
    const a = memoryLock();
    const b = memoryLock();
    await a.lock.enableFeedLock('same-pass');
    await b.lock.enableFeedLock('same-pass');
    expect(a.lock.record()!.salt).not.toBe(b.lock.record()!.salt);
    expect(a.lock.record()!.hash).not.toBe(b.lock.record()!.hash);
  });

  it('locks a feed, keeps the lock on a wrong password, unlocks with the right one and locks again without it', async () => {
    const { lock, box } = memoryLock();
    const seen = vi.fn();
    lock.subscribe(seen);
    expect(lock.lockFeed('f1')).toBe(false); // nothing set up yet
    await lock.enableFeedLock('pass1');
    expect(lock.lockFeed(null)).toBe(false);
    expect(lock.lockFeed('f1')).toBe(true);
    expect([lock.isFeedLocked(), lock.lockedFeedId()]).toEqual([true, 'f1']);
    expect(await lock.enableFeedLock('other')).toBe(false);
    expect(lock.removeFeedLock()).toBe(false);

    expect(await lock.unlockFeed('pass2')).toBe(false);
    expect(lock.isFeedLocked()).toBe(true);
    expect(await lock.unlockFeed('pass1')).toBe(true);
    const unlocked = JSON.parse(box.value!);
    expect(unlocked).toMatchObject({ locked: false, feedId: null });

    expect(lock.lockFeed('f2')).toBe(true);
    expect(JSON.parse(box.value!)).toEqual({ ...unlocked, locked: true, feedId: 'f2' });
    expect(seen).toHaveBeenCalledTimes(4);
  });

  it('opens at once without a record; removing needs the lock off; clearing works always', async () => {
    const { lock, box } = memoryLock();
    expect(await lock.unlockFeed('anything')).toBe(true);
    await lock.enableFeedLock('pass1');
    lock.lockFeed('f');
    lock.clearFeedLock();
    expect([lock.isFeedLockConfigured(), box.value]).toEqual([false, null]);
    await lock.enableFeedLock('pass1');
    expect(lock.removeFeedLock()).toBe(true);
    expect(box.value).toBeNull();
  });

  it('keeps the state of the running page when storage refuses to write', async () => {
    const { lock } = memoryLock(null, {
      write: () => {
        throw new Error('quota');
      },
    });
    expect(await lock.enableFeedLock('pass1')).toBe(true);
    expect(lock.lockFeed('f')).toBe(true);
    expect(lock.isFeedLocked()).toBe(true);
  });

  it('makes wrong passwords wait longer after a few tries, and the right one resets it', async () => {
    const derive = vi.fn(async (p: string) => (p === 'good' ? 'k'.repeat(64) : 'x'.repeat(64)));
    const stored = JSON.stringify({ salt: '00'.repeat(16), hash: 'k'.repeat(64), locked: true, feedId: 'f' });
    const { lock, box } = memoryLock(stored, { derive });
    for (let i = 0; i < FREE_TRIES + 2; i++) expect(await lock.unlockFeed('bad')).toBe(false);
    expect(box.slept).toEqual([backoffMs(FREE_TRIES), backoffMs(FREE_TRIES + 1)]);
    expect(await lock.unlockFeed('good')).toBe(true);
    lock.lockFeed('f');
    box.slept.length = 0;
    expect(await lock.unlockFeed('bad')).toBe(false);
    expect(box.slept).toEqual([]);
  });

  it.each([
    [0, 0],
    [FREE_TRIES - 1, 0],
    [FREE_TRIES, 1_000],
    [FREE_TRIES + 1, 2_000],
    [FREE_TRIES + 20, 30_000],
  ])('after %i wrong tries the next waits %i ms', (failures, ms) => {
    expect(backoffMs(failures)).toBe(ms);
  });
});

describe('the dialog panel', () => {
  it.each([
    [false, false, false, 'setup'],
    [true, false, false, 'unlocked'],
    [true, true, false, 'locked'],
    [true, true, true, 'code'],
  ] as const)('configured %s, locked %s, code sent %s: %s', (configured, locked, sent, view) => {
    expect(lockPanelView(configured, locked, sent)).toBe(view);
  });

  const auth = (over: Partial<LockAuth> = {}): LockAuth => ({
    sendCode: vi.fn(async () => ({ error: null })),
    verifyCode: vi.fn(async () => ({ error: null })),
    ...over,
  });

  it('needs an open custom feed and four characters before it locks', async () => {
    const { lock, box } = memoryLock();
    let active: string | null = null;
    const panel = lockPanelActions({ lock, activeFeedId: () => active, auth: auth(), log: console });
    expect(await panel.enable('abc')).toEqual({ message: { key: 'settings.safeTooShort' } });
    expect(await panel.enable('abcd')).toEqual({ message: { key: 'settings.safeNeedFeed' } });
    expect(box.value).toBeNull();
    active = 'feed-1';
    expect(await panel.enable('abcd')).toEqual({ clearField: true, close: true });
    expect(lock.lockedFeedId()).toBe('feed-1');
    expect(await panel.unlock('nope')).toEqual({ message: { key: 'settings.safeWrongPassword' } });
    expect(await panel.unlock('abcd')).toEqual({ clearField: true, close: true });
    active = null;
    expect(panel.lockNow()).toEqual({ message: { key: 'settings.safeNeedFeed' } });
    active = 'feed-2';
    expect(panel.lockNow()).toEqual({ close: true });
    expect(lock.lockedFeedId()).toBe('feed-2');
  });

  it('removes the lock with an e-mail code sent to the address as typed at sign-in, lower-cased', async () => {
    const stored = JSON.stringify({ salt: '00'.repeat(16), hash: 'k'.repeat(64), locked: true, feedId: 'f' });
    const { lock } = memoryLock(stored);
    const a = auth({ verifyCode: vi.fn(async (_e: string, code: string) => ({ error: code === '12345678' ? null : { message: 'bad' } })) });
    const panel = lockPanelActions({ lock, activeFeedId: () => null, auth: a, log: console });
    expect(await panel.sendCode('  Reader@Example.COM ')).toEqual({ codeSent: true });
    expect(a.sendCode).toHaveBeenCalledWith('reader@example.com');
    expect(await panel.confirmCode(' Reader@Example.com', '   ')).toEqual({});
    expect(await panel.confirmCode(' Reader@Example.com', '000')).toEqual({ message: { key: 'settings.safeCodeWrong' } });
    expect(lock.isFeedLocked()).toBe(true);
    expect(await panel.confirmCode(' Reader@Example.com', ' 12345678 ')).toEqual({ reset: true });
    expect(a.verifyCode).toHaveBeenLastCalledWith('reader@example.com', '12345678');
    expect(lock.isFeedLockConfigured()).toBe(false);
  });

  it.each([
    ['the backend says why', async () => ({ error: { message: 'Too many requests' } }), { text: 'Too many requests' }],
    ['the backend gives no words', async () => ({ error: {} }), { key: 'settings.safeCodeFailed' }],
    [
      'the request throws',
      async () => {
        throw new Error('offline');
      },
      { key: 'settings.safeCodeFailed' },
    ],
  ])('a code that cannot be sent: %s', async (_, sendCode, message) => {
    const { lock } = memoryLock();
    const panel = lockPanelActions({ lock, activeFeedId: () => null, auth: auth({ sendCode }), log: { warn: () => undefined } });
    expect(await panel.sendCode('a@b.c')).toEqual({ message });
  });
});

const EXPECTED_HESLO = '19a12d8338dad81c7039b4964bc4abe3bbc166cb8c4e9f0fcc7bf7d78d145ef1';
