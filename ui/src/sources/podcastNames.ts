// Show names of podcast sources, cached by the show id or feed address the source was
// added under, so a row can name the show without asking the native side again.

import { isPlainObject } from '../engine/text';
import { webGet, webSet } from '../storage/webStorage';

export const PODCAST_NAMES_KEY = 'rh-spotify-names-v1';

function readAll(): Record<string, unknown> {
  const text = webGet(PODCAST_NAMES_KEY);
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isPlainObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/** The cached show name, when it is a non-blank text. */
export function getPodcastName(key: string): string | undefined {
  const name = readAll()[key];
  return typeof name === 'string' && name.trim() !== '' ? name : undefined;
}

/** Caches the trimmed name; a blank name is ignored and an unchanged one not rewritten. */
export function setPodcastName(key: string, name: string): void {
  const trimmed = name.trim();
  if (trimmed === '') return;
  const all = readAll();
  if (all[key] === trimmed) return;
  all[key] = trimmed;
  webSet(PODCAST_NAMES_KEY, JSON.stringify(all));
}
