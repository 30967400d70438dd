// The translation tables as the running interface reads them: each language's
// table is a file of its own, read when that language is first shown, so only
// the tables in use are parsed and kept in memory. (tables.ts holds them all at
// once, for the checks of their contents.)
import type { TextTree } from './tables';

const FILES = import.meta.glob<TextTree>('./locales/*.json', { import: 'default' });

/** The table of a language code ("de"), or null when there is none ("de-AT", "xx"). */
export async function readTable(code: string): Promise<TextTree | null> {
  const read = FILES[`./locales/${code}.json`];
  return read ? read() : null;
}

/**
 * An i18next backend that reads the tables above: a language the user switches
 * to is read before it shows. A code without a table of its own gets an empty
 * one, so the texts come from the next language in line (the base language,
 * then English).
 */
export const tableFilesBackend = {
  type: 'backend' as const,
  init(): void {},
  read(language: string, _namespace: string, done: (error: unknown, table: TextTree | null) => void): void {
    readTable(language).then(
      (table) => done(null, table ?? {}),
      (error: unknown) => done(error, null),
    );
  },
};
