// "5 min ago" and friends, for post cards and the feed's status line. Past a
// week a count of days stops being useful, so the date itself is shown.

import type { TFunction } from 'i18next';

const MINUTE_S = 60;
const HOUR_M = 60;
const DAY_H = 24;
const WEEK_D = 7;

/**
 * The relative-time text of `time` seen at `now` (both ms since the epoch),
 * in the interface language. A time in the future reads "just now"; a value
 * that is not a number gives "".
 */
export function formatRelativeTime(time: number, now: number, t: TFunction, language: string): string {
  if (!Number.isFinite(time) || !Number.isFinite(now)) return '';
  const s = Math.floor((now - time) / 1000);
  if (s < MINUTE_S) return t('common.time.justNow');
  const m = Math.floor(s / MINUTE_S);
  if (m < HOUR_M) return t('common.time.minutesAgo', { count: m });
  const h = Math.floor(m / HOUR_M);
  if (h < DAY_H) return t('common.time.hoursAgo', { count: h });
  const d = Math.floor(h / DAY_H);
  if (d < WEEK_D) return t('common.time.daysAgo', { count: d });
  return numericDate(time, language);
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

/** The language's own numeric day-month-year form; an unusable language code falls back to the platform's. */
function numericDate(time: number, language: string): string {
  let format = dateFormats.get(language);
  if (!format) {
    const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'numeric', year: 'numeric' };
    try {
      format = new Intl.DateTimeFormat(language, options);
    } catch {
      format = new Intl.DateTimeFormat(undefined, options);
    }
    dateFormats.set(language, format);
  }
  try {
    return format.format(time);
  } catch {
    // Beyond the date range Intl can represent.
    return '';
  }
}
