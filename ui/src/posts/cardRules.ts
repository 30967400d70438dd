// The post card's decisions that need no page: which pictures may be shown,
// the avatar placeholder, the players a post can embed and where they load from.
//
// Everything here reads scraped values, which come from third-party pages:
// a value that does not fit a rule yields "nothing to show", never an error.

import type { FeedPost } from '../engine/types';
import { networkTable, type Network } from '../engine/networks';

// ---------------------------------------------------------------------------
// Hosts

/** Where embedded players load from, and the hosts whose links carry a video id. */
export interface EmbedHosts {
  /** Host of the video network's embed page ("/embed/<id>"). */
  readonly youTubeEmbed: string;
  /** The video network's bare domain: "/embed/" and "/shorts/" links are read on it and its subdomains. */
  readonly youTubeDomain: string;
  /** The video network's short-link domain ("<domain>/<id>"). */
  readonly youTubeShort: string;
  /** Host of the short-video network's player ("/embed/v2/<id>"). */
  readonly tikTokPlayer: string;
  /** Host of the photo network's embed page ("/p/<shortcode>/embed/captioned/"). */
  readonly instagramEmbed: string;
  /** The photo network's bare domain: "/p/" and "/reel/" links are read on it and its subdomains. */
  readonly instagramDomain: string;
}

export const embedHosts: EmbedHosts = {
  youTubeEmbed: 'www.youtube.com',
  youTubeDomain: 'youtube.com',
  youTubeShort: 'youtu.be',
  tikTokPlayer: 'www.tiktok.com',
  instagramEmbed: 'www.instagram.com',
  instagramDomain: 'instagram.com',
};

// ---------------------------------------------------------------------------
// Pictures

/** A data URL smaller than this (characters after its first comma) is a tracking pixel or a blank. */
export const MIN_INLINE_IMAGE_CHARS = 6_800;
/** A loaded picture narrower or lower than this (px) is treated as a failed one. */
export const MIN_LOADED_IMAGE_PX = 8;

/**
 * Whether a picture address may be handed to an <img> at all. Only web
 * addresses and inline image data qualify, so a scraped value can never point
 * the page at a local file, the app's own scheme or a script.
 */
export function isSafeImageSource(url?: string | null): boolean {
  if (typeof url !== 'string' || url === '') return false;
  if (/^data:/i.test(url)) return /^data:image\//i.test(url);
  return isWebAddress(url);
}

/** A picture worth showing: a safe source, and inline data only when large enough to be a real picture. */
export function isUsableImageUrl(url?: string | null): boolean {
  if (!isSafeImageSource(url)) return false;
  const text = url as string;
  if (!/^data:/i.test(text)) return true;
  const comma = text.indexOf(',');
  return comma >= 0 && text.length - comma - 1 >= MIN_INLINE_IMAGE_CHARS;
}

/** The loaded-size test shared by the picture and the video thumbnail. */
export function isTooSmallImage(naturalWidth: number, naturalHeight: number): boolean {
  return !(naturalWidth >= MIN_LOADED_IMAGE_PX && naturalHeight >= MIN_LOADED_IMAGE_PX);
}

/** Pins are tall by nature; everything else is capped lower. */
export function pictureMaxHeight(network: Network): number {
  return network === 'Pinterest' ? 520 : 320;
}

export const VIDEO_THUMB_MAX_HEIGHT = 320;

function isWebAddress(text: string): boolean {
  return /^https?:\/\//i.test(text) && parseUrl(text) !== null;
}

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------
// Audio

/**
 * The episode address the player loads: upgraded to https (the page itself is
 * served from a secure origin, so plain http media would be blocked), or null
 * when it is not a web address at all.
 */
export function httpsAudioUrl(url?: string | null): string | null {
  if (typeof url !== 'string') return null;
  const upgraded = url.replace(/^http:\/\//i, 'https://');
  return isWebAddress(upgraded) ? upgraded : null;
}

// ---------------------------------------------------------------------------
// Avatar placeholder

/** Up to two upper-case initials of a name, or "·" when it has none. */
export function avatarInitials(name: string): string {
  const rest = name.replace(/^[@#]/, '');
  const parts = rest.split(/[\s_]+/).filter((p) => p !== '');
  const initials = parts
    .slice(0, 2)
    .map((p) => [...p][0] ?? '')
    .join('')
    .toUpperCase();
  return initials === '' ? '·' : initials;
}

/** A stable hue (0-359) for a name, so a source keeps its colour across starts. */
export function avatarHue(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i += 1) {
    h = (Math.imul(h, 31) + name.charCodeAt(i)) >>> 0;
  }
  return h % 360;
}

/** The placeholder's colours; the same in both themes. */
export function avatarColors(name: string): { readonly background: string; readonly color: string } {
  const hue = avatarHue(name);
  return { background: `hsl(${hue}, 55%, 78%)`, color: `hsl(${hue}, 50%, 28%)` };
}

// ---------------------------------------------------------------------------
// Header line and text

/** The network's name as the interface shows it; an unknown value shows as it is. */
export function networkDisplayName(network: Network): string {
  return networkTable.find((r) => r.wire === network)?.displayName ?? String(network);
}

/** The muted line under the source name; `timeText` is ignored for a post without a time of its own. */
export function postMetaLine(post: Pick<FeedPost, 'network' | 'tsUnknown'>, timeText: string): string {
  const name = networkDisplayName(post.network);
  return post.tsUnknown === true ? name : `${timeText} · ${name}`;
}

export const FOLDED_LINES = 6;

/** Whether the folded text is cut; one pixel of slack absorbs sub-pixel rounding. */
export function textOverflows(scrollHeight: number, clientHeight: number): boolean {
  return scrollHeight > clientHeight + 1;
}

// ---------------------------------------------------------------------------
// Embed ids

const YOUTUBE_ID = /^[A-Za-z0-9_-]{11}$/;
const SHORTCODE = /^[A-Za-z0-9_-]+$/;

function onDomain(url: URL, domain: string): boolean {
  const host = url.hostname.toLowerCase();
  const d = domain.toLowerCase();
  return host === d || host.endsWith(`.${d}`);
}

function webUrl(permalink: string): URL | null {
  const text = permalink.trim();
  return isWebAddress(text) ? parseUrl(text) : null;
}

/**
 * The video id of a YouTube permalink, first match of: a "v" query parameter,
 * the short-link path, "/embed/<id>" or "/shorts/<id>" on the video network's
 * domain. Host checks use the parsed host name, so "youtube.com@other.host"
 * or "notyoutube.com" never count.
 */
export function youTubeVideoId(permalink: string, hosts: EmbedHosts = embedHosts): string | null {
  if (typeof permalink !== 'string') return null;
  const v = /[?&]v=([^&#]*)/.exec(permalink)?.[1];
  if (v !== undefined && YOUTUBE_ID.test(v)) return v;

  const url = webUrl(permalink);
  if (!url) return null;
  const segments = url.pathname.split('/');
  if (onDomain(url, hosts.youTubeShort)) {
    const id = segments[1];
    if (id !== undefined && YOUTUBE_ID.test(id)) return id;
  }
  if (onDomain(url, hosts.youTubeDomain)) {
    for (const marker of ['embed', 'shorts']) {
      if (segments[1] === marker) {
        const id = segments[2];
        if (id !== undefined && YOUTUBE_ID.test(id)) return id;
      }
    }
  }
  return null;
}

/** The shortcode after "/p/" or "/reel/" of a link on the photo network's domain. */
export function instagramShortcode(permalink: string, hosts: EmbedHosts = embedHosts): string | null {
  if (typeof permalink !== 'string') return null;
  const url = webUrl(permalink);
  if (!url || !onDomain(url, hosts.instagramDomain)) return null;
  const segments = url.pathname.split('/');
  for (let i = 0; i + 1 < segments.length; i += 1) {
    const code = segments[i + 1] as string;
    if ((segments[i] === 'p' || segments[i] === 'reel') && SHORTCODE.test(code)) return code;
  }
  return null;
}

/** The 15 to 25 digits after "/video/"; a longer or shorter number is not a video id. */
export function tikTokVideoId(permalink: string): string | null {
  if (typeof permalink !== 'string') return null;
  return /\/video\/(\d{15,25})(?!\d)/.exec(permalink)?.[1] ?? null;
}

// ---------------------------------------------------------------------------
// Embedded players

export type EmbedKind = 'youtube' | 'tiktok' | 'instagram';

/** A player to embed: its address is built here from a checked id on a fixed host, never from the permalink. */
export interface EmbedTarget {
  readonly kind: EmbedKind;
  readonly src: string;
}

/** The player a post of this network can embed, or null. Each id is read only for its own network. */
export function embedTargetFor(
  network: Network,
  permalink: string,
  hosts: EmbedHosts = embedHosts,
): EmbedTarget | null {
  if (network === 'YouTube') {
    const id = youTubeVideoId(permalink, hosts);
    return id === null ? null : { kind: 'youtube', src: `https://${hosts.youTubeEmbed}/embed/${id}?autoplay=1&rel=0` };
  }
  if (network === 'TikTok') {
    const id = tikTokVideoId(permalink);
    return id === null ? null : { kind: 'tiktok', src: `https://${hosts.tikTokPlayer}/embed/v2/${id}` };
  }
  if (network === 'Instagram') {
    const code = instagramShortcode(permalink, hosts);
    return code === null
      ? null
      : { kind: 'instagram', src: `https://${hosts.instagramEmbed}/p/${code}/embed/captioned/` };
  }
  return null;
}

// Players never get "allow-top-navigation": a frame can never move the app's own
// window. While the feed lock is on they also lose popups, so nothing leaves the app.
export const EMBED_SANDBOX_OPEN =
  'allow-scripts allow-same-origin allow-presentation allow-popups allow-popups-to-escape-sandbox';
export const EMBED_SANDBOX_LOCKED = 'allow-scripts allow-same-origin allow-presentation';

export function embedSandbox(locked: boolean): string {
  return locked ? EMBED_SANDBOX_LOCKED : EMBED_SANDBOX_OPEN;
}

/** What the card shows for a video. */
export type VideoView =
  | { readonly kind: 'none' }
  /** The photo network's player, shown at once in place of a thumbnail. */
  | { readonly kind: 'instagram'; readonly embed: EmbedTarget }
  /**
   * A thumbnail; `start` is the player a click on it starts (null: the click
   * belongs to the card), `badge` the look of its play badge.
   */
  | { readonly kind: 'thumb'; readonly start: EmbedTarget | null; readonly badge: 'youtube' | 'plain' };

export function videoView(
  post: Pick<FeedPost, 'network' | 'permalink' | 'videoThumbUrl'>,
  imageFailed: boolean,
  hosts: EmbedHosts = embedHosts,
): VideoView {
  if (imageFailed || !isUsableImageUrl(post.videoThumbUrl)) return { kind: 'none' };
  const embed = embedTargetFor(post.network, post.permalink, hosts);
  if (embed?.kind === 'instagram') return { kind: 'instagram', embed };
  return { kind: 'thumb', start: embed, badge: embed?.kind === 'youtube' ? 'youtube' : 'plain' };
}
