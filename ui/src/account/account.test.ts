import { describe, expect, it } from 'vitest';
import { clearInterfaceStorage, nativeKeysToClear, storedSourceIds, type KeyedStorage } from './clearDeviceData';
import { confirmsAddress } from './confirmAddress';
import { passwordPromptDecision, PW_PROMPT_PAUSE_MS } from './passwordPrompt';

const NOW = 1_800_000_000_000;
const REVIEWER = 'reviewer@ravlohub.app';

describe('set-password prompt decision', () => {
  const user = (providers: unknown, meta: Record<string, unknown> = {}, email = 'a@x.test') => ({
    email,
    user_metadata: meta,
    app_metadata: providers === undefined ? {} : { providers },
  });
  const cases: [string, Parameters<typeof passwordPromptDecision>[0], string | null, boolean | null][] = [
    ['no session', null, null, false],
    ['e-mail code account', user(['email']), null, true],
    ['no provider list', user(undefined), null, true],
    ['password already set', user(['email'], { has_password: true }), null, false],
    ['Google account', user(['google']), null, false],
    ['e-mail and Google', user(['email', 'google']), null, false],
    ['reviewer (any case): left unchanged', user(['email'], {}, 'Reviewer@RavloHub.app'), null, null],
    ['"later" a minute ago', user(['email']), String(NOW - 60_000), false],
    ['"later" just under a week ago', user(['email']), String(NOW - PW_PROMPT_PAUSE_MS + 1), false],
    ['"later" a week ago', user(['email']), String(NOW - PW_PROMPT_PAUSE_MS), true],
    ['unreadable "later" entry', user(['email']), 'soon', true],
  ];
  it.each(cases)('%s', (_name, u, later, want) => {
    expect(passwordPromptDecision(u, REVIEWER, later, NOW)).toBe(want);
  });
});

describe('deletion confirmation', () => {
  it.each([
    ['  A@X.Test ', 'a@x.test', true],
    ['a@x.test', 'a@x.test', true],
    ['b@x.test', 'a@x.test', false],
    ['a@x.tes', 'a@x.test', false],
    ['', '', false],
  ])('%j against %j', (typed, email, want) => {
    expect(confirmsAddress(typed, email)).toBe(want);
  });
});

describe('clearing the device after deletion', () => {
  function memoryStorage(entries: Record<string, string>): KeyedStorage & { data: Map<string, string> } {
    const data = new Map(Object.entries(entries));
    return {
      data,
      get length() {
        return data.size;
      },
      key: (i) => [...data.keys()][i] ?? null,
      removeItem: (k) => void data.delete(k),
    };
  }

  it('removes every web-storage key beginning "rh-" and nothing else', () => {
    const s = memoryStorage({
      'rh-theme-v2': 'light',
      'rh-sources-v2': '{}',
      'rh-has-logged-in-v1': '1',
      ravlohub_lang: 'sk',
      'other-rh-': 'x',
    });
    clearInterfaceStorage(s);
    expect([...s.data.keys()].sort()).toEqual(['other-rh-', 'ravlohub_lang']);
    expect(() => clearInterfaceStorage(null)).not.toThrow();
  });

  it('finds the source ids of the stored lists, tolerating any shape', () => {
    const stored = JSON.stringify({ facebook: [{ id: 'a1' }, { id: 7 }, {}, null], youtube: 'x', bluesky: [{ id: 'a1' }] });
    expect(storedSourceIds(stored)).toEqual(['a1', '7']);
    for (const bad of [null, '{not json', '[]', '"x"', 'null']) expect(storedSourceIds(bad)).toEqual([]);
  });

  it('lists the native keys: the fixed ones and each source posts cache', () => {
    expect(nativeKeysToClear(['a1', '7'], ['rh-platform-cooldown-v1'])).toEqual([
      'rh-platform-cooldown-v1',
      'rh-posts-a1',
      'rh-posts-7',
    ]);
  });
});
