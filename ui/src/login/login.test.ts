import { describe, expect, it } from 'vitest';
import { editDistance, KNOWN_DOMAINS, PREFERRED_DOMAINS, suggestEmail } from './emailSuggest';
import { createGoogleReturn } from './googleReturn';
import {
  cleanCode,
  isCodeValid,
  isEmailValid,
  isPasswordValid,
  isReviewer,
  isServiceUnreachable,
  otpSendError,
  otpVerifyError,
  passwordSignInError,
  signUpError,
  unexpectedError,
} from './rules';

describe('e-mail suggestion', () => {
  it('has five preferred and 23 known provider domains', () => {
    expect(PREFERRED_DOMAINS).toHaveLength(5);
    expect(KNOWN_DOMAINS.size).toBe(23);
    for (const d of PREFERRED_DOMAINS) expect(KNOWN_DOMAINS.has(d)).toBe(true);
  });

  it.each([
    ['kitten', 'sitting', 3],
    ['gmail.com', 'gmail.com', 0],
    ['gmial.com', 'gmail.com', 1], // adjacent swap
    ['gmal.com', 'gmail.com', 1],
    ['gmaill.com', 'gmail.com', 1],
    ['gnail.com', 'gmail.com', 1],
    ['ca', 'abc', 3], // optimal string alignment, not unrestricted Damerau
    ['', 'abc', 3],
  ])('distance %j to %j is %i', (a, b, d) => {
    expect(editDistance(a, b)).toBe(d);
    expect(editDistance(b, a)).toBe(d);
  });

  it.each([
    ['jan@gmial.com', 'jan@gmail.com'],
    ['jan@gmal.com', 'jan@gmail.com'],
    ['jan@gmaill.com', 'jan@gmail.com'],
    ['jan@yahooo.com', 'jan@yahoo.com'],
    ['  Jan@Hotmial.com ', 'jan@hotmail.com'],
    ['jan..novak@gmail.com', 'jan.novak@gmail.com'],
    ['a...b@x.test', 'a.b@x.test'],
    ['jan@gmaiil.cmo', null], // two edits away
    ['jan@me.com', null], // known provider, also one edit from nothing preferred
    ['jan@live.com', null],
    ['jan@gmail.com', null],
    ['jan@firma.sk', null],
    ['@gmial.com', null],
    ['jan@', null],
    ['jan', null],
  ])('%j -> %j', (typed, want) => {
    expect(suggestEmail(typed)).toBe(want);
  });
});

describe('input rules', () => {
  it.each([
    ['a@b.c', true],
    ['  jan@firma.sk ', true],
    ['jan@firma', false], // no dot after "@"
    ['jan..novak@gmail.com', false],
    ['jan novak@gmail.com', false],
    ['jan@@gmail.com', false],
    ['@gmail.com', false],
    ['', false],
  ])('e-mail %j valid: %s', (email, want) => {
    expect(isEmailValid(email)).toBe(want);
  });

  it('passwords: eight characters, four (trimmed) for the reviewer', () => {
    expect(isPasswordValid('1234567', false)).toBe(false);
    expect(isPasswordValid('12345678', false)).toBe(true);
    expect(isPasswordValid('1234', true)).toBe(true);
    expect(isPasswordValid(' 123 ', true)).toBe(false);
  });

  it('codes: exactly eight digits, four characters for the reviewer; typing keeps digits only', () => {
    expect(isCodeValid('12345678', false)).toBe(true);
    expect(isCodeValid(' 12345678 ', false)).toBe(true);
    expect(isCodeValid('1234567', false)).toBe(false);
    expect(isCodeValid('1234567a', false)).toBe(false);
    expect(isCodeValid('abcd', true)).toBe(true);
    expect(cleanCode('1234 5678')).toBe('12345678');
    expect(cleanCode('123-456-789')).toBe('12345678');
  });

  it('the reviewer is the configured address in any case, never an empty setting', () => {
    expect(isReviewer(' Reviewer@RavloHub.app ', 'reviewer@ravlohub.app')).toBe(true);
    expect(isReviewer('other@ravlohub.app', 'reviewer@ravlohub.app')).toBe(false);
    expect(isReviewer('', '')).toBe(false);
  });
});

describe('backend errors as texts', () => {
  it('password sign-in', () => {
    expect(passwordSignInError(null)).toEqual({ key: 'login.errorInvalidCredentials' });
    expect(passwordSignInError({ code: 'invalid_credentials', message: 'x' })).toEqual({
      key: 'login.errorInvalidCredentials',
    });
    expect(passwordSignInError({ message: 'Invalid login credentials' })).toEqual({
      key: 'login.errorInvalidCredentials',
    });
    expect(passwordSignInError({ code: 'over_request_rate_limit', message: 'Slow down' })).toEqual({ text: 'Slow down' });
  });

  it('sign-up', () => {
    expect(signUpError({ code: 'user_already_exists', message: 'x' })).toEqual({ key: 'login.errorAccountExists' });
    expect(signUpError({ message: 'User already registered' })).toEqual({ key: 'login.errorAccountExists' });
    expect(signUpError({ message: 'Password is weak' })).toEqual({ text: 'Password is weak' });
    expect(signUpError({})).toEqual({ key: 'login.errorUnexpected' });
  });

  it('sending a code', () => {
    expect(otpSendError({ code: 'otp_disabled', message: 'Signups not allowed for otp' })).toEqual({
      key: 'login.errorNoAccount',
    });
    expect(otpSendError({ message: 'Signup not allowed' })).toEqual({ key: 'login.errorNoAccount' });
    expect(otpSendError({ message: 'Mailer down' })).toEqual({ text: 'Mailer down' });
    expect(otpSendError({})).toEqual({ key: 'login.errorSendFailed' });
  });

  it('verifying a code', () => {
    expect(otpVerifyError({ message: 'Token has expired or is invalid' })).toEqual({ key: 'login.errorInvalidCode' });
    expect(otpVerifyError({ message: 'Server busy' })).toEqual({ text: 'Server busy' });
    expect(otpVerifyError({})).toEqual({ key: 'login.errorVerifyFailed' });
    expect(unexpectedError(new Error('boom'))).toEqual({ text: 'boom' });
    expect(unexpectedError('boom')).toEqual({ key: 'login.errorUnexpected' });
  });
});

describe('a service that gives no answer', () => {
  const unreachable = { key: 'login.errorServiceUnreachable' };
  // What the backend client reports when fetch got no answer, as each engine words it.
  const noAnswer = [
    { name: 'AuthRetryableFetchError', message: 'Failed to fetch', status: 0 },
    { name: 'AuthRetryableFetchError', message: 'Load failed', status: 0 },
    { name: 'AuthRetryableFetchError', message: '{}', status: 502 },
    { name: 'FunctionsFetchError', message: 'Failed to send a request to the Edge Function' },
    { message: 'NetworkError when attempting to fetch resource.' },
    new TypeError('Failed to fetch'),
    new TypeError('fetch failed'),
  ];
  const mappers = [passwordSignInError, signUpError, otpSendError, otpVerifyError, unexpectedError];

  it('is told as such by every mapping, never as the raw network error', () => {
    for (const err of noAnswer) {
      expect(isServiceUnreachable(err)).toBe(true);
      for (const map of mappers) expect(map(err), `${map.name} ${err.message}`).toEqual(unreachable);
    }
  });

  it('answers that refused the request keep their own texts', () => {
    for (const err of [{ message: 'Invalid login credentials', status: 400 }, { name: 'AuthApiError', message: 'Server busy' }, new Error('boom'), null, 'text']) {
      expect(isServiceUnreachable(err)).toBe(false);
    }
    expect(passwordSignInError({ name: 'AuthApiError', message: 'Server busy', status: 500 })).toEqual({ text: 'Server busy' });
  });
});

describe('awaiting the Google return', () => {
  it('accepts one callback while the wait runs, none before or after', () => {
    let now = 1000;
    const r = createGoogleReturn(() => now, 90_000);
    expect(r.take()).toBe(false);
    r.begin();
    expect(r.isPending()).toBe(true);
    expect(r.take()).toBe(true);
    expect(r.take()).toBe(false);

    r.begin();
    now += 90_000;
    expect(r.take()).toBe(false);

    r.begin();
    r.end();
    expect(r.take()).toBe(false);
  });
});
