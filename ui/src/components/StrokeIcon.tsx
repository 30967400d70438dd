// A line icon on a 24-unit grid, drawn in the text colour and hidden from
// assistive technology; the paths come as children.
import type { CSSProperties, ReactNode } from 'react';

interface StrokeIconProps {
  size: number | string;
  className?: string | undefined;
  style?: CSSProperties | undefined;
  children: ReactNode;
}

export function StrokeIcon({ size, className, style, children }: StrokeIconProps) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2.2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      style={style}
    >
      {children}
    </svg>
  );
}
