// Relative times with the real translation tables.
import i18next, { type TFunction } from 'i18next';
import { describe, expect, it } from 'vitest';
import { textOptions } from '../i18n/setup';
import { formatRelativeTime } from './relativeTime';

async function translator(lng: string): Promise<TFunction> {
  const i = i18next.createInstance();
  await i.init({ ...textOptions(), lng });
  return i.t;
}

const S = 1000;
const MIN = 60 * S;
const H = 60 * MIN;
const D = 24 * H;
// Noon UTC, so the calendar day is the same in every time zone the tests may run in.
const now = Date.UTC(2024, 2, 12, 12, 0, 0);

describe('formatRelativeTime in English', () => {
  it.each([
    ['0 s', 0, 'just now'],
    ['59 s', 59 * S, 'just now'],
    ['59.999 s', 60 * S - 1, 'just now'],
    ['-5 min (the future)', -5 * MIN, 'just now'],
    ['60 s', 60 * S, '1 min ago'],
    ['59 min 59 s', H - S, '59 min ago'],
    ['61 min', 61 * MIN, '1 h ago'],
    ['23 h 59 min', D - MIN, '23 h ago'],
    ['24 h', D, '1 d ago'],
    ['6 d 23 h', 6 * D + 23 * H, '6 d ago'],
    ['7 d', 7 * D, '3/5/2024'],
    ['366 d (a leap year)', 366 * D, '3/12/2023'],
  ])('%s before now → %j', async (_case, ago, text) => {
    expect(formatRelativeTime(now - ago, now, await translator('en'), 'en')).toBe(text);
  });

  it('gives an empty text for a time that is not a number', async () => {
    const t = await translator('en');
    expect(formatRelativeTime(Number.NaN, now, t, 'en')).toBe('');
    expect(formatRelativeTime(now, Number.POSITIVE_INFINITY, t, 'en')).toBe('');
    expect(formatRelativeTime(-9e15, now, t, 'en')).toBe('');
  });

  it('still shows a date for a malformed language code', async () => {
    expect(formatRelativeTime(now - 8 * D, now, await translator('en'), 'not a language!')).toMatch(/2024/);
  });
});

describe('formatRelativeTime with several plural forms', () => {
  it.each([
    ['sk', 30 * S, 'práve teraz'],
    ['sk', 3 * MIN, 'pred 3 min'],
    ['sk', 1 * D, 'pred 1 dňom'],
    ['sk', 3 * D, 'pred 3 dňami'],
    ['sk', 7 * D, '5. 3. 2024'],
    ['cs', 1 * D, 'před 1 dnem'],
    ['cs', 4 * D, 'před 4 dny'],
    ['cs', 7 * D, '5. 3. 2024'],
    ['pl', 2 * H, '2 godz. temu'],
    ['pl', 1 * D, '1 dzień temu'],
    ['pl', 5 * D, '5 dni temu'],
    ['pl', 7 * D, '5.03.2024'],
    ['de', 2 * D, 'vor 2 Tagen'],
    ['de', 7 * D, '5.3.2024'],
  ])('%s, %i ms ago: %j', async (lng, ago, text) => {
    expect(formatRelativeTime(now - ago, now, await translator(lng), lng)).toBe(text);
  });
});
