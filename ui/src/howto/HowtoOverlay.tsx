// The marker and the bubble of one tour step. The step's control is looked up on every
// frame, so the marker follows it while the page moves; a control near the window's
// edge is scrolled to the middle once, shortly after the step appears.
import { Fragment, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isNetwork, networkRow } from '../engine/networks';
import { platform } from '../platform/platform';
import { brandGradient, solidGlassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import { anchorElement } from './anchors';
import { boxMoved, isVisibleBox, needsCentering, placeTour, type Box } from './placement';
import { anchorOf, stepTextKey } from './tours';
import './howto.css';

const SCROLL_AFTER_MS = 450;

interface HowtoOverlayProps {
  step: string;
  index: number;
  count: number;
  onNext(): void;
}

interface Frame {
  readonly box: Box | null;
  readonly width: number;
  readonly height: number;
}

function measure(step: string): Frame {
  const el = anchorElement(anchorOf(step));
  const rect = el?.getBoundingClientRect();
  const box = rect && isVisibleBox(rect) ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
  return { box, width: window.innerWidth, height: window.innerHeight };
}

export function HowtoOverlay({ step, index, count, onNext }: HowtoOverlayProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [frame, setFrame] = useState<Frame>(() => measure(step));
  const nextButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    let raf = 0;
    const follow = () => {
      const now = measure(step);
      setFrame((was) => (boxMoved(was.box, now.box) || was.width !== now.width || was.height !== now.height ? now : was));
      raf = requestAnimationFrame(follow);
    };
    raf = requestAnimationFrame(follow);
    const centre = setTimeout(() => {
      const now = measure(step);
      if (now.box && needsCentering(now.box, now.height)) {
        const reduced = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
        anchorElement(anchorOf(step))?.scrollIntoView({ behavior: reduced ? 'auto' : 'smooth', block: 'center' });
      }
    }, SCROLL_AFTER_MS);
    nextButton.current?.focus({ preventScroll: true });
    return () => {
      cancelAnimationFrame(raf);
      clearTimeout(centre);
    };
  }, [step]);

  const { marker, bubble } = placeTour(frame.box, frame.width, frame.height);
  const last = index + 1 >= count;
  const textKey = stepTextKey(step);
  const network = step.startsWith('net-') ? step.slice('net-'.length) : null;
  const text =
    textKey !== null ? (
      t(textKey)
    ) : network !== null && isNetwork(network) ? (
      <Fragment>
        <strong>{networkRow(network).displayName}</strong>
        <br />
        {t(platform.isAndroid ? 'howto.tourAddProfile' : 'howto.tourAddProfileManual')}
      </Fragment>
    ) : null;

  return (
    <>
      {marker && (
        <div className="rh-howto-marker" data-testid="howto-marker" aria-hidden="true" style={{ left: marker.left, top: marker.top }}>
          <span className="rh-howto-halo" />
          <span className="rh-howto-core">?</span>
        </div>
      )}
      <div
        role="dialog"
        aria-labelledby="rh-howto-title"
        data-testid="howto-bubble"
        data-step={step}
        className="rh-howto-bubble"
        style={{
          ...solidGlassStyle(colors, true, 24),
          color: colors.fgSecondary,
          left: bubble.left,
          width: bubble.width,
          ...('top' in bubble ? { top: bubble.top } : { bottom: bubble.bottom }),
        }}
      >
        <div id="rh-howto-title" style={{ color: colors.accent, fontWeight: 600, marginBottom: 6 }}>
          {t('howto.tourTitle')}
        </div>
        <div>{text}</div>
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', marginTop: 12 }}>
          <span style={{ color: colors.muted, fontSize: 12 }}>
            {index + 1} / {count}
          </span>
          <button
            ref={nextButton}
            type="button"
            onClick={onNext}
            style={{
              padding: '8px 18px',
              borderRadius: 999,
              border: 'none',
              background: brandGradient,
              color: '#ffffff',
              fontSize: 14,
              fontWeight: 600,
              cursor: 'pointer',
            }}
          >
            {last ? t('howto.tourDone') : t('howto.tourNext')}
          </button>
        </div>
      </div>
    </>
  );
}
