// Pull-to-refresh as a pure state machine over a small gesture record. The
// component feeds it touch positions and applies what comes back (offset,
// state, whether to stop the page from scrolling); nothing here reads the DOM.

/** Distances in CSS pixels, times in milliseconds. */
export const PULL = {
  /** Finger travel before the gesture starts. */
  deadZone: 10,
  /** Pull distance per pixel of finger travel beyond the dead zone. */
  resistance: 0.5,
  /** Pull distance from which letting go refreshes. */
  readyThreshold: 72,
  maxPull: 130,
  /** Offset of the content while refreshing. */
  refreshingOffset: 60,
  indicatorHeight: 44,
  /** Least time the refreshing state lasts after letting go. */
  minRefreshingMs: 700,
  snapBackMs: 220,
  arrowTurnMs: 150,
  /** Offset at which the indicator is fully opaque. */
  fadeDistance: 36,
} as const;

export type PullState = 'idle' | 'pull' | 'ready' | 'refreshing';

export interface GestureRecord {
  /** A touch is being followed (it may still turn out not to be a pull). */
  readonly tracking: boolean;
  /** The touch passed the dead zone downwards: the content follows the finger. */
  readonly active: boolean;
  readonly startY: number;
  readonly startX: number;
  readonly pull: number;
  /** A pull-triggered refresh is running. */
  readonly busy: boolean;
}

export const idleGesture: GestureRecord = {
  tracking: false,
  active: false,
  startY: 0,
  startX: 0,
  pull: 0,
  busy: false,
};

export interface TouchStartInput {
  /** Fingers on the screen. */
  touches: number;
  x: number;
  y: number;
  /** The window's vertical scroll position. */
  scrollY: number;
  /** The touched element is a form field or sits in a fixed-position layer. */
  targetExcluded: boolean;
}

export interface TouchStartOutcome {
  gesture: GestureRecord;
  /**
   * A pull was under way (a second finger landed): the content must spring
   * back, since no release of that pull will follow.
   */
  abandonedPull: boolean;
}

export function touchStart(g: GestureRecord, input: TouchStartInput): TouchStartOutcome {
  const cleared: GestureRecord = { ...g, tracking: false, active: false };
  const abandonedPull = g.active;
  const base = abandonedPull ? { ...cleared, pull: 0 } : cleared;
  if (g.busy || input.touches !== 1 || isScrolled(input.scrollY) || input.targetExcluded) {
    return { gesture: base, abandonedPull };
  }
  if (!Number.isFinite(input.x) || !Number.isFinite(input.y)) return { gesture: base, abandonedPull };
  return { gesture: { ...base, tracking: true, startX: input.x, startY: input.y }, abandonedPull };
}

export interface TouchMoveInput {
  x: number;
  y: number;
  scrollY: number;
}

export interface TouchMoveOutcome {
  gesture: GestureRecord;
  /** The gesture owns this touch: the page must not scroll. */
  preventDefault: boolean;
  /** This move started the drag: the content now follows the finger without transition. */
  startedDrag: boolean;
  /** What to show; null leaves the view as it is. */
  view: { offset: number; state: 'pull' | 'ready' } | null;
}

export function touchMove(g: GestureRecord, input: TouchMoveInput): TouchMoveOutcome {
  const none = (gesture: GestureRecord): TouchMoveOutcome => ({
    gesture,
    preventDefault: false,
    startedDrag: false,
    view: null,
  });
  if (!g.tracking) return none(g);
  const dy = input.y - g.startY;
  const dx = Math.abs(input.x - g.startX);
  if (!Number.isFinite(dy) || !Number.isFinite(dx)) return none(g);

  let startedDrag = false;
  if (!g.active) {
    if (dy < 0 || dx > Math.abs(dy) || isScrolled(input.scrollY)) return none({ ...g, tracking: false });
    if (dy < PULL.deadZone) return none(g);
    startedDrag = true;
  }
  const pull = pullDistance(dy);
  return {
    gesture: { ...g, active: true, pull },
    preventDefault: true,
    startedDrag,
    view: { offset: pull, state: pull >= PULL.readyThreshold ? 'ready' : 'pull' },
  };
}

/** Pull distance for a vertical finger travel: damped past the dead zone, capped. */
export function pullDistance(dy: number): number {
  return Math.min(PULL.maxPull, Math.max(0, dy - PULL.deadZone) * PULL.resistance);
}

export interface ReleaseOutcome {
  gesture: GestureRecord;
  /** A pull was under way: stop dragging so the content animates to its new offset. */
  endedDrag: boolean;
  /** Start a refresh: show "refreshing" at the refreshing offset. */
  refresh: boolean;
}

/** Touch end (`cancelled` false) or touch cancel (`cancelled` true). */
export function release(g: GestureRecord, cancelled: boolean): ReleaseOutcome {
  if (!g.active) return { gesture: { ...g, tracking: false }, endedDrag: false, refresh: false };
  const ended: GestureRecord = { ...g, tracking: false, active: false };
  if (!cancelled && g.pull >= PULL.readyThreshold) {
    return { gesture: { ...ended, busy: true }, endedDrag: true, refresh: true };
  }
  return { gesture: { ...ended, pull: 0 }, endedDrag: true, refresh: false };
}

/** The refresh started by a release is over (the minimum time included). */
export function finishRefresh(g: GestureRecord): GestureRecord {
  return { ...g, busy: false, pull: 0 };
}

export function indicatorOpacity(offset: number): number {
  if (!(offset > 0)) return 0;
  return Math.min(1, offset / PULL.fadeDistance);
}

export type PullLabelKey = 'feed.refreshingNow' | 'feed.releaseToRefresh' | 'feed.pullToRefresh';

export function indicatorLabelKey(state: PullState): PullLabelKey {
  if (state === 'refreshing') return 'feed.refreshingNow';
  if (state === 'ready') return 'feed.releaseToRefresh';
  return 'feed.pullToRefresh';
}

function isScrolled(scrollY: number): boolean {
  // A negative position is the rubber band above the top, which still counts as the top.
  return scrollY > 0;
}

/** The parts of an element the target check reads; a DOM Element fits. */
export interface ElementLike<E> {
  readonly tagName: string;
  readonly parentElement: E | null;
}

const FORM_FIELDS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

/**
 * True when the touched element, or an ancestor below the body, is a form
 * field or has fixed position: pulling there would fight text selection,
 * dialogs and floating bars.
 */
export function isExcludedTouchTarget<E extends ElementLike<E>>(
  target: E | null,
  positionOf: (el: E) => string,
): boolean {
  for (let el = target; el; el = el.parentElement) {
    const tag = el.tagName.toUpperCase();
    if (tag === 'BODY' || tag === 'HTML') return false;
    if (FORM_FIELDS.has(tag) || positionOf(el) === 'fixed') return true;
  }
  return false;
}

export interface RefreshTiming {
  now(): number;
  wait(ms: number): Promise<void>;
  warn(message: string, error: unknown): void;
}

/**
 * Runs the refresh a release started and resolves once the refreshing state
 * may end: never before the minimum time after the release, so a quick
 * refresh does not flash the indicator. A failure is only logged.
 */
export async function runPullRefresh(onRefresh: () => unknown, timing: RefreshTiming): Promise<void> {
  const releasedAt = timing.now();
  try {
    await onRefresh();
  } catch (error) {
    timing.warn('[RH] pull-to-refresh failed:', error);
  }
  const rest = PULL.minRefreshingMs - (timing.now() - releasedAt);
  if (rest > 0) await timing.wait(rest);
}
