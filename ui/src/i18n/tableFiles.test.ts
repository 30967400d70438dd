import { describe, expect, it } from 'vitest';
import { LANGUAGES } from './languages';
import { readTable, tableFilesBackend } from './tableFiles';
import { TABLES } from './tables';

describe('table files', () => {
  it('hold the same table as the checked one for every language', async () => {
    for (const { code } of LANGUAGES) expect(await readTable(code)).toEqual(TABLES[code]);
  });

  it('have no table for a regional or unknown code', async () => {
    expect(await readTable('de-AT')).toBeNull();
    expect(await readTable('xx')).toBeNull();
    expect(await readTable('../locales/en')).toBeNull();
  });

  it('answer i18next with the table, or an empty one when there is none', async () => {
    const read = (code: string) =>
      new Promise<unknown>((resolve, reject) =>
        tableFilesBackend.read(code, 'translation', (error, table) => (error ? reject(error) : resolve(table))),
      );
    expect(await read('fr')).toEqual(TABLES.fr);
    expect(await read('fr-CA')).toEqual({});
  });
});
