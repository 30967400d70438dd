import { useEffect, useRef, type ReactNode } from 'react';
import { glassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';

interface DialogProps {
  onClose(): void;
  /** Accessible name of the dialog. */
  label: string;
  maxWidth?: number;
  children: ReactNode;
}

/** A full-window layer with a dark blurred backdrop and a centred glass panel. */
export function Dialog({ onClose, label, maxWidth = 400, children }: DialogProps) {
  const { colors } = useTheme();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      data-testid="dialog-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 2147483647,
        background: 'rgba(3,4,12,0.6)',
        backdropFilter: 'blur(8px)',
        WebkitBackdropFilter: 'blur(8px)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 20,
        animation: 'rh-fadein 180ms ease',
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={{
          ...glassStyle(colors, true, 32),
          backgroundColor: colors.bgElevated,
          width: '100%',
          maxWidth,
          maxHeight: 'calc(100vh - 40px)',
          overflowY: 'auto',
          padding: '32px 28px 24px',
          color: colors.fg,
          animation: 'rh-slidein 220ms ease',
        }}
      >
        {children}
      </div>
    </div>
  );
}
