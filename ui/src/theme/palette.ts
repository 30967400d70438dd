// The two looks: palettes, the brand gradient and the glass surface styles.

export interface Palette {
  bg: string;
  bgElevated: string;
  bgHover: string;
  fg: string;
  fgSecondary: string;
  muted: string;
  border: string;
  borderStrong: string;
  accent: string;
  online: string;
  warning: string;
  danger: string;
  inputBg: string;
  inputBorder: string;
  shadow: string;
  glass: string;
  glassStrong: string;
  glassBorder: string;
  glassInset: string;
  glassShadow: string;
  glassBlur: string;
}

export const darkPalette: Palette = {
  bg: '#060712',
  bgElevated: '#10132b',
  bgHover: 'rgba(255, 255, 255, 0.05)',
  fg: '#ffffff',
  fgSecondary: 'rgba(255, 255, 255, 0.85)',
  muted: 'rgba(255, 255, 255, 0.62)',
  border: 'rgba(255, 255, 255, 0.14)',
  borderStrong: 'rgba(255, 255, 255, 0.24)',
  accent: '#2fbebe',
  online: '#30d158',
  warning: '#ff9f0a',
  danger: '#ff453a',
  inputBg: 'rgba(0, 0, 0, 0.28)',
  inputBorder: 'rgba(255, 255, 255, 0.2)',
  shadow: '0 8px 32px rgba(0, 0, 0, 0.6)',
  glass: 'linear-gradient(135deg, rgba(255, 255, 255, 0.12), rgba(255, 255, 255, 0.04))',
  glassStrong: 'linear-gradient(160deg, rgba(255, 255, 255, 0.18), rgba(255, 255, 255, 0.06))',
  glassBorder: 'rgba(255, 255, 255, 0.14)',
  glassInset: 'inset 0 1px 0 rgba(255, 255, 255, 0.3)',
  glassShadow: '0 18px 40px rgba(0, 0, 0, 0.32)',
  glassBlur: 'blur(28px) saturate(180%)',
};

export const lightPalette: Palette = {
  bg: '#eef0fb',
  bgElevated: '#ffffff',
  bgHover: 'rgba(64, 97, 173, 0.06)',
  fg: '#12151f',
  fgSecondary: '#2a2f45',
  muted: '#626883',
  border: 'rgba(255, 255, 255, 0.9)',
  borderStrong: 'rgba(64, 97, 173, 0.25)',
  accent: '#4061ad',
  online: '#1f9d4a',
  warning: '#c97a1a',
  danger: '#d92b3a',
  inputBg: 'rgba(255, 255, 255, 0.7)',
  inputBorder: 'rgba(64, 97, 173, 0.25)',
  shadow: '0 8px 32px rgba(40, 50, 100, 0.12)',
  glass: 'linear-gradient(135deg, rgba(255, 255, 255, 0.8), rgba(255, 255, 255, 0.5))',
  glassStrong: 'linear-gradient(160deg, rgba(255, 255, 255, 0.92), rgba(255, 255, 255, 0.65))',
  glassBorder: 'rgba(255, 255, 255, 0.9)',
  glassInset: 'inset 0 1px 0 rgba(255, 255, 255, 1)',
  glassShadow: '0 12px 32px rgba(40, 50, 100, 0.12)',
  glassBlur: 'blur(28px) saturate(180%)',
};

export const BRAND_COLORS = { start: '#4061ad', middle: '#6059a7', end: '#2fbebe' } as const;
export const brandGradient = 'linear-gradient(110deg, #4061ad 0%, #6059a7 45%, #2fbebe 100%)';

/** The glass surface: a style record for a panel. */
export function glassStyle(c: Palette, strong = false, radius = 28) {
  return {
    background: strong ? c.glassStrong : c.glass,
    border: `1px solid ${c.glassBorder}`,
    borderRadius: radius,
    boxShadow: `${c.glassInset}, ${c.glassShadow}`,
    backdropFilter: c.glassBlur,
    WebkitBackdropFilter: c.glassBlur,
  };
}

/**
 * The glass surface on an opaque panel (dialogs, menus, the tour's bubble): its
 * own background hides whatever is behind it, so a backdrop blur would only cost
 * an offscreen layer that is filtered again on every repaint, for no visible
 * change. It stays a stacking context, as it was with the blur.
 */
export function solidGlassStyle(c: Palette, strong = false, radius = 28) {
  const { backdropFilter: _blur, WebkitBackdropFilter: _webkitBlur, ...look } = glassStyle(c, strong, radius);
  return { ...look, backgroundColor: c.bgElevated, isolation: 'isolate' as const };
}
