import { describe, expect, it, vi } from 'vitest';
import { effectiveLook, parseThemeChoice } from '../theme/themeChoice';
import { handleAuthEvent, SIGNED_OUT_RECHECK_MS, type AuthEventDeps } from './authEvents';
import { initialPage } from './initialPage';
import { userMetaChanges } from './userMeta';

type S = { user: { email: string } };

function authDeps(over: Partial<AuthEventDeps<S>> = {}) {
  const state = { session: 'unset' as S | null | 'unset', userLogout: false, slept: [] as number[] };
  const d: AuthEventDeps<S> = {
    getSession: async () => null,
    sleep: async (ms) => void state.slept.push(ms),
    isUserLogout: () => state.userLogout,
    clearUserLogout: () => void (state.userLogout = false),
    setSession: (s) => void (state.session = s),
    log: { log: vi.fn(), warn: vi.fn() },
    ...over,
  };
  return { d, state };
}

const alice = { user: { email: 'a@x.test' } };

describe('auth events', () => {
  it('an event sets the session it carries', async () => {
    const { d, state } = authDeps();
    await handleAuthEvent('SIGNED_IN', alice, d);
    expect(state.session).toBe(alice);
  });

  it('a SIGNED_OUT the user did not ask for is checked again after 2 s and kept when the session is back', async () => {
    const { d, state } = authDeps({ getSession: async () => alice });
    await handleAuthEvent('SIGNED_OUT', null, d);
    expect(state.slept).toEqual([SIGNED_OUT_RECHECK_MS]);
    expect(state.session).toBe(alice);
  });

  it('a confirmed or unreadable SIGNED_OUT clears the session', async () => {
    const gone = authDeps();
    await handleAuthEvent('SIGNED_OUT', null, gone.d);
    expect(gone.state.session).toBeNull();
    const broken = authDeps({ getSession: async () => Promise.reject(new Error('x')) });
    await handleAuthEvent('SIGNED_OUT', null, broken.d);
    expect(broken.state.session).toBeNull();
  });

  it("a SIGNED_OUT of the user's own logout clears at once and resets the logout flag", async () => {
    const { d, state } = authDeps();
    state.userLogout = true;
    await handleAuthEvent('SIGNED_OUT', null, d);
    expect(state.slept).toEqual([]);
    expect(state.session).toBeNull();
    expect(state.userLogout).toBe(false);
  });
});

describe('user metadata', () => {
  it('records the first version and platform once, and changes only what differs', () => {
    expect(userMetaChanges(undefined, '0.1.41', 'other')).toEqual({
      app_version: '0.1.41',
      platform: 'other',
      first_app_version: '0.1.41',
      first_platform: 'other',
    });
    expect(
      userMetaChanges({ app_version: '0.1.40', platform: 'other', first_app_version: '0.1.0' }, '0.1.41', 'other'),
    ).toEqual({ app_version: '0.1.41' });
    expect(
      userMetaChanges({ app_version: '0.1.41', platform: 'other', first_app_version: '0.1.0' }, '0.1.41', 'other'),
    ).toEqual({});
  });
});

describe('initial page', () => {
  it('is the feed when stored lists hold a source, or when nothing usable is stored', () => {
    expect(initialPage(null)).toBe('feed');
    expect(initialPage('{broken')).toBe('feed');
    expect(initialPage('null')).toBe('feed');
    expect(initialPage('{"facebook":"oops"}')).toBe('feed');
    expect(initialPage('{"facebook":[{"id":"1"}],"youtube":[]}')).toBe('feed');
  });
  it('is the start page when every stored list is empty', () => {
    expect(initialPage('{"facebook":[],"youtube":[]}')).toBe('index');
    expect(initialPage('{}')).toBe('index');
  });
});

describe('theme choice', () => {
  it('an absent or unknown stored value means dark', () => {
    expect(parseThemeChoice(null)).toBe('dark');
    expect(parseThemeChoice('blue')).toBe('dark');
    expect(parseThemeChoice('light')).toBe('light');
  });
  it('system follows the preference', () => {
    expect(effectiveLook('system', true)).toBe('dark');
    expect(effectiveLook('system', false)).toBe('light');
    expect(effectiveLook('light', true)).toBe('light');
  });
});
