// Names the user gives to sources, keyed by network and identity (not by id), so an
// alias survives a change of id and the re-adding of the same profile. Every change
// bumps an in-memory version and fires one window event, which is how views that
// show names learn that they must read them again.

import { useSyncExternalStore } from 'react';
import type { Network } from '../engine/networks';
import { firstChars, isPlainObject } from '../engine/text';
import { webGet, webSet } from '../storage/webStorage';

export const SOURCE_ALIAS_KEY = 'rh-source-alias-v1';
export const SOURCE_ALIAS_EVENT = 'rh-source-alias-changed';
export const ALIAS_MAX_CHARS = 40;

let version = 0;

/** "Facebook:" followed by the identity text as stored, case preserved. */
export function aliasKey(network: Network, identity: string): string {
  return `${network}:${identity}`;
}

/** Trimmed and cut to its first 40 characters. */
export function normalizeAlias(text: string): string {
  return firstChars(text.trim(), ALIAS_MAX_CHARS);
}

function readAll(): Record<string, string> {
  const text = webGet(SOURCE_ALIAS_KEY);
  if (text === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (!isPlainObject(parsed)) return {};
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(parsed)) if (typeof v === 'string') out[k] = v;
  return out;
}

function announce(): void {
  version += 1;
  if (typeof window === 'undefined') return;
  try {
    window.dispatchEvent(new Event(SOURCE_ALIAS_EVENT));
  } catch {
    // a listener's failure is not the writer's
  }
}

/** The alias stored for a source, when it is a non-blank text. */
export function getSourceAlias(network: Network, identity: string): string | undefined {
  const alias = readAll()[aliasKey(network, identity)];
  return alias !== undefined && alias.trim() !== '' ? alias : undefined;
}

/** Stores the alias (blank deletes it); views are told even when the write failed. */
export function setSourceAlias(network: Network, identity: string, text: string): void {
  const all = readAll();
  const key = aliasKey(network, identity);
  const alias = normalizeAlias(text);
  if (alias === '') delete all[key];
  else all[key] = alias;
  webSet(SOURCE_ALIAS_KEY, JSON.stringify(all));
  announce();
}

/** Every stored alias by alias key. */
export function allSourceAliases(): Record<string, string> {
  return readAll();
}

/**
 * Takes the given aliases where they are non-blank and differ from the stored ones;
 * nothing is deleted. One write and one event when anything changed, none otherwise.
 */
export function mergeSourceAliases(aliases: Readonly<Record<string, string>>): void {
  const all = readAll();
  let changed = false;
  for (const [key, text] of Object.entries(aliases)) {
    if (typeof text !== 'string') continue;
    const alias = normalizeAlias(text);
    if (alias === '' || all[key] === alias) continue;
    all[key] = alias;
    changed = true;
  }
  if (!changed) return;
  webSet(SOURCE_ALIAS_KEY, JSON.stringify(all));
  announce();
}

/** Calls the listener on every alias change; returns the function that stops listening. */
export function subscribeSourceAliases(listener: () => void): () => void {
  if (typeof window === 'undefined') return () => {};
  window.addEventListener(SOURCE_ALIAS_EVENT, listener);
  return () => window.removeEventListener(SOURCE_ALIAS_EVENT, listener);
}

/** Increases by one on every alias change during the page's lifetime. */
export function aliasVersion(): number {
  return version;
}

/** Re-renders the calling component whenever aliases change; the value is the version. */
export function useSourceAliasVersion(): number {
  return useSyncExternalStore(subscribeSourceAliases, aliasVersion, aliasVersion);
}
