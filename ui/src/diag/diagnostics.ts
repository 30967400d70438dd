// Scrape diagnostics: every planning decision, scrape outcome, timeout and command
// failure of the refresh engine, sent in batches to the backend, only for users the
// backend lists as opted in. Diagnostics never disturb the engine: every failure is
// logged and the rows are dropped.
//
// A row carries the event and the user's id, the app version and the user agent:
// never a session, a cookie or a key. Texts are cut to what the table takes, so one
// odd row cannot make the backend refuse a whole batch.

import type { DiagEvent } from '../engine/types';

export const DIAG_BATCH = 200;
export const DIAG_FLUSH_MS = 15_000;
export const DETAIL_MAX = 500;

/** Longest text of each column the table accepts. */
const COLUMN_MAX = { app_version: 64, ua: 1000, event: 64, network: 40, source: 2000, status: 40 } as const;

export interface DiagRow {
  readonly user_id: string;
  readonly app_version: string | null;
  readonly ua: string;
  readonly event: string;
  readonly network: string | null;
  readonly source: string | null;
  readonly status: string | null;
  readonly posts: number | null;
  readonly ts_unknown: number | null;
  readonly detail: string | null;
}

const cut = (text: string, max: number): string => (text.length > max ? text.slice(0, max) : text);
const cutOrNull = (text: string | undefined, max: number): string | null => (text === undefined ? null : cut(text, max));
const count = (n: number | undefined): number | null => (typeof n === 'number' && Number.isInteger(n) ? n : null);

const REDACTED = '[redacted]';
const SECRET_PATTERNS: readonly [RegExp, string][] = [
  [/\bBearer\s+[^\s"',;]+/gi, `Bearer ${REDACTED}`],
  // Signed tokens (the backend's sessions among them).
  [/\beyJ[\w-]+\.[\w-]+\.[\w-]+/g, REDACTED],
  [/\bsb_(?:publishable|secret)_[\w-]+/g, REDACTED],
  [/\b(cookie|set-cookie)\s*:[^\n]*/gi, `$1: ${REDACTED}`],
  [
    /\b(apikey|api_key|key|token|access_token|refresh_token|id_token|session|sessionid|sid|auth|password|code|signature|sig)=[^&\s"',;]+/gi,
    `$1=${REDACTED}`,
  ],
];

/** The text with credentials that error texts can quote (headers, tokens, URL parameters) blanked. */
export function scrubSecrets(text: string): string {
  return SECRET_PATTERNS.reduce((t, [pattern, replacement]) => t.replace(pattern, replacement), text);
}

export function diagRow(userId: string, appVersion: string | null, ua: string, e: DiagEvent): DiagRow {
  const detail = e.detail === undefined || e.detail === '' ? null : cut(scrubSecrets(e.detail), DETAIL_MAX);
  return {
    user_id: userId,
    app_version: appVersion === null ? null : cut(appVersion, COLUMN_MAX.app_version),
    ua: cut(ua, COLUMN_MAX.ua),
    event: cut(e.event, COLUMN_MAX.event),
    network: cutOrNull(e.network, COLUMN_MAX.network),
    source: cutOrNull(e.source, COLUMN_MAX.source),
    status: cutOrNull(e.status, COLUMN_MAX.status),
    posts: count(e.posts),
    ts_unknown: count(e.tsUnknown),
    detail,
  };
}

export interface DiagBackend {
  /** Whether the backend lists the user; an error counts as no. */
  isOptedIn(userId: string): Promise<boolean>;
  insert(rows: readonly DiagRow[]): Promise<{ error: { message?: string } | null }>;
}

export interface DiagDeps {
  readonly backend: DiagBackend;
  appVersion(): Promise<string>;
  userAgent(): string;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  readonly log: Pick<Console, 'log' | 'warn'>;
}

export interface Diagnostics {
  initDiag(userId: string | null): Promise<void>;
  recordDiag(event: DiagEvent): void;
  flushDiag(): Promise<void>;
  /** Whether rows are being collected now (for the page and tests). */
  enabled(): boolean;
}

export function createDiagnostics(deps: DiagDeps): Diagnostics {
  let enabled = false;
  let userId: string | null = null;
  let appVersion: string | null = null;
  let queue: DiagRow[] = [];
  let timer: unknown = null;
  // Each initDiag call starts a generation; an older call's answers change nothing.
  let generation = 0;

  const cancelTimer = (): void => {
    if (timer !== null) deps.clearTimer(timer);
    timer = null;
  };

  async function flushDiag(): Promise<void> {
    cancelTimer();
    if (!enabled || userId === null || queue.length === 0) return;
    const rows = queue;
    queue = [];
    try {
      const { error } = await deps.backend.insert(rows);
      if (error) deps.log.warn('[RH DIAG] insert failed:', error.message);
    } catch (error) {
      deps.log.warn('[RH DIAG] insert failed:', error);
    }
  }

  return {
    async initDiag(next) {
      const gen = ++generation;
      enabled = false;
      userId = null;
      // Rows of the user who left are never sent under another account.
      queue = [];
      cancelTimer();
      if (next === null) return;
      try {
        if (!(await deps.backend.isOptedIn(next)) || gen !== generation) return;
        let version: string | null;
        try {
          version = await deps.appVersion();
        } catch {
          version = null;
        }
        if (gen !== generation) return;
        appVersion = version;
        userId = next;
        enabled = true;
        deps.log.log('[RH DIAG] zapnutá pre tohto používateľa');
      } catch (error) {
        deps.log.warn('[RH DIAG] init failed:', error);
      }
    },

    recordDiag(event) {
      if (!enabled || userId === null) return;
      queue.push(diagRow(userId, appVersion, deps.userAgent(), event));
      if (queue.length >= DIAG_BATCH) {
        void flushDiag();
        return;
      }
      if (timer === null) {
        timer = deps.setTimer(() => {
          timer = null;
          void flushDiag();
        }, DIAG_FLUSH_MS);
      }
    },

    flushDiag,
    enabled: () => enabled,
  };
}
