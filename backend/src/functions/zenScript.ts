// "get-zen-script/all": the page cleaner the app may run instead of its built-in copy. The
// app runs a downloaded script only when its signature verifies against the public key built
// into it, so the script goes out with an Ed25519 signature of SIGNED_PREFIX followed by the
// script's UTF-8 bytes, made with the private key from the settings.
import { createHash, createPrivateKey, sign, type KeyObject } from 'node:crypto';
import { readFileSync } from 'node:fs';
import type { Settings } from '../settings.ts';

/** Keeps a signature made for anything else from passing for a page script. */
export const SIGNED_PREFIX = 'ravlohub-page-script-v1\n';

export interface ZenScriptSource {
  scriptFile: string;
  key: KeyObject;
  version: string | null;
}

/** The configured script and key, checked once at start; null when no script is set. */
export function loadZenScriptSource(settings: Settings): ZenScriptSource | null {
  if (settings.zenScriptFile === null) return null;
  if (settings.zenSigningKeyFile === null) {
    throw new Error('RH_BACKEND_ZEN_SCRIPT is set without RH_BACKEND_ZEN_SIGNING_KEY: the app refuses an unsigned script');
  }
  let key: KeyObject;
  try {
    key = createPrivateKey(readFileSync(settings.zenSigningKeyFile));
  } catch (e) {
    throw new Error(`the page-script signing key cannot be read: ${e instanceof Error ? e.message : String(e)}`);
  }
  if (key.asymmetricKeyType !== 'ed25519') {
    throw new Error(`the page-script signing key must be an Ed25519 private key, not ${key.asymmetricKeyType}`);
  }
  readFileSync(settings.zenScriptFile); // a missing file is a setting error now, not a 500 later
  return { scriptFile: settings.zenScriptFile, key, version: settings.zenScriptVersion };
}

function noScript(message: string) {
  return {
    network: 'all',
    script_version: null,
    script_content: null,
    min_app_version: null,
    activated_at: null,
    message,
  };
}

/** The function's answer. The file is read each time, so an edited script goes out at once. */
export function zenScriptAnswer(source: ZenScriptSource | null) {
  if (source === null) return noScript('no active script on the local backend');
  let script: string;
  try {
    script = readFileSync(source.scriptFile, 'utf8');
  } catch {
    return noScript('the page script file cannot be read');
  }
  if (script === '') return noScript('the page script file is empty');
  const signed = Buffer.concat([Buffer.from(SIGNED_PREFIX, 'utf8'), Buffer.from(script, 'utf8')]);
  return {
    network: 'all',
    script_version: source.version ?? createHash('sha256').update(script, 'utf8').digest('hex').slice(0, 12),
    script_content: script,
    min_app_version: null,
    activated_at: null,
    message: null,
    script_signature: sign(null, signed, source.key).toString('base64'),
  };
}
