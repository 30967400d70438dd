import { describe, expect, it } from 'vitest';

import { seededRandom } from './testing/fakes';
import { VersionedMap, VersionedSet } from './versioned';

describe('VersionedMap', () => {
  it('every snapshot keeps reading as it was, whatever was changed after it', () => {
    // Random changes applied both to a chain of versioned snapshots and to plain copies;
    // every snapshot, read in a random order and way, must equal its copy.
    const rand = seededRandom(7);
    const keys = ['a', 'b', 'c', 'd', 'e', 'f'];
    let current = VersionedMap.from<string, number>([['a', 0]]);
    const snapshots: [VersionedMap<string, number>, Map<string, number>][] = [[current, new Map([['a', 0]])]];
    for (let step = 1; step < 300; step++) {
      const key = keys[Math.floor(rand() * keys.length)]!;
      // Now and then change an old snapshot instead of the newest one.
      const base = rand() < 0.1 ? snapshots[Math.floor(rand() * snapshots.length)]! : snapshots[snapshots.length - 1]!;
      const copy = new Map(base[1]);
      if (rand() < 0.3) {
        current = base[0].without(key);
        copy.delete(key);
      } else {
        current = base[0].with(key, step);
        copy.set(key, step);
      }
      snapshots.push([current, copy]);
    }
    const order = snapshots.map((_, i) => i).sort(() => rand() - 0.5);
    for (const i of order) {
      const [map, copy] = snapshots[i]!;
      for (const k of keys) {
        expect(map.get(k)).toBe(copy.get(k));
        expect(map.has(k)).toBe(copy.has(k));
      }
      expect(map.size).toBe(copy.size);
      expect(new Map(map)).toEqual(copy);
    }
  });

  it('keeps insertion order for the newest snapshot and returns itself for an unchanged value', () => {
    const m = VersionedMap.from<string, number>([['x', 1]]).with('y', 2).with('x', 3).with('z', 4);
    expect([...m.keys()]).toEqual(['x', 'y', 'z']);
    expect(m.with('z', 4)).toBe(m);
    expect(m.without('nope')).toBe(m);
  });
});

describe('VersionedSet', () => {
  it('adds and removes without changing earlier snapshots', () => {
    const a = VersionedSet.from(['p', 'q']);
    const b = a.with('r');
    const c = b.without('p');
    expect([...a].sort()).toEqual(['p', 'q']);
    expect([...b].sort()).toEqual(['p', 'q', 'r']);
    expect([...c].sort()).toEqual(['q', 'r']);
    expect(c.has('p')).toBe(false);
    expect(a.has('r')).toBe(false);
    expect(b.size).toBe(3);
    expect(b.with('q')).toBe(b);
  });
});
