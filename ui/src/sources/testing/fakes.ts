// Test doubles for the sources modules: web storage in memory, a window that only
// dispatches events, the cloud table in memory and an engine that records calls.

import { vi } from 'vitest';
import { emptySourceLists, networkKey, type Network, type Source, type SourceLists } from '../../engine/networks';
import type { CloudSources, CloudSourcesReader, UserSourceRow } from '../cloud';
import { createSourcesStore, type SourcesStore } from '../listsStore';
import type { SourceOpsEngine } from '../operations';
import { saveHiddenSources, saveSources, sourceIdentity } from '../storage';

export class MemoryWebStorage implements Storage {
  readonly map = new Map<string, string>();
  writes = 0;
  failWrites = false;
  get length(): number {
    return this.map.size;
  }
  key(i: number): string | null {
    return [...this.map.keys()][i] ?? null;
  }
  getItem(key: string): string | null {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.writes += 1;
    this.map.set(key, String(value));
  }
  removeItem(key: string): void {
    this.map.delete(key);
  }
  clear(): void {
    this.map.clear();
  }
}

/** Fresh web storage and window for one test; `vi.unstubAllGlobals` undoes it. */
export function installBrowserGlobals(): { storage: MemoryWebStorage; window: EventTarget } {
  const storage = new MemoryWebStorage();
  const win = new EventTarget();
  vi.stubGlobal('localStorage', storage);
  vi.stubGlobal('window', win);
  return { storage, window: win };
}

export interface LogLine {
  readonly level: 'log' | 'warn';
  readonly text: string;
  readonly detail: unknown[];
}

export function recordingLog(): { log: Pick<Console, 'log' | 'warn'>; lines: LogLine[]; texts(): string[] } {
  const lines: LogLine[] = [];
  const push =
    (level: 'log' | 'warn') =>
    (text?: unknown, ...detail: unknown[]) =>
      void lines.push({ level, text: String(text), detail });
  return { log: { log: push('log'), warn: push('warn') }, lines, texts: () => lines.map((l) => l.text) };
}

export function src(id: string, identity: string, extra: Partial<Source> = {}): Source {
  return { id, nazov: identity, url: '', scrapeQuery: identity, deletedAt: null, ...extra };
}

export function lists(partial: Partial<Record<keyof SourceLists, readonly Source[]>>): SourceLists {
  return { ...emptySourceLists(), ...partial };
}

export function makeStore(initial: SourceLists = emptySourceLists(), hidden: Iterable<string> = []): SourcesStore {
  return createSourcesStore(
    { lists: initial, hidden: new Set(hidden), synced: false },
    { saveSources, saveHiddenSources },
  );
}

export function row(id: string, platform: string, identifier: string, extra: Partial<UserSourceRow> = {}): UserSourceRow {
  return {
    id,
    platform,
    identifier,
    visible: true,
    position: 0,
    alias: null,
    updated_at: '2030-01-01T00:00:00.000Z',
    deleted_at: null,
    ...extra,
  };
}

interface StoredRow extends UserSourceRow {
  readonly user_id: string;
}

/**
 * The user_sources table in memory, with the upsert's conflict rule. Any call can be
 * made to fail, and `gate` holds reads until the test releases them.
 */
export class FakeCloud implements CloudSources, CloudSourcesReader {
  rows: StoredRow[] = [];
  readonly calls: string[] = [];
  readonly pushedAliases: [Network, string, string][] = [];
  fail: Partial<Record<'read' | 'upsert' | 'delete' | 'visible', Error>> = {};
  /** Upserts of these identities fail. */
  readonly failUpsertFor = new Set<string>();
  gate: Promise<void> | null = null;
  private nextId = 1;
  time = '2031-01-01T00:00:00.000Z';

  add(userId: string, r: UserSourceRow): void {
    this.rows.push({ ...r, user_id: userId });
  }

  async readUserSourceRows(userId: string): Promise<UserSourceRow[]> {
    this.calls.push(`read ${userId}`);
    if (this.gate) await this.gate;
    if (this.fail.read) throw this.fail.read;
    return this.rows
      .filter((r) => r.user_id === userId)
      .sort((a, b) => a.position - b.position)
      .map(({ user_id: _, ...r }) => r);
  }

  async upsertUserSourceByIdent(userId: string, source: Source, network: Network, position: number) {
    const identifier = sourceIdentity(source);
    this.calls.push(`upsert ${network}/${identifier}@${position}`);
    await Promise.resolve();
    if (this.fail.upsert) throw this.fail.upsert;
    if (this.failUpsertFor.has(identifier)) throw new Error(`upsert refused: ${identifier}`);
    const platform = networkKey(network);
    const i = this.rows.findIndex((r) => r.user_id === userId && r.platform === platform && r.identifier === identifier);
    const existing = this.rows[i];
    if (existing) {
      this.rows[i] = { ...existing, visible: true, position, deleted_at: null, updated_at: this.time };
      return { id: existing.id };
    }
    const id = `row-${this.nextId++}`;
    this.rows.push({ ...row(id, platform, identifier, { position, updated_at: this.time }), user_id: userId });
    return { id };
  }

  async deleteUserSource(id: string): Promise<void> {
    this.calls.push(`delete ${id}`);
    await Promise.resolve();
    if (this.fail.delete) throw this.fail.delete;
  }

  async setUserSourceVisible(id: string, visible: boolean): Promise<void> {
    this.calls.push(`visible ${id}=${visible}`);
    await Promise.resolve();
    if (this.fail.visible) throw this.fail.visible;
  }

  async pushSourceAlias(network: Network, identity: string, alias: string): Promise<void> {
    this.pushedAliases.push([network, identity, alias]);
  }
}

export type FakeEngine = SourceOpsEngine & { readonly calls: string[] };

export function fakeEngine(): FakeEngine {
  const calls: string[] = [];
  return {
    calls,
    scrapeAddedSource: async (network, source) => void calls.push(`scrape ${network}/${source.id}`),
    markFirstLoad: (id) => void calls.push(`firstLoad ${id}`),
    markStartUpLoadDone: () => void calls.push('startUpLoadDone'),
    forgetSource: (id) => void calls.push(`forget ${id}`),
    refreshAfterSourceShown: () => void calls.push('refreshAfterShown'),
  };
}
