import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  finishRefresh,
  idleGesture,
  isExcludedTouchTarget,
  release,
  runPullRefresh,
  touchMove,
  touchStart,
  type ElementLike,
  type GestureRecord,
  type TouchMoveOutcome,
  type TouchStartInput,
} from './pullGesture';

const START = { x: 200, y: 100 };

interface Move {
  dx?: number;
  dy: number;
  scrollY?: number;
}

interface Case {
  name: string;
  start?: Partial<TouchStartInput>;
  moves: Move[];
  cancelled?: boolean;
  /** Expected after the last move. */
  pull: number;
  state: 'pull' | 'ready' | null;
  prevented: boolean;
  refresh: boolean;
}

/** One touch from START through the moves (offsets from START) to its release. */
function drive(
  moves: Move[],
  opts: { start?: Partial<TouchStartInput>; cancelled?: boolean; from?: GestureRecord } = {},
) {
  let g = touchStart(opts.from ?? idleGesture, { touches: 1, ...START, scrollY: 0, targetExcluded: false, ...opts.start })
    .gesture;
  let last: TouchMoveOutcome | undefined;
  for (const m of moves) {
    last = touchMove(g, { x: START.x + (m.dx ?? 0), y: START.y + m.dy, scrollY: m.scrollY ?? 0 });
    g = last.gesture;
  }
  return { last, beforeRelease: g, released: release(g, opts.cancelled ?? false) };
}

describe('pull gesture', () => {
  const cases: Case[] = [
    { name: '150 px: pull, no refresh', moves: [{ dy: 20 }, { dy: 150 }], pull: 70, state: 'pull', prevented: true, refresh: false },
    { name: '160 px: ready, refresh', moves: [{ dy: 20 }, { dy: 160 }], pull: 75, state: 'ready', prevented: true, refresh: true },
    { name: '300 px: capped', moves: [{ dy: 300 }], pull: 130, state: 'ready', prevented: true, refresh: true },
    { name: 'one jump past the dead zone counts at once', moves: [{ dy: 160 }], pull: 75, state: 'ready', prevented: true, refresh: true },
    { name: 'back above the start after the drag began', moves: [{ dy: 160 }, { dy: -40 }], pull: 0, state: 'pull', prevented: true, refresh: false },
    { name: 'sideways after the drag began still pulls', moves: [{ dy: 40 }, { dx: 300, dy: 160 }], pull: 75, state: 'ready', prevented: true, refresh: true },
    { name: 'cancelled while ready', moves: [{ dy: 200 }], cancelled: true, pull: 95, state: 'ready', prevented: true, refresh: false },
    { name: 'inside the dead zone', moves: [{ dy: 9 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'mostly sideways', moves: [{ dx: 30, dy: 20 }, { dx: 30, dy: 200 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'upwards', moves: [{ dy: -5 }, { dy: 200 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'page scrolls before the drag began', moves: [{ dy: 5, scrollY: 3 }, { dy: 200 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'two fingers', start: { touches: 2 }, moves: [{ dy: 200 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'on a text field or fixed layer', start: { targetExcluded: true }, moves: [{ dy: 200 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'page scrolled down', start: { scrollY: 400 }, moves: [{ dy: 200 }], pull: 0, state: null, prevented: false, refresh: false },
    { name: 'rubber band above the top counts as the top', start: { scrollY: -12 }, moves: [{ dy: 160 }], pull: 75, state: 'ready', prevented: true, refresh: true },
  ];

  it.each(cases)('$name', (c) => {
    const { last, beforeRelease, released } = drive(c.moves, c);
    expect(beforeRelease.pull).toBe(c.pull);
    expect(last?.view?.state ?? null).toBe(c.state);
    expect(last?.preventDefault).toBe(c.prevented);
    expect(released.refresh).toBe(c.refresh);
    expect(released.gesture.busy).toBe(c.refresh);
    expect(released.gesture.tracking).toBe(false);
    expect(released.gesture.active).toBe(false);
    // Only a refreshing release keeps the pull; every other one springs back to zero.
    expect(released.gesture.pull).toBe(c.refresh ? c.pull : 0);
  });

  it('starts the drag exactly once, on the move that leaves the dead zone', () => {
    let g = touchStart(idleGesture, { touches: 1, ...START, scrollY: 0, targetExcluded: false }).gesture;
    const flags = [5, 12, 40].map((dy) => {
      const m = touchMove(g, { x: START.x, y: START.y + dy, scrollY: 0 });
      g = m.gesture;
      return m.startedDrag;
    });
    expect(flags).toEqual([false, true, false]);
  });

  it('ignores new touches while a pull-triggered refresh runs, and accepts them after', () => {
    const { released } = drive([{ dy: 200 }]);
    expect(released.refresh).toBe(true);
    const during = drive([{ dy: 200 }], { from: released.gesture });
    expect(during.last?.view).toBeNull();
    expect(during.last?.preventDefault).toBe(false);
    expect(during.released.refresh).toBe(false);
    expect(during.released.gesture.busy).toBe(true);

    const after = drive([{ dy: 200 }], { from: finishRefresh(released.gesture) });
    expect(after.released.refresh).toBe(true);
  });

  it('a second finger mid-pull drops the pull and asks for the content to spring back', () => {
    let g = touchStart(idleGesture, { touches: 1, ...START, scrollY: 0, targetExcluded: false }).gesture;
    g = touchMove(g, { x: START.x, y: START.y + 200, scrollY: 0 }).gesture;
    const second = touchStart(g, { touches: 2, ...START, scrollY: 0, targetExcluded: false });
    expect(second.abandonedPull).toBe(true);
    expect(second.gesture).toMatchObject({ tracking: false, active: false, pull: 0 });
    expect(release(second.gesture, false).refresh).toBe(false);
  });
});

interface FakeEl extends ElementLike<FakeEl> {
  position: string;
}

/** Builds a chain from the outermost element inwards and returns the innermost. */
function chain(...links: [tag: string, position?: string][]): FakeEl {
  let parent: FakeEl | null = null;
  for (const [tagName, position = 'static'] of links) parent = { tagName, position, parentElement: parent };
  return parent as FakeEl;
}

describe('touch target exclusion', () => {
  it.each([
    { name: 'plain content', el: chain(['HTML'], ['BODY'], ['DIV'], ['P']), excluded: false },
    { name: 'input', el: chain(['HTML'], ['BODY'], ['INPUT']), excluded: true },
    { name: 'text inside a textarea', el: chain(['HTML'], ['BODY'], ['textarea'], ['SPAN']), excluded: true },
    { name: 'select', el: chain(['HTML'], ['BODY'], ['SELECT'], ['OPTION']), excluded: true },
    { name: 'inside a fixed layer', el: chain(['HTML'], ['BODY'], ['DIV', 'fixed'], ['DIV'], ['BUTTON']), excluded: true },
    { name: 'a fixed body does not count', el: chain(['HTML'], ['BODY', 'fixed'], ['DIV']), excluded: false },
    { name: 'detached element', el: chain(['DIV'], ['SPAN']), excluded: false },
  ])('$name', ({ el, excluded }) => {
    expect(isExcludedTouchTarget(el, (e) => e.position)).toBe(excluded);
  });

  it('no target', () => {
    expect(isExcludedTouchTarget<FakeEl>(null, (e) => e.position)).toBe(false);
  });
});

describe('refresh timing', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function timing(warn = vi.fn()) {
    return {
      now: () => Date.now(),
      wait: (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)),
      warn,
    };
  }

  it.each([
    { name: 'quick refresh is held until 700 ms', takes: 100, fails: false, doneAt: 700 },
    { name: 'slow refresh ends when it ends', takes: 1500, fails: false, doneAt: 1500 },
    { name: 'quick failure is held too', takes: 50, fails: true, doneAt: 700 },
  ])('$name', async ({ takes, fails, doneAt }) => {
    vi.useFakeTimers();
    const t0 = Date.now();
    const warn = vi.fn();
    const error = new Error('offline');
    const onRefresh = () =>
      new Promise<void>((resolve, reject) => setTimeout(() => (fails ? reject(error) : resolve()), takes));
    let doneAfter = -1;
    const done = runPullRefresh(onRefresh, timing(warn)).then(() => {
      doneAfter = Date.now() - t0;
    });
    await vi.advanceTimersByTimeAsync(doneAt - 1);
    expect(doneAfter).toBe(-1);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(doneAfter).toBe(doneAt);
    expect(warn.mock.calls).toEqual(fails ? [['[RH] pull-to-refresh failed:', error]] : []);
  });

  it('a refresh that throws at once is logged, not thrown', async () => {
    vi.useFakeTimers();
    const warn = vi.fn();
    const done = runPullRefresh(() => {
      throw new Error('boom');
    }, timing(warn));
    await vi.advanceTimersByTimeAsync(700);
    await expect(done).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
