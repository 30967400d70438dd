// All translation tables, by language code.
import bg from './locales/bg.json';
import cs from './locales/cs.json';
import da from './locales/da.json';
import de from './locales/de.json';
import el from './locales/el.json';
import en from './locales/en.json';
import es from './locales/es.json';
import et from './locales/et.json';
import fi from './locales/fi.json';
import fr from './locales/fr.json';
import ga from './locales/ga.json';
import hr from './locales/hr.json';
import hu from './locales/hu.json';
import it from './locales/it.json';
import lt from './locales/lt.json';
import lv from './locales/lv.json';
import mt from './locales/mt.json';
import nl from './locales/nl.json';
import pl from './locales/pl.json';
import pt from './locales/pt.json';
import ro from './locales/ro.json';
import sk from './locales/sk.json';
import sl from './locales/sl.json';
import sv from './locales/sv.json';
import type { LanguageCode } from './languages';

/** A table: namespaces of (possibly nested) keys holding texts. */
export interface TextTree {
  [key: string]: string | TextTree;
}

export const TABLES: Record<LanguageCode, TextTree> = {
  sk, en, cs, de, fr, es, it, pt, nl, pl, hu, ro, bg, el, da, sv, fi, et, lv, lt, sl, hr, mt, ga,
};
