// Fakes for tests and benchmarks: a manual clock whose timers run only when it is
// advanced, a fake native side (commands, the result event, the key-value store),
// web storage in memory and a seeded random source.

import { emptySourceLists, networkKey, type Network, type Source, type SourceLists } from '../networks';
import type { DiagEvent, EngineDeps, LogLevel, WebStorage } from '../types';

const macrotask: (cb: () => void) => void =
  (globalThis as unknown as { setImmediate?: (cb: () => void) => void }).setImmediate ??
  ((cb) => {
    setTimeout(cb, 0);
  });

/** Lets every pending promise continuation run. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 3; i++) await new Promise<void>((r) => macrotask(r));
}

interface FakeTimer {
  readonly id: number;
  readonly at: number;
  readonly fn: () => void;
}

export class FakeClock {
  now: number;
  private timers: FakeTimer[] = [];
  private nextId = 1;

  constructor(start = 1_700_000_000_000) {
    this.now = start;
  }

  setTimer = (fn: () => void, ms: number): unknown => {
    const timer = { id: this.nextId++, at: this.now + Math.max(0, ms), fn };
    this.timers.push(timer);
    return timer.id;
  };

  clearTimer = (handle: unknown): void => {
    this.timers = this.timers.filter((t) => t.id !== handle);
  };

  sleep = (ms: number): Promise<void> =>
    new Promise((resolve) => {
      this.setTimer(resolve, ms);
    });

  /** Pending timers. */
  get pending(): number {
    return this.timers.length;
  }

  /** Runs every timer due within `ms`, in time order, letting promises settle between. */
  async advance(ms: number): Promise<void> {
    const target = this.now + ms;
    await flush();
    for (;;) {
      let next: FakeTimer | undefined;
      for (const t of this.timers) if (t.at <= target && (!next || t.at < next.at || (t.at === next.at && t.id < next.id))) next = t;
      if (!next) break;
      const due = next;
      this.timers = this.timers.filter((t) => t !== due);
      this.now = Math.max(this.now, due.at);
      due.fn();
      await flush();
    }
    this.now = target;
    await flush();
  }

  /** Moves the wall clock without running timers (a machine asleep). */
  jump(ms: number): void {
    this.now += ms;
    this.timers = this.timers.map((t) => ({ ...t, at: t.at + ms }));
  }
}

export interface InvokeCall {
  readonly cmd: string;
  readonly args: Record<string, unknown> | undefined;
  readonly at: number;
}

export interface ScrapeArgs {
  readonly network: string;
  readonly sourceId: string;
  readonly profileName: string;
  readonly at: number;
}

/** The native side as the engine sees it. */
export class FakeNative {
  readonly calls: InvokeCall[] = [];
  readonly kv = new Map<string, string>();
  readonly kvWrites: string[] = [];
  private handler: ((payload: unknown) => void) | undefined;
  /** Commands answered with a rejection (error text). */
  failing = new Map<string, string>();
  /** Answers of other commands by name. */
  answers = new Map<string, unknown>();
  /** Keys whose kv_set fails. */
  failingKvKeys = new Set<string>();

  constructor(private readonly clock: { now: number }) {}

  /** Called for every scrape command that does not fail. */
  onScrape: ((args: ScrapeArgs) => void) | undefined;

  invoke = async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ cmd, args, at: this.clock.now });
    const err = this.failing.get(cmd);
    if (err !== undefined) throw err;
    if (cmd === 'rh_scrape_profile' && args) {
      this.onScrape?.({ network: String(args.network), sourceId: String(args.sourceId), profileName: String(args.profileName), at: this.clock.now });
    }
    return this.answers.get(cmd) ?? null;
  };

  listen = async (_event: string, handler: (payload: unknown) => void): Promise<() => void> => {
    this.handler = handler;
    return () => {
      this.handler = undefined;
    };
  };

  get listening(): boolean {
    return this.handler !== undefined;
  }

  /** Delivers an "rh-scraped-posts" event. */
  emit(payload: unknown): void {
    this.handler?.(payload);
  }

  /** The scrape commands sent so far. */
  scrapes(): ScrapeArgs[] {
    return this.calls
      .filter((c) => c.cmd === 'rh_scrape_profile')
      .map((c) => ({
        network: String(c.args?.network),
        sourceId: String(c.args?.sourceId),
        profileName: String(c.args?.profileName),
        at: c.at,
      }));
  }

  kvGet = async (key: string): Promise<string | null> => this.kv.get(key) ?? null;
  kvSet = async (key: string, value: string): Promise<void> => {
    if (this.failingKvKeys.has(key)) throw `kv write tmp: denied`;
    this.kvWrites.push(key);
    this.kv.set(key, value);
  };
  kvRemove = async (key: string): Promise<void> => {
    this.kv.delete(key);
  };
}

export class MemoryStorage implements WebStorage {
  readonly map = new Map<string, string>();
  getItem(key: string): string | null {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.map.set(key, value);
  }
  removeItem(key: string): void {
    this.map.delete(key);
  }
}

/** A small seeded generator (mulberry32), uniform in [0, 1). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface Harness {
  readonly clock: FakeClock;
  readonly native: FakeNative;
  readonly local: MemoryStorage;
  readonly logs: { level: LogLevel; line: string }[];
  readonly diag: DiagEvent[];
  readonly deps: EngineDeps;
  /** Log lines that contain `text`. */
  lines(text: string): string[];
}

export function makeHarness(overrides: Partial<EngineDeps> = {}): Harness {
  const clock = new FakeClock();
  const native = new FakeNative(clock);
  const local = new MemoryStorage();
  const logs: { level: LogLevel; line: string }[] = [];
  const diag: DiagEvent[] = [];
  const deps: EngineDeps = {
    invoke: native.invoke,
    listen: native.listen,
    kvGet: native.kvGet,
    kvSet: native.kvSet,
    kvRemove: native.kvRemove,
    now: () => clock.now,
    random: () => 0.5,
    sleep: clock.sleep,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    log: (level, line) => {
      logs.push({ level, line });
    },
    local,
    recordDiag: (e) => {
      diag.push(e);
    },
    ...overrides,
  };
  return { clock, native, local, logs, diag, deps, lines: (text) => logs.filter((l) => l.line.includes(text)).map((l) => l.line) };
}

/** A source whose scrape query is its name by default; null gives none. */
export function src(id: string, name = id, scrapeQuery: string | null = name): Source {
  return scrapeQuery === null
    ? { id, nazov: name, url: '', deletedAt: null }
    : { id, nazov: name, url: '', scrapeQuery, deletedAt: null };
}

/** Source lists from [network, sources] pairs. */
export function lists(entries: readonly (readonly [Network, readonly Source[]])[]): SourceLists {
  const out = { ...emptySourceLists() } as Record<string, readonly Source[]>;
  for (const [n, s] of entries) out[networkKey(n)] = [...(out[networkKey(n)] ?? []), ...s];
  return out as SourceLists;
}

/** An "rh-scraped-posts" payload. */
export function payload(
  network: Network,
  sourceId: string,
  posts: readonly Record<string, unknown>[] = [],
  status = 'ok',
  quick = false,
): Record<string, unknown> {
  return { network, posts, quick, sourceId, status };
}
