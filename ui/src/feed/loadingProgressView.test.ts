import { describe, expect, it } from 'vitest';
import { loadingProgressNumbers } from './loadingProgressView';

describe('loading progress numbers', () => {
  it.each([
    { name: 'before any source was taken', done: 0, total: 0, out: { done: 0, total: 1, percent: 0 } },
    { name: 'rounded percentage', done: 1, total: 3, out: { done: 1, total: 3, percent: 33 } },
    { name: 'rounds up from a half', done: 1, total: 8, out: { done: 1, total: 8, percent: 13 } },
    { name: 'all done', done: 7, total: 7, out: { done: 7, total: 7, percent: 100 } },
    { name: 'done beyond total is capped', done: 9, total: 4, out: { done: 4, total: 4, percent: 100 } },
    { name: 'malformed values', done: Number.NaN, total: Number.POSITIVE_INFINITY, out: { done: 0, total: 1, percent: 0 } },
    { name: 'negative done', done: -3, total: 5, out: { done: 0, total: 5, percent: 0 } },
  ])('$name', ({ done, total, out }) => {
    expect(loadingProgressNumbers(done, total)).toEqual(out);
  });
});
