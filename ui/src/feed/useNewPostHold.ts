// The new-post hold wired to the window: scroll, touch and wheel events mark the
// reader's interaction, a scroll back to the top shows held posts, and a 1-second
// check shows them once the reader has been quiet for a while.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { FeedPost } from '../engine/types';
import {
  HOLD_CHECK_MS,
  initialHold,
  onComposedChange,
  onScrollPass,
  onTickPass,
  showList,
  type HoldClock,
  type HoldState,
} from './newPostHold';

export interface NewPostHold {
  readonly shown: readonly FeedPost[];
  readonly held: number;
  /** The pill: shows the composed list at once. */
  showNow(): void;
}

export function useNewPostHold(composed: readonly FeedPost[], feedKey: string | null): NewPostHold {
  const [state, setState] = useState<HoldState>(initialHold);
  const stateRef = useRef(state);
  const composedRef = useRef(composed);
  const lastInteraction = useRef(0);

  const apply = useCallback((next: HoldState) => {
    if (next === stateRef.current) return;
    stateRef.current = next;
    setState(next);
  }, []);

  const clock = (): HoldClock => ({
    scrollY: window.scrollY,
    now: Date.now(),
    lastInteractionAt: lastInteraction.current,
  });

  // Before paint, so a held list never flashes the new order.
  useLayoutEffect(() => {
    composedRef.current = composed;
    const pass = onComposedChange(stateRef.current, composed, feedKey, clock());
    if (pass.log) console.log(pass.log);
    apply(pass.state);
  }, [composed, feedKey, apply]);

  useEffect(() => {
    const mark = (): void => {
      lastInteraction.current = Date.now();
    };
    const onScroll = (): void => {
      mark();
      apply(onScrollPass(stateRef.current, composedRef.current, clock()));
    };
    const opts: AddEventListenerOptions = { passive: true };
    window.addEventListener('scroll', onScroll, opts);
    window.addEventListener('touchstart', mark, opts);
    window.addEventListener('touchmove', mark, opts);
    window.addEventListener('wheel', mark, opts);
    const timer = setInterval(() => {
      apply(onTickPass(stateRef.current, composedRef.current, clock()));
    }, HOLD_CHECK_MS);
    return () => {
      window.removeEventListener('scroll', onScroll);
      window.removeEventListener('touchstart', mark);
      window.removeEventListener('touchmove', mark);
      window.removeEventListener('wheel', mark);
      clearInterval(timer);
    };
  }, [apply]);

  const showNow = useCallback(() => {
    const s = stateRef.current;
    apply(showList(s, composedRef.current, Date.now(), s.feedKey));
  }, [apply]);

  return { shown: state.shown, held: state.held, showNow };
}
