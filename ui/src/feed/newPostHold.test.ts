import { describe, expect, it } from 'vitest';
import type { FeedPost } from '../engine/types';
import {
  initialHold,
  onComposedChange,
  onScrollPass,
  onTickPass,
  type HoldClock,
  type HoldState,
} from './newPostHold';
import { watchStep } from './watchTarget';

const post = (id: string, body = id): FeedPost => ({
  id,
  network: 'Bluesky',
  sourceId: 's',
  sourceName: 's',
  body,
  videoUrl: null,
  permalink: `https://bsky.app/${id}`,
  publishedAt: 0,
});

const list = (...ids: string[]) => ids.map((id) => post(id));
const T0 = 1_000_000;
const clock = (now: number, scrollY = 0, lastInteractionAt = 0): HoldClock => ({ now, scrollY, lastInteractionAt });

/** A page that showed `ids` at T0 and then lived past the start-up period. */
function settled(ids: string[]): HoldState {
  return onComposedChange(initialHold, list(...ids), null, clock(T0)).state;
}

describe('new-post hold', () => {
  it('shows every result at once during the start-up period, even after a small scroll', () => {
    let s = settled(['a']);
    expect(s.firstShownAt).toBe(T0);
    s = onComposedChange(s, list('b', 'a'), null, clock(T0 + 5_000, 6, T0 + 4_900)).state;
    expect(s.shown.map((p) => p.id)).toEqual(['b', 'a']);
    expect(s.held).toBe(0);
  });

  it('holds new posts under a scrolled reader and shows them when back at the top', () => {
    const s0 = settled(['a', 'b']);
    const composed = list('x', 'y', 'z', 'a', 'b');
    const pass = onComposedChange(s0, composed, null, clock(T0 + 60_000, 300, T0 + 59_000));
    expect(pass.state.shown.map((p) => p.id)).toEqual(['a', 'b']);
    expect(pass.state.held).toBe(3);
    expect(pass.log).toBe('[RH FEED] držím 3 nových za tlačidlom (scrollY=300, zobrazených 2)');
    // Still scrolled: nothing changes; back within 8 px: shown at once, within the quiet time.
    expect(onScrollPass(pass.state, composed, clock(T0 + 60_100, 100, T0 + 60_100))).toBe(pass.state);
    const back = onScrollPass(pass.state, composed, clock(T0 + 60_200, 8, T0 + 60_200));
    expect(back.shown).toBe(composed);
    expect(back.held).toBe(0);
  });

  it('at the top after the start-up period holds until 3 s without interaction', () => {
    const s0 = settled(['a']);
    const composed = list('n', 'a');
    const wheelAt = T0 + 100_000;
    const held = onComposedChange(s0, composed, null, clock(wheelAt + 1_000, 0, wheelAt)).state;
    expect(held.held).toBe(1);
    expect(onTickPass(held, composed, clock(wheelAt + 2_000, 0, wheelAt)).held).toBe(1);
    expect(onTickPass(held, composed, clock(wheelAt + 3_001, 0, wheelAt)).shown).toBe(composed);
  });

  it('drops a removed source at once without counting it as held, and updates posts in place', () => {
    const s0 = settled(['a', 'b', 'c']);
    const edited = post('c', 'edited');
    const pass = onComposedChange(s0, [post('a'), edited], null, clock(T0 + 60_000, 400, T0 + 59_999));
    expect(pass.state.shown.map((p) => p.id)).toEqual(['a', 'c']);
    expect(pass.state.shown[1]).toBe(edited);
    expect(pass.state.held).toBe(0);
    expect(pass.log).toBeUndefined();
  });

  it('shows the list at once when the viewed feed changes or nothing was shown yet', () => {
    const s0 = settled(['a']);
    const other = list('q');
    expect(onComposedChange(s0, other, 'feed-2', clock(T0 + 60_000, 500, T0 + 60_000)).state.shown).toBe(other);
    expect(onComposedChange(initialHold, other, null, clock(T0, 500, T0)).state.shown).toBe(other);
  });
});

describe('watch target', () => {
  const shown = Array.from({ length: 60 }, (_, i) => post(`p${i}`));
  it.each([
    ['p44', 20, { kind: 'raise', visibleCount: 65 }],
    ['p44', 65, { kind: 'found', index: 44 }],
    ['p3', 20, { kind: 'found', index: 3 }],
    ['nope', 20, { kind: 'missing' }],
  ])('%s with %i visible', (id, visible, step) => {
    expect(watchStep(id, shown, visible)).toEqual(step);
  });
});
