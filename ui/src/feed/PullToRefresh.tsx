import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { StrokeIcon } from '../components/StrokeIcon';
import { useTheme } from '../theme/ThemeProvider';
import './feed.css';
import {
  finishRefresh,
  idleGesture,
  indicatorLabelKey,
  indicatorOpacity,
  isExcludedTouchTarget,
  PULL,
  release,
  runPullRefresh,
  touchMove,
  touchStart,
  type GestureRecord,
  type PullState,
} from './pullGesture';

interface PullToRefreshProps {
  onRefresh(): unknown;
  children: ReactNode;
}

/** Wraps the page: pulling its top down with one finger and letting go refreshes. */
export function PullToRefresh({ onRefresh, children }: PullToRefreshProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [state, setState] = useState<PullState>('idle');
  const [offset, setOffset] = useState(0);
  const [dragging, setDragging] = useState(false);

  // The listeners are added once; they read the latest refresh action through this.
  const onRefreshRef = useRef(onRefresh);
  onRefreshRef.current = onRefresh;

  useEffect(() => {
    let gesture: GestureRecord = idleGesture;
    let mounted = true;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const springBack = () => {
      setDragging(false);
      setOffset(0);
      setState('idle');
    };

    const onStart = (e: TouchEvent) => {
      const touch = e.touches[0];
      const target = e.target instanceof Element ? e.target : null;
      const out = touchStart(gesture, {
        touches: e.touches.length,
        x: touch?.clientX ?? Number.NaN,
        y: touch?.clientY ?? Number.NaN,
        scrollY: window.scrollY,
        targetExcluded: isExcludedTouchTarget(target, (el) => getComputedStyle(el).position),
      });
      gesture = out.gesture;
      if (out.abandonedPull) springBack();
    };

    const onMove = (e: TouchEvent) => {
      if (!gesture.tracking) return;
      const touch = e.touches[0];
      if (!touch) return;
      const out = touchMove(gesture, { x: touch.clientX, y: touch.clientY, scrollY: window.scrollY });
      gesture = out.gesture;
      if (out.preventDefault && e.cancelable) e.preventDefault();
      if (out.startedDrag) setDragging(true);
      if (out.view) {
        setOffset(out.view.offset);
        setState(out.view.state);
      }
    };

    const onRelease = (cancelled: boolean) => {
      const out = release(gesture, cancelled);
      gesture = out.gesture;
      if (!out.endedDrag) return;
      if (!out.refresh) {
        springBack();
        return;
      }
      setDragging(false);
      setState('refreshing');
      setOffset(PULL.refreshingOffset);
      void runPullRefresh(() => onRefreshRef.current(), {
        now: () => Date.now(),
        wait: (ms) =>
          new Promise<void>((resolve) => {
            if (!mounted) return resolve();
            timer = setTimeout(resolve, ms);
          }),
        warn: (message, error) => console.warn(message, error),
      }).then(() => {
        if (!mounted) return;
        gesture = finishRefresh(gesture);
        springBack();
      });
    };
    const onEnd = () => onRelease(false);
    const onCancel = () => onRelease(true);

    document.addEventListener('touchstart', onStart, { passive: true });
    document.addEventListener('touchmove', onMove, { passive: false });
    document.addEventListener('touchend', onEnd);
    document.addEventListener('touchcancel', onCancel);
    return () => {
      mounted = false;
      clearTimeout(timer);
      document.removeEventListener('touchstart', onStart);
      document.removeEventListener('touchmove', onMove);
      document.removeEventListener('touchend', onEnd);
      document.removeEventListener('touchcancel', onCancel);
    };
  }, []);

  const emphasised = state === 'ready' || state === 'refreshing';
  return (
    // `top` rather than a transform: a transform would make fixed-position
    // children (dialogs, the preloader) place themselves against this box
    // instead of the window while the content is pulled.
    <div className="rh-pull-content" data-dragging={dragging} style={{ position: 'relative', top: offset }}>
      <div
        data-testid="pull-indicator"
        data-state={state}
        aria-hidden={offset === 0}
        style={{
          position: 'absolute',
          left: 0,
          right: 0,
          top: -PULL.indicatorHeight,
          height: PULL.indicatorHeight,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          gap: 8,
          fontSize: 13,
          fontWeight: 600,
          color: emphasised ? colors.accent : colors.muted,
          opacity: indicatorOpacity(offset),
          pointerEvents: 'none',
        }}
      >
        {state === 'refreshing' ? <RefreshIcon /> : <ArrowIcon turned={state === 'ready'} />}
        <span>{t(indicatorLabelKey(state))}</span>
      </div>
      {children}
    </div>
  );
}

function ArrowIcon({ turned }: { turned: boolean }) {
  return (
    <StrokeIcon
      className="rh-pull-indicator-arrow"
      size="16"
      style={{ transform: turned ? 'rotate(180deg)' : 'none' }}
    >
      <path d="M12 4v16M5 13l7 7 7-7" />
    </StrokeIcon>
  );
}

function RefreshIcon() {
  return (
    <StrokeIcon className="rh-pull-spinner" size="16">
      <path d="M4 12a8 8 0 0 1 13.7-5.6L20 8.5M20 4v4.5h-4.5" />
      <path d="M20 12a8 8 0 0 1-13.7 5.6L4 15.5M4 20v-4.5h4.5" />
    </StrokeIcon>
  );
}
