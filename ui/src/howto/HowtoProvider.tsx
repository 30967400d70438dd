// The how-to tour for the feed page's parts: armed by the page's events, started once
// its first control is on screen, remembered as seen when it ends. The provider keeps
// which tour runs and at which step; the overlay follows the step's control.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { webGet, webRemove, webSet } from '../storage/webStorage';
import { HowtoOverlay } from './HowtoOverlay';
import { anchorVisible, hasAnchor } from './anchors';
import { armTour, markToursSeen, presentSteps, TOUR_CHECK_MS, tourDef, tourToStart, type FlagStorage } from './tours';

export interface HowtoTour {
  readonly running: boolean;
  readonly fast: boolean;
  readonly current: string | null;
  start(): void;
  stop(): void;
  toggle(): void;
  arm(): void;
  armPlus(): void;
  armMove(): void;
}

const flags: FlagStorage = { get: webGet, set: (k, v) => void webSet(k, v), remove: webRemove };

const armMain = (): void => armTour(flags, 'main');
const armPlus = (): void => armTour(flags, 'add-feed');
const armMove = (): void => armTour(flags, 'move');

const idle: HowtoTour = {
  running: false,
  fast: false,
  current: null,
  start: () => undefined,
  stop: () => undefined,
  toggle: () => undefined,
  arm: () => undefined,
  armPlus: () => undefined,
  armMove: () => undefined,
};

const HowtoContext = createContext<HowtoTour>(idle);

export const useHowto = (): HowtoTour => useContext(HowtoContext);

interface Running {
  readonly steps: readonly string[];
  readonly index: number;
}

export function HowtoProvider({ children }: { children: ReactNode }) {
  const [tour, setTour] = useState<Running | null>(null);
  const tourRef = useRef(tour);
  tourRef.current = tour;

  const begin = useCallback((steps: readonly string[]) => {
    const kept = presentSteps(steps, hasAnchor);
    if (kept.length === 0) return;
    setTour({ steps: kept, index: 0 });
  }, []);

  const stop = useCallback(() => {
    const running = tourRef.current;
    if (!running) return;
    markToursSeen(flags, running.steps);
    tourRef.current = null;
    setTour(null);
  }, []);

  const start = useCallback(() => begin(tourDef('main').steps), [begin]);
  const next = useCallback(() => {
    const running = tourRef.current;
    if (!running) return;
    if (running.index + 1 >= running.steps.length) stop();
    else setTour({ ...running, index: running.index + 1 });
  }, [stop]);

  // While no tour runs, an armed one starts as soon as its first control shows.
  const running = tour !== null;
  useEffect(() => {
    if (running) return;
    const timer = setInterval(() => {
      const due = tourToStart(flags, anchorVisible);
      if (due) begin(due.steps);
    }, TOUR_CHECK_MS);
    return () => clearInterval(timer);
  }, [running, begin]);

  const current = tour ? tour.steps[tour.index]! : null;
  const value = useMemo<HowtoTour>(
    () => ({
      running,
      fast: false,
      current,
      start,
      stop,
      toggle: () => (tourRef.current ? stop() : start()),
      arm: armMain,
      armPlus,
      armMove,
    }),
    [running, current, start, stop],
  );

  return (
    <HowtoContext.Provider value={value}>
      {children}
      {tour && current !== null && (
        <HowtoOverlay step={current} index={tour.index} count={tour.steps.length} onNext={next} />
      )}
    </HowtoContext.Provider>
  );
}
