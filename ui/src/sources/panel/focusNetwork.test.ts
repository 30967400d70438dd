import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFocusScheduler, focusScrollDelay } from './focusNetwork';

describe('the wait before the scroll', () => {
  it.each([
    [false, false, 600],
    [false, true, 320],
    [true, false, 280],
    [true, true, 0],
  ])('panel open %s, section open %s: %i ms', (panel, sectionOpen, expected) => {
    expect(focusScrollDelay(panel, sectionOpen)).toBe(expected);
  });
});

describe('focus requests', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function recorder() {
    const log: string[] = [];
    return { log, scroll: (n: string) => () => log.push(`scroll ${n}`), focus: (n: string) => () => log.push(`focus ${n}`) };
  }

  it('scrolls after the wait and focuses 350 ms later', () => {
    const r = recorder();
    createFocusScheduler().request(600, r.scroll('YouTube'), r.focus('YouTube'));
    vi.advanceTimersByTime(599);
    expect(r.log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(r.log).toEqual(['scroll YouTube']);
    vi.advanceTimersByTime(349);
    expect(r.log).toEqual(['scroll YouTube']);
    vi.advanceTimersByTime(1);
    expect(r.log).toEqual(['scroll YouTube', 'focus YouTube']);
  });

  it('a new request drops a pending scroll, or a pending focus, of the one before', () => {
    const r = recorder();
    const s = createFocusScheduler();
    s.request(600, r.scroll('YouTube'), r.focus('YouTube'));
    vi.advanceTimersByTime(300);
    s.request(0, r.scroll('Bluesky'), r.focus('Bluesky'));
    vi.advanceTimersByTime(100);
    s.request(280, r.scroll('Threads'), r.focus('Threads'));
    vi.advanceTimersByTime(5_000);
    expect(r.log).toEqual(['scroll Bluesky', 'scroll Threads', 'focus Threads']);
  });

  it('cancel stops whatever is pending', () => {
    const r = recorder();
    const s = createFocusScheduler();
    s.request(0, r.scroll('YouTube'), r.focus('YouTube'));
    vi.advanceTimersByTime(0);
    s.cancel();
    vi.advanceTimersByTime(5_000);
    expect(r.log).toEqual(['scroll YouTube']);
  });
});
