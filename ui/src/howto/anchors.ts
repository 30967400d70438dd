// The page's how-to anchors: elements whose "data-howto" names a tour step's target.
import { isVisibleBox } from './placement';

export function anchorElement(anchor: string): HTMLElement | null {
  if (typeof document === 'undefined') return null;
  return document.querySelector<HTMLElement>(`[data-howto="${CSS.escape(anchor)}"]`);
}

export const hasAnchor = (anchor: string): boolean => anchorElement(anchor) !== null;

export function anchorVisible(anchor: string): boolean {
  const el = anchorElement(anchor);
  return el !== null && isVisibleBox(el.getBoundingClientRect());
}
