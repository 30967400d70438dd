// One post of the timeline. A click on the card opens the post on its network;
// while the feed is locked nothing leaves the app (see `locked`).
import {
  memo,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent,
  type SyntheticEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import type { FeedPost } from '../engine/types';
import { isHttpUrl, openLink } from '../native/openLink';
import { glassStyle } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import {
  FOLDED_LINES,
  httpsAudioUrl,
  isTooSmallImage,
  isUsableImageUrl,
  pictureMaxHeight,
  postMetaLine,
  textOverflows,
  videoView,
} from './cardRules';
import { InstagramEmbed, TikTokEmbed, VideoThumb, YouTubeEmbed } from './embeds';
import { formatRelativeTime } from './relativeTime';
import { SourceAvatar } from './SourceAvatar';

interface PostCardProps {
  post: FeedPost;
  /** The feed lock: no opening, no "open on" buttons, players without popups. */
  locked: boolean;
}

function stopClick(e: MouseEvent) {
  e.stopPropagation();
}

// Memoised on the post record: new posts or a longer list leave the cards on screen alone.
export const PostCard = memo(function PostCard({ post, locked }: PostCardProps) {
  const { t, i18n } = useTranslation();
  const { colors } = useTheme();

  // One flag for the picture and the video thumbnail, tied to the addresses it was set for.
  const mediaKey = `${post.imageUrl ?? ''}\n${post.videoThumbUrl ?? ''}`;
  const [failedFor, setFailedFor] = useState<string | null>(null);
  const imageFailed = failedFor === mediaKey;
  const markImageFailed = () => setFailedFor(mediaKey);

  const [hovered, setHovered] = useState(false);
  const [embedStarted, setEmbedStarted] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [overflows, setOverflows] = useState(false);
  const textRef = useRef<HTMLDivElement>(null);
  const hasBody = post.body !== '';

  // Whether the folded text is cut can only be known after layout.
  useLayoutEffect(() => {
    const el = textRef.current;
    if (expanded || !el) return;
    setOverflows(textOverflows(el.scrollHeight, el.clientHeight));
  });
  // A narrower window can fold text that fitted before.
  useEffect(() => {
    const el = textRef.current;
    if (expanded || !el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setOverflows(textOverflows(el.scrollHeight, el.clientHeight)));
    observer.observe(el);
    return () => observer.disconnect();
  }, [expanded, hasBody]);

  // Only an http(s) permalink is ever handed to the opener, and never while locked.
  const canOpen = !locked && isHttpUrl(post.permalink);
  const open = () => {
    if (canOpen) void openLink(post.permalink);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.target === e.currentTarget && e.key === 'Enter') open();
  };

  const timeText = post.tsUnknown === true ? '' : formatRelativeTime(post.publishedAt, Date.now(), t, i18n.language);
  const showPicture = !imageFailed && isUsableImageUrl(post.imageUrl);
  const onPictureLoad = (e: SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    if (isTooSmallImage(img.naturalWidth, img.naturalHeight)) markImageFailed();
  };
  const audioSrc = post.audioUrl === undefined ? null : httpsAudioUrl(post.audioUrl);
  const video = videoView(post, imageFailed);
  const lifted = hovered && !embedStarted;

  const glass = glassStyle(colors);
  const root: CSSProperties = {
    ...glass,
    // Cards skip the glass's backdrop blur: under them lies only the soft background, and
    // a blur per card makes long lists stutter where the page is drawn without a GPU.
    backdropFilter: 'none',
    WebkitBackdropFilter: 'none',
    padding: 20,
    display: 'flex',
    flexDirection: 'column',
    gap: 14,
    fontFamily: 'Inter, system-ui, sans-serif',
    color: colors.fg,
    cursor: canOpen ? 'pointer' : 'default',
    transform: lifted ? 'translateY(-1px)' : 'none',
    boxShadow: lifted ? `${glass.boxShadow}, 0 10px 24px rgba(0, 0, 0, 0.14)` : glass.boxShadow,
    transition: 'transform 180ms ease, box-shadow 180ms ease',
    // Off-screen cards skip layout and paint; the size is a typical card's until measured.
    contentVisibility: 'auto',
    containIntrinsicSize: 'auto 420px',
  };

  return (
    <article
      data-testid="post-card"
      data-network={post.network}
      {...(canOpen ? { tabIndex: 0 } : {})}
      onClick={open}
      onKeyDown={onKeyDown}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={root}
    >
      <header style={{ display: 'flex', alignItems: 'center', gap: 12, minWidth: 0 }}>
        <SourceAvatar name={post.sourceName} url={post.authorAvatar} />
        <div style={{ minWidth: 0, flex: 1 }}>
          <div
            style={{
              fontSize: 15,
              fontWeight: 500,
              whiteSpace: 'nowrap',
              overflow: 'hidden',
              textOverflow: 'ellipsis',
            }}
          >
            {post.sourceName}
          </div>
          <div style={{ fontSize: 13, color: colors.muted, marginTop: 2 }}>{postMetaLine(post, timeText)}</div>
        </div>
      </header>

      {hasBody && (
        <div>
          {/* Scraped text is only ever rendered as React text, never as markup. */}
          <div
            ref={textRef}
            style={{
              fontSize: 15,
              lineHeight: 1.65,
              whiteSpace: 'pre-wrap',
              overflowWrap: 'anywhere',
              ...(expanded
                ? {}
                : {
                    display: '-webkit-box',
                    WebkitBoxOrient: 'vertical',
                    WebkitLineClamp: FOLDED_LINES,
                    overflow: 'hidden',
                  }),
            }}
          >
            {post.body}
          </div>
          {(overflows || expanded) && (
            <button
              type="button"
              onClick={(e) => {
                e.stopPropagation();
                setExpanded((x) => !x);
              }}
              style={{
                background: 'none',
                border: 'none',
                padding: 0,
                marginTop: 6,
                color: colors.accent,
                fontFamily: 'inherit',
                fontSize: 14,
                fontWeight: 600,
                cursor: 'pointer',
              }}
            >
              {expanded ? t('postCard.showLess') : t('postCard.showMore')}
            </button>
          )}
        </div>
      )}

      {showPicture && (
        // Only http(s) or inline image data reach here (isUsableImageUrl).
        <img
          data-testid="post-image"
          src={post.imageUrl}
          alt=""
          decoding="async"
          onError={markImageFailed}
          onLoad={onPictureLoad}
          style={{
            display: 'block',
            width: '100%',
            maxHeight: pictureMaxHeight(post.network),
            objectFit: 'cover',
            borderRadius: 18,
          }}
        />
      )}

      {audioSrc !== null && (
        <audio
          data-testid="post-audio"
          src={audioSrc}
          controls
          preload="none"
          onClick={stopClick}
          style={{ width: '100%' }}
        />
      )}

      {video.kind === 'instagram' && (
        <InstagramEmbed embed={video.embed} body={post.body} permalink={post.permalink} locked={locked} />
      )}
      {video.kind === 'thumb' &&
        (embedStarted && video.start?.kind === 'youtube' ? (
          <YouTubeEmbed embed={video.start} body={post.body} permalink={post.permalink} locked={locked} />
        ) : embedStarted && video.start?.kind === 'tiktok' ? (
          <TikTokEmbed embed={video.start} body={post.body} locked={locked} />
        ) : (
          <VideoThumb
            url={post.videoThumbUrl as string}
            start={video.start}
            badge={video.badge}
            onStart={() => setEmbedStarted(true)}
            onFailed={markImageFailed}
          />
        ))}
    </article>
  );
});
PostCard.displayName = 'PostCard';
