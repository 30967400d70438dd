// The page script the backend hands out: signed so that the app can tell it came from here,
// with a key from the settings; a script without a usable key never starts the server.
import assert from 'node:assert/strict';
import { generateKeyPairSync, verify } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { SIGNED_PREFIX } from '../src/functions/zenScript.ts';
import { call, start } from './support.ts';

const dir = mkdtempSync(path.join(tmpdir(), 'rh-zen-'));
after(() => rmSync(dir, { recursive: true, force: true }));

function keyFiles(type: 'ed25519' | 'rsa' = 'ed25519') {
  const pair = type === 'rsa' ? generateKeyPairSync('rsa', { modulusLength: 2048 }) : generateKeyPairSync('ed25519');
  const file = path.join(dir, `${type}-${Math.random().toString(36).slice(2)}.pem`);
  writeFileSync(file, pair.privateKey.export({ type: 'pkcs8', format: 'pem' }));
  return { file, publicKey: pair.publicKey };
}

function scriptFile(text: string): string {
  const file = path.join(dir, `script-${Math.random().toString(36).slice(2)}.js`);
  writeFileSync(file, text);
  return file;
}

async function answer(opts: Parameters<typeof start>[0]) {
  const f = await start(opts);
  try {
    const r = await call(f.backend, '/functions/v1/get-zen-script/all');
    assert.equal(r.status, 200);
    return (await r.json()) as Record<string, unknown>;
  } finally {
    await f.backend.close();
  }
}

const signed = (script: string) => Buffer.concat([Buffer.from(SIGNED_PREFIX), Buffer.from(script, 'utf8')]);

describe('the page script', () => {
  test('a configured script goes out with a signature that verifies over the prefix and the script', async () => {
    const script = '// čistič stránky\nconsole.log("x");\n';
    const key = keyFiles();
    const body = await answer({ zenScriptFile: scriptFile(script), zenSigningKeyFile: key.file });
    assert.equal(body.network, 'all');
    assert.equal(body.script_content, script);
    assert.match(String(body.script_version), /^[0-9a-f]{12}$/);
    const signature = Buffer.from(String(body.script_signature), 'base64');
    assert.equal(signature.length, 64);
    assert.ok(verify(null, signed(script), key.publicKey, signature));
    assert.ok(!verify(null, signed(script + ' '), key.publicKey, signature), 'a changed script does not verify');
    assert.ok(!verify(null, signed(script), keyFiles().publicKey, signature), 'another key does not verify it');
  });

  test('the version is the setting when given', async () => {
    const body = await answer({ zenScriptFile: scriptFile('x'), zenSigningKeyFile: keyFiles().file, zenScriptVersion: 'v7' });
    assert.equal(body.script_version, 'v7');
  });

  test('no script, or an empty one, answers that there is no active script', async () => {
    const cases: Array<[Parameters<typeof start>[0], string]> = [
      [{}, 'no active script on the local backend'],
      [{ zenScriptFile: scriptFile(''), zenSigningKeyFile: keyFiles().file }, 'the page script file is empty'],
    ];
    for (const [opts, message] of cases) {
      const body = await answer(opts);
      assert.equal(body.script_content, null);
      assert.equal(body.message, message);
      assert.equal(body.script_signature, undefined);
    }
  });

  test('a script without a usable signing key keeps the server from starting', async () => {
    const cases: Array<[Parameters<typeof start>[0], RegExp]> = [
      [{ zenScriptFile: scriptFile('x') }, /without RH_BACKEND_ZEN_SIGNING_KEY/],
      [{ zenScriptFile: scriptFile('x'), zenSigningKeyFile: keyFiles('rsa').file }, /must be an Ed25519 private key/],
      [{ zenScriptFile: scriptFile('x'), zenSigningKeyFile: path.join(dir, 'missing.pem') }, /cannot be read/],
      [{ zenScriptFile: path.join(dir, 'missing.js'), zenSigningKeyFile: keyFiles().file }, /ENOENT/],
    ];
    for (const [opts, error] of cases) await assert.rejects(start(opts), error);
  });
});
