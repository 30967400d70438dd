import type { CSSProperties } from 'react';

const BLOBS: { pos: CSSProperties; size: number; color: string; dark: number; light: number }[] = [
  { pos: { left: -130, top: '28%' }, size: 340, color: '#2fbebe', dark: 0.4, light: 0.28 },
  { pos: { right: -150, top: -70 }, size: 380, color: '#6059a7', dark: 0.55, light: 0.3 },
  { pos: { left: 30, bottom: -110 }, size: 320, color: '#4788c7', dark: 0.4, light: 0.28 },
];

/** Three soft blurred circles behind every page. */
export function BackgroundBlobs({ isDark }: { isDark: boolean }) {
  return (
    <div aria-hidden="true" style={{ position: 'fixed', inset: 0, zIndex: -1, pointerEvents: 'none', overflow: 'hidden' }}>
      {BLOBS.map((b, i) => (
        <div
          key={i}
          style={{
            position: 'absolute',
            ...b.pos,
            width: b.size,
            height: b.size,
            borderRadius: '50%',
            background: b.color,
            filter: 'blur(80px)',
            opacity: isDark ? b.dark : b.light,
          }}
        />
      ))}
    </div>
  );
}
