// Small marks the engine keeps in web local storage: the last-active time, the
// first-load marks of newly added sources and the one-time batch-mark reset flag.
// Storage errors are ignored; absent storage behaves like empty storage.

import { BLOCKS_RESET_KEY, FIRST_LOAD_KEY, FIRST_LOAD_MS, LAST_ACTIVE_KEY } from './constants';
import { isPlainObject } from './text';
import type { WebStorage } from './types';

function read(local: WebStorage | undefined, key: string): string | null {
  try {
    return local ? local.getItem(key) : null;
  } catch {
    return null;
  }
}

function write(local: WebStorage | undefined, key: string, value: string): void {
  try {
    local?.setItem(key, value);
  } catch {
    // ignored: the mark is then simply not written
  }
}

/** Writes the current time under "rh-last-active-v1". */
export function markActive(local: WebStorage | undefined, now: number): void {
  write(local, LAST_ACTIVE_KEY, String(now));
}

/** Milliseconds since the stored mark; Infinity when missing, unreadable or not above 0. */
export function timeSinceActive(local: WebStorage | undefined, now: number): number {
  const text = read(local, LAST_ACTIVE_KEY);
  if (text === null || text.trim() === '') return Infinity;
  const mark = Number(text);
  if (!Number.isFinite(mark) || mark <= 0) return Infinity;
  return now - mark;
}

function readFirstLoads(local: WebStorage | undefined): Record<string, number> {
  const text = read(local, FIRST_LOAD_KEY);
  if (text === null) return {};
  try {
    const data: unknown = JSON.parse(text);
    if (!isPlainObject(data)) return {};
    const out: Record<string, number> = {};
    for (const [id, t] of Object.entries(data)) if (typeof t === 'number' && Number.isFinite(t)) out[id] = t;
    return out;
  } catch {
    return {};
  }
}

/** Marks a newly added source: its older posts show during its first 24 hours. */
export function markFirstLoad(local: WebStorage | undefined, sourceId: string, now: number): void {
  if (!local) return;
  const marks = readFirstLoads(local);
  for (const [id, t] of Object.entries(marks)) if (now - t >= FIRST_LOAD_MS) delete marks[id];
  marks[sourceId] = now;
  write(local, FIRST_LOAD_KEY, JSON.stringify(marks));
}

export function hasRecentFirstLoad(local: WebStorage | undefined, sourceId: string, now: number): boolean {
  const t = readFirstLoads(local)[sourceId];
  return t !== undefined && now - t < FIRST_LOAD_MS;
}

/** A look-up over the marks read once, for one composition. */
export function firstLoadLookup(local: WebStorage | undefined, now: number): (sourceId: string) => boolean {
  const marks = readFirstLoads(local);
  return (sourceId) => {
    const t = marks[sourceId];
    return t !== undefined && now - t < FIRST_LOAD_MS;
  };
}

/** Whether the one-time batch-mark reset is done; true when storage is unavailable (skipped). */
export function blocksResetDone(local: WebStorage | undefined): boolean {
  if (!local) return true;
  try {
    return local.getItem(BLOCKS_RESET_KEY) === '1';
  } catch {
    return true;
  }
}

export function setBlocksResetDone(local: WebStorage | undefined): void {
  write(local, BLOCKS_RESET_KEY, '1');
}
