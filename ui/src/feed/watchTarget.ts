// Bringing a post named by a "post" or "play" deep link into view: first make sure it
// is rendered (raise the visible count past it), then scroll to it; a post that never
// arrives is opened outside the app after a wait.

import type { FeedPost } from '../engine/types';

export const PAGE_SIZE = 20;
export const WATCH_WAIT_MS = 8_000;

export type WatchStep =
  | { readonly kind: 'raise'; readonly visibleCount: number }
  | { readonly kind: 'found'; readonly index: number }
  | { readonly kind: 'missing' };

export function watchStep(targetId: string, shown: readonly FeedPost[], visibleCount: number): WatchStep {
  const index = shown.findIndex((p) => p.id === targetId);
  if (index < 0) return { kind: 'missing' };
  if (index >= visibleCount) return { kind: 'raise', visibleCount: index + 1 + PAGE_SIZE };
  return { kind: 'found', index };
}
