// The digest of the newest posts for a watch paired with a phone: at most 20 items,
// short texts, small thumbnails and a bounded amount of inline picture data. The
// desktop shell accepts the command and does nothing with it; the interface sends it
// everywhere all the same.

import { networkRow } from '../engine/networks';
import type { FeedPost } from '../engine/types';

export const WATCH_MAX_ITEMS = 20;
export const WATCH_TITLE_MAX = 140;
export const WATCH_SNIPPET_MAX = 280;
export const WATCH_THUMB_WIDTH = 200;
export const WATCH_THUMB_QUALITY = 0.55;
export const WATCH_DATA_URL_BUDGET = 70_000;

export interface WatchSyncItem {
  readonly id: string;
  readonly source: string;
  readonly sourceName: string;
  readonly title: string;
  readonly snippet: string;
  readonly publishedAt: number;
  readonly permalink: string;
  readonly imageUrl: string;
  readonly audioUrl: string;
}

/** White space folded to single blanks; longer than `n` ends in "…" within `n` characters. */
export function truncateText(text: string, n: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  if (flat.length <= n) return flat;
  return `${flat.slice(0, n - 1).trimEnd()}…`;
}

const isHttp = (url: string): boolean => url.startsWith('http://') || url.startsWith('https://');

/** The thumbnail's size for a picture of w × h: at most 200 wide, at least 1 high. */
export function thumbnailSize(width: number, height: number): { w: number; h: number } {
  const w = Math.min(WATCH_THUMB_WIDTH, width);
  return { w, h: Math.max(1, Math.round((height * w) / width)) };
}

/** Makes a JPEG thumbnail of an inline picture; the empty text when it cannot. */
export type MakeThumbnail = (dataUrl: string) => Promise<string>;

export interface WatchDigestDeps {
  readonly makeThumbnail: MakeThumbnail;
  /** Thumbnails by post id, made once each (a failed one is kept as ""). */
  readonly thumbs: Map<string, string>;
}

async function thumbnailOf(id: string, dataUrl: string, deps: WatchDigestDeps): Promise<string> {
  const known = deps.thumbs.get(id);
  if (known !== undefined) return known;
  let thumb: string;
  try {
    thumb = await deps.makeThumbnail(dataUrl);
  } catch {
    thumb = '';
  }
  deps.thumbs.set(id, thumb);
  return thumb;
}

export async function buildWatchItems(posts: readonly FeedPost[], deps: WatchDigestDeps): Promise<WatchSyncItem[]> {
  const items: WatchSyncItem[] = [];
  let used = 0;
  for (const post of posts) {
    if (items.length >= WATCH_MAX_ITEMS) break;
    const body = post.body ?? '';
    if (body.trim() === '') continue;

    const picture = post.imageUrl || post.videoThumbUrl || '';
    let imageUrl = '';
    if (isHttp(picture)) imageUrl = picture;
    else if (picture.startsWith('data:image')) imageUrl = await thumbnailOf(post.id, picture, deps);
    if (imageUrl.startsWith('data:')) {
      if (used + imageUrl.length > WATCH_DATA_URL_BUDGET) imageUrl = '';
      else used += imageUrl.length;
    }

    items.push({
      id: post.id,
      source: networkRow(post.network).watchSource,
      sourceName: post.sourceName,
      title: truncateText(body, WATCH_TITLE_MAX),
      snippet: truncateText(body, WATCH_SNIPPET_MAX),
      publishedAt: post.publishedAt,
      permalink: post.permalink,
      imageUrl,
      audioUrl: post.audioUrl && isHttp(post.audioUrl) ? post.audioUrl : '',
    });
  }
  return items;
}

export interface WatchSyncDeps extends WatchDigestDeps {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  readonly log: Pick<Console, 'log'>;
}

/** `syncWatch`: sends the digest unless it is the one sent last (failures send again next time). */
export function createWatchSync(deps: WatchSyncDeps): (posts: readonly FeedPost[]) => Promise<void> {
  let lastSent: string | null = null;
  return async (posts) => {
    const text = JSON.stringify(await buildWatchItems(posts, deps));
    if (text === lastSent) return;
    try {
      await deps.invoke('rh_watch_sync', { itemsJson: text });
      lastSent = text;
    } catch (error) {
      deps.log.log('[RH] watch sync skipped:', error);
    }
  };
}

/** Draws an inline picture at most 200 pixels wide as a JPEG of quality 0.55. */
export const makeThumbnail: MakeThumbnail = async (dataUrl) => {
  try {
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    if (img.naturalWidth === 0 || img.naturalHeight === 0) return '';
    const { w, h } = thumbnailSize(img.naturalWidth, img.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    if (!ctx) return '';
    ctx.drawImage(img, 0, 0, w, h);
    return canvas.toDataURL('image/jpeg', WATCH_THUMB_QUALITY);
  } catch {
    return '';
  }
};
