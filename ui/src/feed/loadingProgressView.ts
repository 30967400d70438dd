// The numbers of the slow-load progress box. The total is at least 1 so the box
// reads "0/1" rather than "0/0" before the first run has taken any source.

export interface LoadingProgressNumbers {
  done: number;
  total: number;
  /** Rounded share done, 0 to 100. */
  percent: number;
}

export function loadingProgressNumbers(done: number, total: number): LoadingProgressNumbers {
  const shownTotal = Number.isFinite(total) ? Math.max(1, Math.floor(total)) : 1;
  const shownDone = Number.isFinite(done) ? Math.min(shownTotal, Math.max(0, Math.floor(done))) : 0;
  return { done: shownDone, total: shownTotal, percent: Math.round((shownDone / shownTotal) * 100) };
}
