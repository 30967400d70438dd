// Which page the root starts on: "feed" when the stored source lists hold at
// least one source (the built-in default lists count when nothing usable is
// stored), else "index".

export type PageName = 'index' | 'feed';

export const SOURCES_STORAGE_KEY = 'rh-sources-v2';

/** The built-in default lists are not empty, so an absent or unreadable entry gives "feed". */
export function initialPage(storedSources: string | null): PageName {
  if (storedSources === null) return 'feed';
  let parsed: unknown;
  try {
    parsed = JSON.parse(storedSources);
  } catch {
    return 'feed';
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return 'feed';
  const lists = Object.values(parsed);
  // A list of the wrong shape makes the whole entry unreadable: defaults.
  if (lists.some((list) => !Array.isArray(list))) return 'feed';
  return lists.some((list) => (list as unknown[]).length > 0) ? 'feed' : 'index';
}
