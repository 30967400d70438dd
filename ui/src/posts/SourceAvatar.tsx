// The author's picture beside a post, or a coloured circle with initials when
// there is none or it fails to load.
import { useState, type CSSProperties } from 'react';
import { avatarColors, avatarInitials, isSafeImageSource } from './cardRules';

export const AVATAR_SIZE = 38;

interface SourceAvatarProps {
  name: string;
  url?: string | undefined;
}

const circle: CSSProperties = {
  width: AVATAR_SIZE,
  height: AVATAR_SIZE,
  borderRadius: '50%',
  flexShrink: 0,
};

export function SourceAvatar({ name, url }: SourceAvatarProps) {
  // Remembers which address failed, so a new address gets its own chance.
  const [failedUrl, setFailedUrl] = useState<string | null>(null);

  // Only web addresses and inline image data reach the <img>; anything else gets the placeholder.
  if (url !== undefined && isSafeImageSource(url) && failedUrl !== url) {
    return (
      <img
        src={url}
        alt=""
        width={AVATAR_SIZE}
        height={AVATAR_SIZE}
        decoding="async"
        onError={() => setFailedUrl(url)}
        style={{ ...circle, objectFit: 'cover', display: 'block' }}
      />
    );
  }

  const { background, color } = avatarColors(name);
  return (
    <div
      aria-hidden="true"
      style={{
        ...circle,
        background,
        color,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontFamily: 'Inter, system-ui, sans-serif',
        fontSize: 13,
        fontWeight: 600,
        userSelect: 'none',
      }}
    >
      {avatarInitials(name)}
    </div>
  );
}
