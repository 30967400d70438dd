// The diagnostics outlet with a fake backend and a fake timer: who gets rows, how they
// are built and cut, and when they go out.
import { describe, expect, it, vi } from 'vitest';
import type { DiagEvent } from '../engine/types';
import { createDiagnostics, diagRow, DIAG_FLUSH_MS, scrubSecrets, type DiagBackend, type DiagRow } from './diagnostics';

function setup(o: { optedIn?: string[]; insertError?: string; version?: () => Promise<string> } = {}) {
  const inserts: DiagRow[][] = [];
  const timers: { fn: () => void; ms: number; live: boolean }[] = [];
  const backend: DiagBackend = {
    isOptedIn: vi.fn(async (id: string) => (o.optedIn ?? ['u1']).includes(id)),
    insert: vi.fn(async (rows) => {
      inserts.push([...rows]);
      return { error: o.insertError ? { message: o.insertError } : null };
    }),
  };
  const log = { log: vi.fn(), warn: vi.fn() };
  const diag = createDiagnostics({
    backend,
    appVersion: o.version ?? (async () => '0.1.41'),
    userAgent: () => 'TestAgent/1.0',
    setTimer: (fn, ms) => {
      const t = { fn, ms, live: true };
      timers.push(t);
      return t;
    },
    clearTimer: (t) => {
      (t as { live: boolean }).live = false;
    },
    log,
  });
  const fire = async () => {
    for (const t of timers.splice(0)) if (t.live) t.fn();
    await Promise.resolve();
  };
  return { diag, backend, inserts, timers, fire, log };
}

const plan: DiagEvent = { event: 'plan', detail: 'all=3 due=2 batched=2' };

describe('building a row', () => {
  it.each<[string, DiagEvent, Partial<DiagRow>]>([
    ['a plan', plan, { event: 'plan', network: null, source: null, status: null, posts: null, ts_unknown: null, detail: 'all=3 due=2 batched=2' }],
    [
      'a result',
      { event: 'result', network: 'Bluesky', source: 'a.bsky.social', status: 'ok', posts: 4, tsUnknown: 1, detail: 'quick' },
      { network: 'Bluesky', source: 'a.bsky.social', status: 'ok', posts: 4, ts_unknown: 1, detail: 'quick' },
    ],
    ['an empty detail', { event: 'timeout', network: 'YouTube', source: 'x', detail: '' }, { detail: null }],
    ['a detail of 800 characters', { event: 'invoke_error', detail: 'e'.repeat(800) }, { detail: 'e'.repeat(500) }],
    ['a source longer than the column', { event: 'result', source: 's'.repeat(3000) }, { source: 's'.repeat(2000) }],
  ])('%s', (_, event, expected) => {
    const row = diagRow('u1', '0.1.41', 'UA', event);
    expect(row).toMatchObject({ user_id: 'u1', app_version: '0.1.41', ua: 'UA', ...expected });
    expect(Object.keys(row).sort()).toEqual(
      ['app_version', 'detail', 'event', 'network', 'posts', 'source', 'status', 'ts_unknown', 'ua', 'user_id'],
    );
  });

  it.each([
    ['a bearer header', 'HTTP 401 Authorization: Bearer abc.def-123', 'HTTP 401 Authorization: Bearer [redacted]'],
    ['a signed token', 'token eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl failed', 'token [redacted] failed'],
    ['URL parameters', 'GET https://x.test/a?key=SECRET&page=2&access_token=T0K', 'GET https://x.test/a?key=[redacted]&page=2&access_token=[redacted]'],
    ['a cookie header', 'sent Cookie: sid=1; c_user=2', 'sent Cookie: [redacted]'],
    ['a backend key', 'apikey sb_publishable_ABCdef-1', 'apikey [redacted]'],
    ['plain words', 'network: connection refused', 'network: connection refused'],
  ])('blanks %s in texts', (_, text, expected) => {
    expect(scrubSecrets(text)).toBe(expected);
    expect(diagRow('u', null, '', { event: 'invoke_error', detail: text }).detail).toBe(expected);
  });
});

describe('who sends', () => {
  it('a user without an opt-in row sends nothing at all', async () => {
    const s = setup({ optedIn: [] });
    await s.diag.initDiag('u2');
    for (let i = 0; i < 250; i++) s.diag.recordDiag(plan);
    await s.fire();
    await s.diag.flushDiag();
    expect(s.backend.insert).not.toHaveBeenCalled();
    expect(s.diag.enabled()).toBe(false);
  });

  it('an opted-in user is logged once, with the version (or null when it cannot be read)', async () => {
    const s = setup();
    await s.diag.initDiag('u1');
    expect(s.log.log).toHaveBeenCalledWith('[RH DIAG] zapnutá pre tohto používateľa');
    s.diag.recordDiag(plan);
    await s.diag.flushDiag();
    expect(s.inserts[0]![0]).toMatchObject({ user_id: 'u1', app_version: '0.1.41', ua: 'TestAgent/1.0' });

    const t = setup({ version: async () => Promise.reject(new Error('no shell')) });
    await t.diag.initDiag('u1');
    t.diag.recordDiag(plan);
    await t.diag.flushDiag();
    expect(t.inserts[0]![0]!.app_version).toBeNull();
  });

  it('signing out stops it and drops what was queued; a failing opt-in read leaves it off', async () => {
    const s = setup();
    await s.diag.initDiag('u1');
    s.diag.recordDiag(plan);
    await s.diag.initDiag(null);
    await s.fire();
    await s.diag.flushDiag();
    expect(s.backend.insert).not.toHaveBeenCalled();

    const broken = setup();
    (broken.backend.isOptedIn as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('offline'));
    await broken.diag.initDiag('u1');
    expect(broken.diag.enabled()).toBe(false);
    expect(broken.log.warn).toHaveBeenCalledWith('[RH DIAG] init failed:', expect.any(Error));
  });

  it('a sign-out while the opt-in is being asked wins over the late answer', async () => {
    const s = setup();
    let answer!: (v: boolean) => void;
    (s.backend.isOptedIn as ReturnType<typeof vi.fn>).mockImplementationOnce(() => new Promise<boolean>((r) => (answer = r)));
    const pending = s.diag.initDiag('u1');
    await s.diag.initDiag(null);
    answer(true);
    await pending;
    expect(s.diag.enabled()).toBe(false);
  });
});

describe('batches', () => {
  it('450 rows go out as 200 and 200 at once and 50 after 15 seconds', async () => {
    const s = setup();
    await s.diag.initDiag('u1');
    for (let i = 0; i < 450; i++) s.diag.recordDiag({ ...plan, detail: `n=${i}` });
    await Promise.resolve();
    expect(s.inserts.map((b) => b.length)).toEqual([200, 200]);
    const live = s.timers.filter((t) => t.live);
    expect(live.map((t) => t.ms)).toEqual([DIAG_FLUSH_MS]);
    await s.fire();
    expect(s.inserts.map((b) => b.length)).toEqual([200, 200, 50]);
    expect(s.inserts.flat().map((r) => r.detail)).toEqual(Array.from({ length: 450 }, (_, i) => `n=${i}`));
  });

  it('a failed insert is logged and its rows are dropped, never sent again', async () => {
    const s = setup({ insertError: 'new row violates row-level security policy' });
    await s.diag.initDiag('u1');
    s.diag.recordDiag(plan);
    await s.fire();
    await s.diag.flushDiag();
    expect(s.inserts).toHaveLength(1);
    expect(s.log.warn).toHaveBeenCalledWith('[RH DIAG] insert failed:', 'new row violates row-level security policy');
  });
});
