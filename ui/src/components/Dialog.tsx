// The one dialog layer of the interface: a full-window backdrop at the top of
// the stacking order with a centred glass card. Radix keeps focus inside while
// it is open and hides the rest of the page from assistive technology; the
// caller decides when it is shown by mounting and unmounting it.
import * as RadixDialog from '@radix-ui/react-dialog';
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { solidGlassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';

interface DialogProps {
  /** Called when the user dismisses the dialog (Escape, the backdrop); never while not dismissible. */
  onClose(): void;
  /** Accessible name of the dialog. */
  label: string;
  maxWidth?: number;
  /** When false, Escape and presses outside the card do nothing. */
  dismissible?: boolean;
  /** Runs before focus moves into the dialog; prevent its default to focus something else. */
  onOpenAutoFocus?(event: Event): void;
  children: ReactNode;
}

const TOPMOST = 2147483647;

const visuallyHidden: CSSProperties = {
  position: 'absolute',
  width: 1,
  height: 1,
  padding: 0,
  margin: -1,
  overflow: 'hidden',
  clip: 'rect(0, 0, 0, 0)',
  whiteSpace: 'nowrap',
  border: 0,
};

function focusedElement(): HTMLElement | null {
  if (typeof document === 'undefined') return null;
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body ? active : null;
}

/** A full-window layer with a dark blurred backdrop and a centred glass panel. */
export function Dialog({ onClose, label, maxWidth = 400, dismissible = true, onOpenAutoFocus, children }: DialogProps) {
  const { colors } = useTheme();
  // Whatever had focus when the dialog was first rendered gets it back when
  // the dialog goes; Radix only knows its own trigger, which callers don't use.
  const [opener] = useState(focusedElement);
  const unmounted = useRef(false);
  useEffect(() => {
    unmounted.current = false;
    return () => {
      unmounted.current = true;
    };
  }, []);

  const blockUnlessDismissible = (event: Event) => {
    if (!dismissible) event.preventDefault();
  };

  return (
    <RadixDialog.Root
      open
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <RadixDialog.Portal>
        <RadixDialog.Overlay
          data-testid="dialog-overlay"
          // A press on the backdrop must not pull focus out of the card to the page.
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) event.preventDefault();
          }}
          style={{
            position: 'fixed',
            inset: 0,
            zIndex: TOPMOST,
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
          <RadixDialog.Content
            aria-modal="true"
            aria-describedby={undefined}
            onOpenAutoFocus={onOpenAutoFocus}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              // The focus scope also reports a close when React re-runs its
              // effects in development; only a real unmount hands focus back.
              if (unmounted.current && opener?.isConnected) opener.focus();
            }}
            onEscapeKeyDown={blockUnlessDismissible}
            onInteractOutside={blockUnlessDismissible}
            style={{
              ...solidGlassStyle(colors, true, 32),
              width: '100%',
              maxWidth,
              maxHeight: 'calc(100vh - 40px)',
              overflowY: 'auto',
              padding: '32px 28px 24px',
              color: colors.fg,
              outline: 'none',
              animation: 'rh-slidein 220ms ease',
            }}
          >
            <RadixDialog.Title asChild>
              <span style={visuallyHidden}>{label}</span>
            </RadixDialog.Title>
            {children}
          </RadixDialog.Content>
        </RadixDialog.Overlay>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
