import type { CSSProperties } from 'react';
import { blurReach, blurredDiskGradient } from './blurredDisk';

const BLUR = 80;

const BLOBS: { pos: CSSProperties; size: number; color: string; dark: number; light: number }[] = [
  { pos: { left: -130, top: '28%' }, size: 340, color: '#2fbebe', dark: 0.4, light: 0.28 },
  { pos: { right: -150, top: -70 }, size: 380, color: '#6059a7', dark: 0.55, light: 0.3 },
  { pos: { left: 30, bottom: -110 }, size: 320, color: '#4788c7', dark: 0.4, light: 0.28 },
];

// Each circle keeps its place and size; its box grows by the blur's reach on
// every side (the negative margin) so the soft edge fits inside it.
const REACH = blurReach(BLUR);
const PAINTED = BLOBS.map((b) => ({
  pos: b.pos,
  side: b.size + 2 * REACH,
  dark: blurredDiskGradient(b.color, b.dark, b.size / 2, BLUR),
  light: blurredDiskGradient(b.color, b.light, b.size / 2, BLUR),
}));

/** Three soft blurred circles behind every page. */
export function BackgroundBlobs({ isDark }: { isDark: boolean }) {
  return (
    <div aria-hidden="true" style={{ position: 'fixed', inset: 0, zIndex: -1, pointerEvents: 'none', overflow: 'hidden' }}>
      {PAINTED.map((b, i) => (
        <div
          key={i}
          style={{
            position: 'absolute',
            ...b.pos,
            margin: -REACH,
            width: b.side,
            height: b.side,
            background: isDark ? b.dark : b.light,
          }}
        />
      ))}
    </div>
  );
}
