// Structural check of the 24 translation tables against the text rules:
// English and Slovak hold every key; the others lack exactly the English-only
// texts; placeholders match English; plural forms match the language's rules.
import { describe, expect, it } from 'vitest';
import { COMPLETE_LANGUAGES, ENGLISH_ONLY_TEXTS, LANGUAGES } from './languages';
import { TABLES, type TextTree } from './tables';

const PLURAL_SUFFIX = /_(zero|one|two|few|many|other)$/;

function flatten(tree: TextTree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [k, v] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${k}` : k;
    if (typeof v === 'string') out.set(path, v);
    else for (const [pk, pv] of flatten(v, path)) out.set(pk, pv);
  }
  return out;
}

/** Base key (plural suffix removed) → the plural categories present ([] for a plain key). */
function baseKeys(flat: Map<string, string>): Map<string, string[]> {
  const out = new Map<string, string[]>();
  for (const key of flat.keys()) {
    const m = PLURAL_SUFFIX.exec(key);
    const base = m ? key.slice(0, -m[0].length) : key;
    const cats = out.get(base) ?? [];
    if (m) cats.push(m[1]!);
    out.set(base, cats);
  }
  return out;
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([\w.]+)\s*\}\}/g)].map((m) => m[1]!).sort();
}

function isEnglishOnly(base: string): boolean {
  return ENGLISH_ONLY_TEXTS.some((e) => base === e || base.startsWith(`${e}.`));
}

const english = flatten(TABLES.en);
const englishBases = baseKeys(english);
const englishPlurals = [...englishBases].filter(([, c]) => c.length > 0).map(([b]) => b);

describe('translation tables', () => {
  it('has a table for each of the 24 languages, and every English-only name exists in English', () => {
    expect(LANGUAGES).toHaveLength(24);
    expect(Object.keys(TABLES).sort()).toEqual(LANGUAGES.map((l) => l.code).sort());
    for (const e of ENGLISH_ONLY_TEXTS) {
      expect([...englishBases.keys()].some((b) => b === e || b.startsWith(`${e}.`)), e).toBe(true);
    }
    expect(englishPlurals.sort()).toEqual(
      [
        'common.time.daysAgo',
        'common.time.hoursAgo',
        'common.time.minutesAgo',
        'feed.newPosts',
        'statusBar.sourcesWithCount',
      ].sort(),
    );
  });

  for (const { code } of LANGUAGES) {
    describe(code, () => {
      const flat = flatten(TABLES[code]);
      const bases = baseKeys(flat);
      const categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories;

      it('holds exactly the keys the completeness rule gives', () => {
        const expected = [...englishBases.keys()].filter(
          (b) => (COMPLETE_LANGUAGES as readonly string[]).includes(code) || !isEnglishOnly(b),
        );
        expect([...bases.keys()].sort()).toEqual(expected.sort());
      });

      it('has no empty text', () => {
        for (const [k, v] of flat) expect(v.trim(), `${code}:${k}`).not.toBe('');
      });

      it("uses English's placeholders in every text", () => {
        for (const [key, text] of flat) {
          const m = PLURAL_SUFFIX.exec(key);
          const base = m ? key.slice(0, -m[0].length) : key;
          const en = english.get(englishBases.get(base)!.length > 0 ? `${base}_other` : base);
          expect(en, `${code}:${key} has no English counterpart`).toBeDefined();
          expect(placeholders(text), `${code}:${key}`).toEqual(placeholders(en!));
        }
      });

      it("carries exactly the language's plural forms on counted texts", () => {
        for (const [base, cats] of bases) {
          const plural = englishPlurals.includes(base);
          if (!plural) {
            expect(cats, `${code}:${base} must not be split by count`).toEqual([]);
            continue;
          }
          expect([...cats].sort(), `${code}:${base}`).toEqual([...categories].sort());
        }
      });
    });
  }
});
