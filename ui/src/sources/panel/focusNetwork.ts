// Bringing a network's section into view when the status bar asks for it: the
// panel and the section open first, so the scroll waits for their height
// animations, and the field is focused only once the smooth scroll has settled.

/** Height animation of the panel body, with a margin for the layout to settle. */
export const PANEL_OPEN_WAIT_MS = 320;
/** Height animation of a section body. */
export const SECTION_OPEN_WAIT_MS = 280;
/** From the start of the smooth scroll to the focus of the add field. */
export const FOCUS_AFTER_SCROLL_MS = 350;

/** How long the scroll waits: nothing when both were already open. */
export function focusScrollDelay(panelWasOpen: boolean, sectionWasOpen: boolean): number {
  return (panelWasOpen ? 0 : PANEL_OPEN_WAIT_MS) + (sectionWasOpen ? 0 : SECTION_OPEN_WAIT_MS);
}

export interface FocusScheduler {
  /** Scrolls after `delayMs`, then focuses; drops whatever an earlier request still had pending. */
  request(delayMs: number, scroll: () => void, focus: () => void): void;
  cancel(): void;
}

export function createFocusScheduler(): FocusScheduler {
  let pending: ReturnType<typeof setTimeout> | null = null;
  const cancel = (): void => {
    if (pending !== null) clearTimeout(pending);
    pending = null;
  };
  return {
    request(delayMs, scroll, focus) {
      cancel();
      pending = setTimeout(() => {
        scroll();
        pending = setTimeout(() => {
          pending = null;
          focus();
        }, FOCUS_AFTER_SCROLL_MS);
      }, Math.max(0, delayMs));
    },
    cancel,
  };
}
