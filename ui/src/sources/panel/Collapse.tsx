// A body that opens and closes by animating its height. Its content stays mounted
// while closed (the add inputs keep what was typed) but is not displayed, so the
// tour sees no anchor box inside it and the keyboard cannot reach it.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export const PANEL_EASING = 'cubic-bezier(0.2, 0.8, 0.2, 1)';

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia(REDUCED_MOTION_QUERY).matches;
}

export function useReducedMotion(): boolean {
  const [reduced, setReduced] = useState(prefersReducedMotion);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const mq = matchMedia(REDUCED_MOTION_QUERY);
    const onChange = (e: MediaQueryListEvent) => setReduced(e.matches);
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, []);
  return reduced;
}

interface CollapseProps {
  id: string;
  open: boolean;
  durationMs: number;
  children: ReactNode;
}

export function Collapse({ id, open, durationMs, children }: CollapseProps) {
  const ref = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion();
  const mounted = useRef(false);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const settle = () => {
      el.style.transition = '';
      el.style.height = open ? 'auto' : '0px';
      el.style.display = open ? '' : 'none';
    };
    if (!mounted.current || reduced) {
      mounted.current = true;
      settle();
      return;
    }
    // From the height it has now (it may be mid-way through the opposite move)
    // to the height of its content, or to nothing.
    el.style.display = '';
    const from = el.getBoundingClientRect().height;
    const to = open ? el.scrollHeight : 0;
    el.style.transition = '';
    el.style.height = `${from}px`;
    void el.offsetHeight;
    el.style.transition = `height ${durationMs}ms ${PANEL_EASING}`;
    el.style.height = `${to}px`;
    const timer = setTimeout(settle, durationMs);
    return () => clearTimeout(timer);
  }, [open, reduced, durationMs]);

  return (
    <div id={id} ref={ref} aria-hidden={!open} inert={!open} style={{ overflow: 'hidden' }}>
      {children}
    </div>
  );
}
