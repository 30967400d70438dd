// The video parts of a post card: the thumbnail with its play badge and the
// players embedded in place. Clicks inside a player never reach the card, so
// using a player does not also open the post.
import type { CSSProperties, KeyboardEvent, MouseEvent, ReactNode, SyntheticEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { openLink } from '../native/openLink';
import { useTheme } from '../theme/ThemeProvider';
import { embedSandbox, isTooSmallImage, VIDEO_THUMB_MAX_HEIGHT, type EmbedTarget } from './cardRules';

function stopClick(e: MouseEvent) {
  e.stopPropagation();
}

const frameStyle: CSSProperties = {
  display: 'block',
  border: 'none',
  borderRadius: 8,
  background: '#000',
};

const fill: CSSProperties = { ...frameStyle, width: '100%', height: '100%' };

interface PlayerProps {
  /** Built from a checked id on the player's fixed host (see `embedTargetFor`). */
  embed: EmbedTarget;
  /** The post's text, the frame's accessible title when not empty. */
  body: string;
  permalink: string;
  locked: boolean;
}

interface FramedPlayerProps {
  /** The player's box, as a CSS aspect ratio. */
  aspectRatio: string;
  /** Text and tooltip of the button that opens the post on its site. */
  openLabel: string;
  openTitle: string;
  permalink: string;
  locked: boolean;
  children: ReactNode;
}

/** A player filling a box of the given shape, and below it, unless locked, the button to its site. */
function FramedPlayer({ aspectRatio, openLabel, openTitle, permalink, locked, children }: FramedPlayerProps) {
  return (
    <div onClick={stopClick} style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
      <div style={{ width: '100%', aspectRatio }}>{children}</div>
      {!locked && <OpenOnButton label={openLabel} title={openTitle} permalink={permalink} />}
    </div>
  );
}

export function YouTubeEmbed({ embed, body, permalink, locked }: PlayerProps) {
  const { t } = useTranslation();
  return (
    <FramedPlayer
      aspectRatio="16 / 9"
      openLabel={t('postCard.openOnYouTube')}
      openTitle={t('postCard.openYouTubeTitle')}
      permalink={permalink}
      locked={locked}
    >
      <iframe
        data-testid="embed-youtube"
        src={embed.src}
        title={body || 'YouTube video'}
        // Always sandboxed: the player can never navigate the app's window.
        sandbox={embedSandbox(locked)}
        allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share"
        allowFullScreen
        referrerPolicy="strict-origin-when-cross-origin"
        style={fill}
      />
    </FramedPlayer>
  );
}

export function TikTokEmbed({ embed, body, locked }: Omit<PlayerProps, 'permalink'>) {
  return (
    <div onClick={stopClick}>
      <iframe
        data-testid="embed-tiktok"
        src={embed.src}
        title={body || 'TikTok video'}
        sandbox={embedSandbox(locked)}
        allow="autoplay; encrypted-media; fullscreen; picture-in-picture"
        allowFullScreen
        style={{ ...frameStyle, width: '100%', maxWidth: 340, height: 600, margin: '0 auto' }}
      />
    </div>
  );
}

export function InstagramEmbed({ embed, body, permalink, locked }: PlayerProps) {
  const { t } = useTranslation();
  return (
    <FramedPlayer
      aspectRatio="4 / 5"
      openLabel={t('postCard.openOnInstagram')}
      openTitle={t('postCard.openInstagramTitle')}
      permalink={permalink}
      locked={locked}
    >
      <iframe
        data-testid="embed-instagram"
        src={embed.src}
        title={body || 'Instagram post'}
        sandbox={embedSandbox(locked)}
        allow="autoplay; encrypted-media; picture-in-picture; web-share"
        allowFullScreen
        scrolling="no"
        loading="lazy"
        style={fill}
      />
    </FramedPlayer>
  );
}

function OpenOnButton({ label, title, permalink }: { label: string; title: string; permalink: string }) {
  const { colors } = useTheme();
  return (
    <button
      type="button"
      title={title}
      onClick={(e) => {
        e.stopPropagation();
        void openLink(permalink);
      }}
      style={{
        alignSelf: 'flex-start',
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
        background: 'none',
        border: 'none',
        padding: '2px 0',
        color: colors.muted,
        fontFamily: 'inherit',
        fontSize: 12,
        fontWeight: 500,
        cursor: 'pointer',
      }}
    >
      {label}
      <svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true">
        <path d="M7 17L17 7M9 7h8v8" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </button>
  );
}

interface VideoThumbProps {
  url: string;
  /** The player a click starts; null when the click belongs to the card. */
  start: EmbedTarget | null;
  badge: 'youtube' | 'plain';
  onStart(): void;
  /** A load error or a loaded picture under 8 px. */
  onFailed(): void;
}

export function VideoThumb({ url, start, badge, onStart, onFailed }: VideoThumbProps) {
  const startable = start !== null;
  const begin = (e: MouseEvent | KeyboardEvent) => {
    e.stopPropagation();
    onStart();
  };
  const onLoad = (e: SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    if (isTooSmallImage(img.naturalWidth, img.naturalHeight)) onFailed();
  };
  const badgeStyle: CSSProperties =
    badge === 'youtube'
      ? { background: '#ff0000', borderRadius: 14, boxShadow: '0 6px 18px rgba(0, 0, 0, 0.35)' }
      : { background: 'rgba(0, 0, 0, 0.55)', borderRadius: '50%' };

  return (
    <div
      data-testid="video-thumb"
      {...(startable
        ? {
            role: 'button',
            tabIndex: 0,
            'aria-label': start.kind === 'youtube' ? 'YouTube video' : 'TikTok video',
            onClick: begin,
            onKeyDown: (e: KeyboardEvent) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                begin(e);
              }
            },
          }
        : {})}
      style={{ position: 'relative', cursor: startable ? 'pointer' : undefined }}
    >
      <img
        src={url}
        alt=""
        decoding="async"
        onError={onFailed}
        onLoad={onLoad}
        style={{
          display: 'block',
          width: '100%',
          maxHeight: VIDEO_THUMB_MAX_HEIGHT,
          objectFit: 'cover',
          borderRadius: 8,
        }}
      />
      <div
        aria-hidden="true"
        style={{
          ...badgeStyle,
          position: 'absolute',
          top: '50%',
          left: '50%',
          width: 64,
          height: 64,
          transform: 'translate(-50%, -50%)',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          pointerEvents: 'none',
        }}
      >
        <svg width="28" height="28" viewBox="0 0 24 24">
          <path d="M8 5.5v13l10.5-6.5z" fill="#fff" />
        </svg>
      </div>
    </div>
  );
}
