// The server's edges: only requests naming the server itself in their Host header are
// answered (a rebound page name is refused), the e-mail-code endpoint exists only when the
// test setting turns it on, and JSON bodies nested past the limit are refused with 400.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { isAllowedHost, splitHost } from '../src/hostCheck.ts';
import { jsonDepth, MAX_JSON_DEPTH } from '../src/http.ts';
import { start, type Fixture } from './support.ts';

let f: Fixture;
let port: number;

before(async () => {
  f = await start({ allowedHosts: ['App.Test'] });
  port = Number(new URL(f.backend.url).port);
});

after(async () => {
  await f.backend.close();
});

/** A raw request to the server with a Host header of our choosing (fetch would set its own). */
function raw(path: string, host: string | null, init: { method?: string; body?: string; headers?: Record<string, string> } = {}): Promise<{ status: number; body: string; headers: http.IncomingHttpHeaders }> {
  return new Promise((resolve, reject) => {
    const headers: Record<string, string> = { apikey: f.backend.publishableKey, ...init.headers };
    const req = http.request({ host: '127.0.0.1', port, path, method: init.method ?? 'GET', headers, setHost: host !== null }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body, headers: res.headers }));
    });
    req.on('error', reject);
    if (host !== null) req.setHeader('Host', host);
    req.end(init.body);
  });
}

describe('the Host header', () => {
  test('only the server itself or a configured name is answered', async () => {
    const cases: [string | null, boolean][] = [
      [`127.0.0.1:${port}`, true],
      ['127.0.0.1', true],
      [`app.test:${port}`, true],
      [`APP.TEST:${port}`, true],
      [`evil.example:${port}`, false], // a rebound name
      [`localhost:${port}`, false],
      [`127.0.0.1:${port + 1}`, false],
      [`127.0.0.2:${port}`, false],
      [`[::1]:${port}`, false],
      [`127.0.0.1.evil.example:${port}`, false],
      [`app.test.evil.example:${port}`, false],
      [`user@127.0.0.1:${port}`, false],
      ['', false],
      [null, false],
    ];
    for (const [host, allowed] of cases) {
      for (const path of ['/rest/v1/user_feeds?select=name', '/__test/codes?email=a@example.com', '/nowhere']) {
        const r = await raw(path, host);
        if (allowed) assert.notEqual(r.status, 403, `${host} ${path}`);
        else if (host === null) assert.equal(r.status, 400, 'no Host at all: refused by Node itself');
        else assert.deepEqual([r.status, JSON.parse(r.body)], [403, { message: 'Host not allowed' }], `${host} ${path}`);
      }
      const preflight = await raw('/rest/v1/user_feeds', host, { method: 'OPTIONS', headers: { Origin: 'http://127.0.0.1:5173', 'Access-Control-Request-Method': 'GET' } });
      assert.equal(preflight.status, allowed ? 204 : host === null ? 400 : 403, `${host} preflight`);
      if (!allowed) assert.equal(preflight.headers['access-control-allow-origin'], undefined);
    }
  });

  test('splitting and matching', () => {
    assert.deepEqual(splitHost('127.0.0.1:54321'), { host: '127.0.0.1', port: 54321 });
    assert.deepEqual(splitHost('[::1]:80'), { host: '[::1]', port: 80 });
    assert.deepEqual(splitHost('Name.Example'), { host: 'name.example', port: null });
    for (const bad of ['', ' ', 'a b', 'a:b', 'a:', 'a:123456', 'a/b', 'u@h', '[::1', 'h:1:2']) assert.equal(splitHost(bad), null, bad);
    assert.equal(isAllowedHost('127.0.0.1:54321', 54321, []), true);
    assert.equal(isAllowedHost('127.0.0.1:54322', 54321, []), false);
    assert.equal(isAllowedHost(undefined, 54321, ['x']), false);
    assert.equal(isAllowedHost('x:54321', 54321, ['X']), true);
  });
});

describe('the e-mail-code endpoint', () => {
  test('exists only when the test setting turns it on', async () => {
    const on = await raw('/__test/codes?email=a@example.com', `127.0.0.1:${port}`);
    assert.deepEqual([on.status, JSON.parse(on.body)], [200, { email: 'a@example.com', code: null }]);

    const off = await start({ testCodes: false });
    try {
      const r = await fetch(`${off.backend.url}/__test/codes?email=a@example.com`);
      assert.equal(r.status, 404);
      assert.doesNotMatch(await r.text(), /code/);
    } finally {
      await off.backend.close();
    }
  });
});

describe('nested JSON bodies', () => {
  test('past the limit answer 400 on every route that reads JSON', async () => {
    const deep = '['.repeat(5000) + ']'.repeat(5000);
    const objects = '{"a":'.repeat(5000) + '1' + '}'.repeat(5000);
    for (const path of ['/rest/v1/user_feeds', '/auth/v1/token?grant_type=password', '/auth/v1/otp', '/functions/v1/reviewer-login']) {
      for (const body of [deep, objects, `{"email": "a@example.com", "data": ${deep}}`]) {
        const r = await raw(path, `127.0.0.1:${port}`, { method: 'POST', body, headers: { 'Content-Type': 'application/json' } });
        assert.equal(r.status, 400, `${path} ${body.slice(0, 20)}`);
        // The auth routes answer in their own words.
        assert.match(r.body, path.startsWith('/auth/') ? /Could not read the JSON body/ : /nested deeper than 64 levels/);
      }
    }
  });

  test('depth is counted outside strings', () => {
    const cases: [string, number][] = [
      ['1', 0],
      ['[]', 1],
      ['{"a":[{"b":[]}]}', 4],
      ['"[[[[["', 0],
      ['["\\"[[[", {}]', 2],
      ['["\\\\", [[]]]', 3],
      ['['.repeat(MAX_JSON_DEPTH + 1), MAX_JSON_DEPTH + 1],
    ];
    for (const [text, depth] of cases) assert.equal(jsonDepth(text), depth, text);
  });
});
