// What the feed-lock dialog shows and what its buttons do, without React: the view
// follows the lock's state and whether an e-mail code was sent; each action answers
// the message to show (a text key, or the backend's own words) and what changes.

import type { FeedLock } from './feedLock';
import { LOCK_MIN_LENGTH } from './feedLock';

export type LockPanelView = 'setup' | 'unlocked' | 'locked' | 'code';

export function lockPanelView(configured: boolean, locked: boolean, codeSent: boolean): LockPanelView {
  if (!configured) return 'setup';
  if (!locked) return 'unlocked';
  return codeSent ? 'code' : 'locked';
}

/** A message below the controls: a text key, or a text as the backend gave it. */
export type PanelMessage = { readonly key: string } | { readonly text: string };

export interface PanelOutcome {
  readonly message?: PanelMessage;
  /** The dialog closes. */
  readonly close?: boolean;
  /** The password or code field is emptied. */
  readonly clearField?: boolean;
  /** The code was sent: the panel asks for it. */
  readonly codeSent?: boolean;
  /** Back to a fresh panel (no code sent, fields empty). */
  readonly reset?: boolean;
}

export interface LockAuth {
  /** One-time e-mail code for an existing account; the error's message, if any. */
  sendCode(email: string): Promise<{ error: { message?: string } | null }>;
  verifyCode(email: string, code: string): Promise<{ error: unknown }>;
}

export interface LockPanelDeps {
  readonly lock: FeedLock;
  /** The custom feed chosen last, or null for the all-sources feed. */
  activeFeedId(): string | null;
  readonly auth: LockAuth;
  readonly log: Pick<Console, 'warn'>;
}

const msg = (key: string): PanelMessage => ({ key });

export const normalizeEmail = (email: string): string => email.trim().toLowerCase();

export function lockPanelActions(deps: LockPanelDeps) {
  const { lock } = deps;
  return {
    async enable(password: string): Promise<PanelOutcome> {
      if (password.length < LOCK_MIN_LENGTH) return { message: msg('settings.safeTooShort') };
      const feedId = deps.activeFeedId();
      if (feedId === null) return { message: msg('settings.safeNeedFeed') };
      const enabled = await lock.enableFeedLock(password);
      const locked = enabled && lock.lockFeed(feedId);
      return { clearField: true, close: locked };
    },

    lockNow(): PanelOutcome {
      const feedId = deps.activeFeedId();
      if (feedId === null) return { message: msg('settings.safeNeedFeed') };
      return { close: lock.lockFeed(feedId) };
    },

    remove(): PanelOutcome {
      lock.removeFeedLock();
      return { reset: true };
    },

    async unlock(password: string): Promise<PanelOutcome> {
      if (await lock.unlockFeed(password)) return { clearField: true, close: true };
      return { message: msg('settings.safeWrongPassword') };
    },

    async sendCode(email: string): Promise<PanelOutcome> {
      try {
        const { error } = await deps.auth.sendCode(normalizeEmail(email));
        if (error) return { message: error.message ? { text: error.message } : msg('settings.safeCodeFailed') };
        return { codeSent: true };
      } catch (error) {
        deps.log.warn('[RH] feed lock code failed:', error);
        return { message: msg('settings.safeCodeFailed') };
      }
    },

    async confirmCode(email: string, code: string): Promise<PanelOutcome> {
      const typed = code.trim();
      if (typed === '') return {};
      try {
        const { error } = await deps.auth.verifyCode(normalizeEmail(email), typed);
        if (error) return { message: msg('settings.safeCodeWrong') };
      } catch {
        return { message: msg('settings.safeCodeWrong') };
      }
      lock.clearFeedLock();
      return { reset: true };
    },
  };
}

export type LockPanelActions = ReturnType<typeof lockPanelActions>;
