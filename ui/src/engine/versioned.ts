// Maps and sets whose change from the newest snapshot costs O(1), so a refresh with
// thousands of results does not copy every collection once per result.
//
// The newest version owns a live Map. Changing it hands the live Map to the new version
// and turns the old one into a note of the single change to undo ("the value of key k
// was v"), pointing at its successor. Old versions therefore still read as they were:
// a read walks the notes towards the live Map, and walking or sizing an old version
// rebuilds it once. Changing an old version copies it, as a plain Map would.

type Node<K, V> =
  | { readonly kind: 'live'; readonly map: Map<K, V> }
  | { readonly kind: 'undo'; readonly next: VersionedMap<K, V>; readonly key: K; readonly had: boolean; readonly value: V | undefined };

export class VersionedMap<K, V> implements ReadonlyMap<K, V> {
  private node: Node<K, V>;
  /** The rebuilt contents of an old version, kept once asked for. */
  private frozen: Map<K, V> | null = null;

  private constructor(node: Node<K, V>) {
    this.node = node;
  }

  static from<K, V>(entries: Iterable<readonly [K, V]>): VersionedMap<K, V> {
    return new VersionedMap<K, V>({ kind: 'live', map: new Map(entries) });
  }

  /** The map with `key` set to `value`; this map keeps reading as before. */
  with(key: K, value: V): VersionedMap<K, V> {
    if (this.has(key) && Object.is(this.get(key), value)) return this;
    if (this.node.kind !== 'live') return VersionedMap.from<K, V>(this.contents()).with(key, value);
    const map = this.node.map;
    const had = map.has(key);
    const old = map.get(key);
    map.set(key, value);
    return this.handOver(map, key, had, old);
  }

  /** The map without `key`; this map keeps reading as before. */
  without(key: K): VersionedMap<K, V> {
    if (!this.has(key)) return this;
    if (this.node.kind !== 'live') return VersionedMap.from<K, V>(this.contents()).without(key);
    const map = this.node.map;
    const old = map.get(key);
    map.delete(key);
    return this.handOver(map, key, true, old);
  }

  private handOver(map: Map<K, V>, key: K, had: boolean, value: V | undefined): VersionedMap<K, V> {
    const next = new VersionedMap<K, V>({ kind: 'live', map });
    this.node = { kind: 'undo', next, key, had, value };
    return next;
  }

  /** The contents as a Map this version alone reads (the live Map for the newest). */
  private contents(): Map<K, V> {
    if (this.node.kind === 'live') return this.node.map;
    if (this.frozen) return this.frozen;
    // Collect the notes from here to the live Map, then undo them newest first.
    const notes: Extract<Node<K, V>, { kind: 'undo' }>[] = [];
    let at: VersionedMap<K, V> = this;
    let base: Map<K, V> | null = null;
    for (;;) {
      const n = at.node;
      if (n.kind === 'live') break;
      if (at !== this && at.frozen) {
        base = at.frozen;
        break;
      }
      notes.push(n);
      at = n.next;
    }
    const out = new Map(base ?? (at.node as { map: Map<K, V> }).map);
    for (let i = notes.length - 1; i >= 0; i--) {
      const n = notes[i]!;
      if (n.had) out.set(n.key, n.value as V);
      else out.delete(n.key);
    }
    this.frozen = out;
    return out;
  }

  get(key: K): V | undefined {
    let at: VersionedMap<K, V> = this;
    for (;;) {
      const n = at.node;
      if (n.kind === 'live') return n.map.get(key);
      if (at.frozen) return at.frozen.get(key);
      if (Object.is(n.key, key)) return n.had ? n.value : undefined;
      at = n.next;
    }
  }

  has(key: K): boolean {
    let at: VersionedMap<K, V> = this;
    for (;;) {
      const n = at.node;
      if (n.kind === 'live') return n.map.has(key);
      if (at.frozen) return at.frozen.has(key);
      if (Object.is(n.key, key)) return n.had;
      at = n.next;
    }
  }

  get size(): number {
    return this.contents().size;
  }

  forEach(callback: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [k, v] of this.contents()) callback.call(thisArg, v, k, this);
  }

  entries(): MapIterator<[K, V]> {
    return this.contents().entries();
  }

  keys(): MapIterator<K> {
    return this.contents().keys();
  }

  values(): MapIterator<V> {
    return this.contents().values();
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.contents()[Symbol.iterator]();
  }

  get [Symbol.toStringTag](): string {
    return 'Map';
  }
}

/** A set over a VersionedMap, with the same O(1) change from the newest snapshot. */
export class VersionedSet<T> implements ReadonlySet<T> {
  private constructor(private readonly map: VersionedMap<T, T>) {}

  static from<T>(values: Iterable<T>): VersionedSet<T> {
    const entries: [T, T][] = [];
    for (const v of values) entries.push([v, v]);
    return new VersionedSet(VersionedMap.from(entries));
  }

  with(value: T): VersionedSet<T> {
    const next = this.map.with(value, value);
    return next === this.map ? this : new VersionedSet(next);
  }

  without(value: T): VersionedSet<T> {
    const next = this.map.without(value);
    return next === this.map ? this : new VersionedSet(next);
  }

  has(value: T): boolean {
    return this.map.has(value);
  }

  get size(): number {
    return this.map.size;
  }

  forEach(callback: (value: T, value2: T, set: ReadonlySet<T>) => void, thisArg?: unknown): void {
    for (const v of this.map.keys()) callback.call(thisArg, v, v, this);
  }

  entries(): SetIterator<[T, T]> {
    return this.map.entries();
  }

  keys(): SetIterator<T> {
    return this.map.keys();
  }

  values(): SetIterator<T> {
    return this.map.keys();
  }

  [Symbol.iterator](): SetIterator<T> {
    return this.map.keys();
  }

  get [Symbol.toStringTag](): string {
    return 'Set';
  }
}
