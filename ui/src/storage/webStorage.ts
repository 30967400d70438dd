// Web local storage that never throws: a storage that cannot be read behaves
// as empty, and a failed write is dropped.

function store(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function webGet(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function webSet(key: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function webRemove(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // nothing to do: the entry stays
  }
}
