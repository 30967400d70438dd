// Likely typing errors in an e-mail address: doubled dots in the local part
// and a provider domain one edit away from a common one.

/** Common providers that a mistyped domain is corrected to, in order of preference. */
export const PREFERRED_DOMAINS: readonly string[] = [
  'gmail.com',
  'yahoo.com',
  'outlook.com',
  'hotmail.com',
  'icloud.com',
];

/** Known provider domains that are never corrected (the preferred ones included). */
export const KNOWN_DOMAINS: ReadonlySet<string> = new Set([
  ...PREFERRED_DOMAINS,
  'azet.sk',
  'centrum.sk',
  'post.sk',
  'zoznam.sk',
  'atlas.sk',
  'seznam.cz',
  'email.cz',
  'centrum.cz',
  'live.com',
  'msn.com',
  'me.com',
  'mac.com',
  'aol.com',
  'proton.me',
  'protonmail.com',
  'gmx.com',
  'gmx.de',
  'web.de',
]);

/**
 * Optimal-string-alignment distance: insertion, deletion, substitution and
 * the transposition of two adjacent characters each cost 1.
 */
export function editDistance(a: string, b: string): number {
  const rows = a.length + 1;
  const cols = b.length + 1;
  const d: number[][] = Array.from({ length: rows }, (_, i) =>
    Array.from({ length: cols }, (_, j) => (i === 0 ? j : j === 0 ? i : 0)),
  );
  for (let i = 1; i < rows; i++) {
    for (let j = 1; j < cols; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      let best = Math.min(d[i - 1]![j]! + 1, d[i]![j - 1]! + 1, d[i - 1]![j - 1]! + cost);
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) {
        best = Math.min(best, d[i - 2]![j - 2]! + 1);
      }
      d[i]![j] = best;
    }
  }
  return d[a.length]![b.length]!;
}

/** The corrected address, or null when there is nothing to correct. */
export function suggestEmail(text: string): string | null {
  const email = text.trim().toLowerCase();
  const at = email.lastIndexOf('@');
  if (at <= 0 || at === email.length - 1) return null;
  const local = email.slice(0, at).replace(/\.{2,}/g, '.');
  let domain = email.slice(at + 1);
  if (!KNOWN_DOMAINS.has(domain)) {
    const near = PREFERRED_DOMAINS.find((p) => editDistance(domain, p) === 1);
    if (near !== undefined) domain = near;
  }
  const suggestion = `${local}@${domain}`;
  return suggestion === email ? null : suggestion;
}
