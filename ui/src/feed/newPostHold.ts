// The new-post hold: the composed timeline reaches the screen without moving what a
// scrolled reader is looking at. While the reader is away from the top (or busy near
// it after the start-up period), the shown list keeps its order and only loses posts
// or updates them in place; the new ones wait behind the pill.

import type { FeedPost } from '../engine/types';

export const TOP_TOLERANCE_PX = 8;
export const QUIET_MS = 3_000;
export const STARTUP_PERIOD_MS = 20_000;
export const HOLD_CHECK_MS = 1_000;

export interface HoldState {
  readonly shown: readonly FeedPost[];
  /** Posts of the composed list that are not in the shown list. */
  readonly held: number;
  /** When the shown list first became non-empty (0 until then). */
  readonly firstShownAt: number;
  /** The viewed feed of the last pass. */
  readonly feedKey: string | null;
}

export interface HoldClock {
  readonly scrollY: number;
  readonly now: number;
  readonly lastInteractionAt: number;
}

export const initialHold: HoldState = { shown: [], held: 0, firstShownAt: 0, feedKey: null };

export function showNowTest(state: HoldState, c: HoldClock): boolean {
  if (c.scrollY > TOP_TOLERANCE_PX) return false;
  return (
    state.firstShownAt === 0 ||
    c.now - state.firstShownAt < STARTUP_PERIOD_MS ||
    c.now - c.lastInteractionAt > QUIET_MS
  );
}

export function showList(state: HoldState, composed: readonly FeedPost[], now: number, feedKey: string | null): HoldState {
  const firstShownAt = state.firstShownAt === 0 && composed.length > 0 ? now : state.firstShownAt;
  return { shown: composed, held: 0, firstShownAt, feedKey };
}

/** The shown list's order kept: gone posts dropped, the rest replaced by their current version. */
export function keepInPlace(shown: readonly FeedPost[], composed: readonly FeedPost[]): FeedPost[] {
  const current = new Map<string, FeedPost>();
  for (const p of composed) current.set(p.id, p);
  const kept: FeedPost[] = [];
  for (const p of shown) {
    const now = current.get(p.id);
    if (now) kept.push(now);
  }
  return kept;
}

function sameList(a: readonly FeedPost[], b: readonly FeedPost[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

export interface HoldPass {
  readonly state: HoldState;
  /** The console line to write when the held count changed. */
  readonly log?: string;
}

/** A change of the composed list or of the viewed feed. */
export function onComposedChange(
  state: HoldState,
  composed: readonly FeedPost[],
  feedKey: string | null,
  c: HoldClock,
): HoldPass {
  if (state.shown.length === 0 || feedKey !== state.feedKey || showNowTest(state, c)) {
    return { state: showList(state, composed, c.now, feedKey) };
  }
  const kept = keepInPlace(state.shown, composed);
  const held = composed.length - kept.length;
  const shown = sameList(kept, state.shown) ? state.shown : kept;
  const next: HoldState = { ...state, shown, held };
  if (held === state.held) return { state: next };
  return {
    state: next,
    log: `[RH FEED] držím ${held} nových za tlačidlom (scrollY=${Math.round(c.scrollY)}, zobrazených ${kept.length})`,
  };
}

/** A scroll event: back within the top tolerance shows held posts at once. */
export function onScrollPass(state: HoldState, composed: readonly FeedPost[], c: HoldClock): HoldState {
  if (state.held > 0 && c.scrollY <= TOP_TOLERANCE_PX) return showList(state, composed, c.now, state.feedKey);
  return state;
}

/** The periodic re-check. */
export function onTickPass(state: HoldState, composed: readonly FeedPost[], c: HoldClock): HoldState {
  if (state.held > 0 && showNowTest(state, c)) return showList(state, composed, c.now, state.feedKey);
  return state;
}
