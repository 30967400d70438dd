// Looks shared by the dialogs (and the start page): the text field and the gradient button.
import type { CSSProperties } from 'react';
import { brandGradient, type Palette } from '../theme/palette';

/** A dialog's text field; `borderColor` replaces the usual outline colour. */
export function fieldStyle(colors: Palette, borderColor: string = colors.inputBorder): CSSProperties {
  return {
    width: '100%',
    boxSizing: 'border-box',
    padding: '12px 14px',
    borderRadius: 14,
    border: `1px solid ${borderColor}`,
    background: colors.inputBg,
    color: colors.fg,
    fontSize: 16,
  };
}

/** The gradient button; while it cannot be used it is faded to `dimmed`. */
export function primaryButtonStyle(enabled: boolean, dimmed = 0.45): CSSProperties {
  return {
    padding: '13px 18px',
    borderRadius: 999,
    border: 'none',
    background: brandGradient,
    color: '#ffffff',
    fontSize: 15,
    fontWeight: 600,
    cursor: enabled ? 'pointer' : 'default',
    opacity: enabled ? 1 : dimmed,
  };
}
