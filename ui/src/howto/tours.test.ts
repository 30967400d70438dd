// Arming, starting and ending the three tours over an in-memory storage.
import { describe, expect, it } from 'vitest';
import { armTour, COMMON_SEEN_KEY, isTourSeen, markToursSeen, presentSteps, tourDef, tourToStart, type FlagStorage, type TourName } from './tours';

function memory(entries: Record<string, string> = {}): FlagStorage & { all: Record<string, string> } {
  const all = { ...entries };
  return { all, get: (k) => all[k] ?? null, set: (k, v) => void (all[k] = v), remove: (k) => void delete all[k] };
}

const TOUR_NAMES: TourName[] = ['main', 'add-feed', 'move'];

describe('arming', () => {
  it.each(TOUR_NAMES)('the %s tour is armed unless it was seen', (name) => {
    const s = memory();
    armTour(s, name);
    expect(s.all[tourDef(name).pendingKey]).toBe('1');
    const seen = memory({ [tourDef(name).seenKey]: '1' });
    armTour(seen, name);
    expect(seen.all[tourDef(name).pendingKey]).toBeUndefined();
  });

  it('the common seen key suppresses all three', () => {
    const s = memory({ [COMMON_SEEN_KEY]: '1' });
    for (const name of TOUR_NAMES) {
      armTour(s, name);
      expect(isTourSeen(s, name)).toBe(true);
    }
    expect(Object.keys(s.all)).toEqual([COMMON_SEEN_KEY]);
    // Only "1" sets a flag.
    expect(isTourSeen(memory({ [COMMON_SEEN_KEY]: 'yes' }), 'main')).toBe(false);
  });
});

describe('which tour starts', () => {
  const visible = (...anchors: string[]) => (a: string) => anchors.includes(a);
  it.each<[string, Record<string, string>, string[], TourName | null]>([
    ['nothing armed', {}, ['sources', 'add-feed', 'move-profile'], null],
    ['main first when its toggle shows', { 'rh-howto-tour-pending-v1': '1', 'rh-howto-plus-pending-v1': '1' }, ['sources', 'add-feed'], 'main'],
    ['add-feed while the sources toggle is not on screen', { 'rh-howto-tour-pending-v1': '1', 'rh-howto-plus-pending-v1': '1' }, ['add-feed'], 'add-feed'],
    ['move once its row shows', { 'rh-howto-move-pending-v1': '1' }, ['move-profile'], 'move'],
    ['not a seen one even if pending', { 'rh-howto-move-pending-v1': '1', 'rh-howto-move-seen-v1': '1' }, ['move-profile'], null],
  ])('%s', (_, entries, anchors, expected) => {
    expect(tourToStart(memory(entries), visible(...anchors))?.name ?? null).toBe(expected);
  });
});

describe('steps and ending', () => {
  it('keeps only the steps whose anchors exist; "collapse" needs the sources toggle', () => {
    const steps = tourDef('main').steps;
    expect(presentSteps(steps, (a) => a === 'sources')).toEqual(['sources', 'collapse']);
    expect(presentSteps(steps, (a) => a === 'net-Facebook')).toEqual(['net-Facebook']);
    expect(presentSteps(steps, () => false)).toEqual([]);
  });

  it('ending marks the tours whose steps were in the list as seen and not pending', () => {
    const s = memory({ 'rh-howto-tour-pending-v1': '1', 'rh-howto-plus-pending-v1': '1' });
    markToursSeen(s, ['sources', 'collapse']);
    expect(s.all).toEqual({ 'rh-howto-main-seen-v2': '1', 'rh-howto-plus-pending-v1': '1' });
    markToursSeen(s, ['add-feed']);
    expect(s.all).toEqual({ 'rh-howto-main-seen-v2': '1', 'rh-howto-plus-seen-v1': '1' });
    // A main tour without its "sources" step (panel missing) marks nothing.
    const t = memory();
    markToursSeen(t, ['net-Facebook']);
    expect(t.all).toEqual({});
  });
});
