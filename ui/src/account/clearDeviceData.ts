// After an account is deleted nothing of it stays on the device: every
// web-storage key beginning "rh-" goes, and so do the interface's entries in
// the native store (posts caches of the known sources, cooldowns, the
// migration flag; the sign-in itself is removed by the sign-out).

export const INTERFACE_KEY_PREFIX = 'rh-';

export interface KeyedStorage {
  readonly length: number;
  key(index: number): string | null;
  removeItem(key: string): void;
}

/** clearInterfaceStorage: removes every key beginning "rh-" from web storage. */
export function clearInterfaceStorage(storage: KeyedStorage | null): void {
  if (!storage) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const k = storage.key(i);
      if (k !== null && k.startsWith(INTERFACE_KEY_PREFIX)) keys.push(k);
    }
    for (const k of keys) storage.removeItem(k);
  } catch {
    // storage unavailable: nothing more can be removed
  }
}

/** The source ids in the stored source lists ({network: [{id, ...}]}); [] for anything else. */
export function storedSourceIds(stored: string | null): string[] {
  if (stored === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [];
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return [];
  const ids = new Set<string>();
  for (const list of Object.values(parsed)) {
    if (!Array.isArray(list)) continue;
    for (const s of list) {
      const id = (s as { id?: unknown } | null)?.id;
      if ((typeof id === 'string' && id !== '') || typeof id === 'number') ids.add(String(id));
    }
  }
  return [...ids];
}

/** The native-store keys the interface owns for these sources. */
export function nativeKeysToClear(sourceIds: readonly string[], fixedKeys: readonly string[]): string[] {
  return [...fixedKeys, ...sourceIds.map((id) => `rh-posts-${id}`)];
}
