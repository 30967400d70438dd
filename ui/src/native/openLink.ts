// Opens a post or link outside the app. Addresses come from scraped pages, so
// only plain web addresses ever leave: a "javascript:", "file:", "data:" or
// app-scheme address would otherwise run in, or reach into, the app itself.

import { openExternalUrl } from './bridge';

/** Whether `url` is an http or https address (letter case of the scheme aside). */
export function isHttpUrl(url: string | null | undefined): boolean {
  if (typeof url !== 'string') return false;
  const text = url.trim();
  if (!/^https?:\/\//i.test(text)) return false;
  try {
    return new URL(text).hostname !== '';
  } catch {
    return false;
  }
}

/**
 * Opens a web address with the system's default handler; when the shell's
 * opener fails, in a new browsing context instead. Anything that is not an
 * http(s) address opens nothing. Never rejects.
 */
export async function openLink(url: string): Promise<void> {
  if (!isHttpUrl(url)) return;
  const target = url.trim();
  try {
    await openExternalUrl(target);
  } catch {
    try {
      // The fallback gets the same http(s)-only address, without a handle back to this page.
      window.open(target, '_blank', 'noopener,noreferrer');
    } catch {
      // Nowhere left to open it; the click simply does nothing.
    }
  }
}
