// The three how-to tours, their flags in web storage, and the rules for arming,
// starting and ending them. The page's anchors are asked through `hasAnchor` and
// `anchorVisible`, so the rules run without a document.

export type TourName = 'main' | 'add-feed' | 'move';

export interface TourDef {
  readonly name: TourName;
  readonly steps: readonly string[];
  readonly pendingKey: string;
  readonly seenKey: string;
}

export const TOURS: readonly TourDef[] = [
  { name: 'main', steps: ['sources', 'net-Facebook', 'collapse'], pendingKey: 'rh-howto-tour-pending-v1', seenKey: 'rh-howto-main-seen-v2' },
  { name: 'add-feed', steps: ['add-feed'], pendingKey: 'rh-howto-plus-pending-v1', seenKey: 'rh-howto-plus-seen-v1' },
  { name: 'move', steps: ['move-profile'], pendingKey: 'rh-howto-move-pending-v1', seenKey: 'rh-howto-move-seen-v1' },
];

/** The older key that marks every tour as seen. */
export const COMMON_SEEN_KEY = 'rh-howto-tour-seen-v1';

export const TOUR_CHECK_MS = 1_000;

/** Each tour's flag step: the step whose presence marks the tour seen when it ends. */
const FLAG_STEP: Record<TourName, string> = { main: 'sources', 'add-feed': 'add-feed', move: 'move-profile' };

export interface FlagStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
}

const isSet = (s: FlagStorage, key: string): boolean => s.get(key) === '1';

export const tourDef = (name: TourName): TourDef => TOURS.find((t) => t.name === name)!;

export function isTourSeen(s: FlagStorage, name: TourName): boolean {
  return isSet(s, tourDef(name).seenKey) || isSet(s, COMMON_SEEN_KEY);
}

/** Sets the tour's pending flag unless it was seen. */
export function armTour(s: FlagStorage, name: TourName): void {
  if (!isTourSeen(s, name)) s.set(tourDef(name).pendingKey, '1');
}

/** The step's anchor: "collapse" points at the sources toggle again. */
export const anchorOf = (step: string): string => (step === 'collapse' ? 'sources' : step);

/** The steps whose anchors exist now (visible or not). */
export function presentSteps(steps: readonly string[], hasAnchor: (anchor: string) => boolean): string[] {
  return steps.filter((step) => hasAnchor(anchorOf(step)));
}

/** The first armed tour whose first anchor is on screen, in the order main, add-feed, move. */
export function tourToStart(s: FlagStorage, anchorVisible: (anchor: string) => boolean): TourDef | null {
  for (const tour of TOURS) {
    if (isSet(s, tour.pendingKey) && !isTourSeen(s, tour.name) && anchorVisible(anchorOf(tour.steps[0]!))) return tour;
  }
  return null;
}

/** Marks every tour whose flag step was in the ended list as seen and no longer pending. */
export function markToursSeen(s: FlagStorage, steps: readonly string[]): void {
  for (const tour of TOURS) {
    if (!steps.includes(FLAG_STEP[tour.name])) continue;
    s.set(tour.seenKey, '1');
    s.remove(tour.pendingKey);
  }
}

/** The step's text key; "net-Facebook" is built by the bubble from the network's name. */
export function stepTextKey(step: string): string | null {
  switch (step) {
    case 'sources':
      return 'howto.tourSources';
    case 'collapse':
      return 'howto.tourCollapse';
    case 'add-feed':
      return 'howto.tourAddFeed';
    case 'move-profile':
      return 'howto.tourMove';
    default:
      return null;
  }
}
