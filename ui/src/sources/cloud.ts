// The user's sources in the backend table user_sources: the reads and writes, the
// merge of the device's lists with the cloud's at sign-in, and the sync of aliases.
// A profile has one row per user and network whatever its history: removal leaves a
// tombstone (deleted_at) and adding the same profile again revives the row, id and all.

import type { SupabaseClient } from '@supabase/supabase-js';
import { networkKey, networkTable, type Network, type NetworkKey, type Source, type SourceLists } from '../engine/networks';
import { isPlainObject } from '../engine/text';
import { webGet, webSet } from '../storage/webStorage';
import { aliasKey, getSourceAlias, mergeSourceAliases } from './aliases';
import {
  adoptUploadedIds,
  mergeSources,
  networkOfRow,
  pulledSources,
  salvageLocalExtras,
  syncMode,
  type CloudSourcesResult,
  type SyncMarks,
  type UserSourceRow,
} from './cloudMerge';
import type { SourcesStore } from './listsStore';
import { sourceIdentity } from './storage';

export { createSyncGenerations, type SyncGenerations } from './syncGenerations';

export const USER_SOURCES_TABLE = 'user_sources';
export const USER_SOURCES_SELECT = 'id, platform, identifier, visible, position, alias, updated_at, deleted_at';
export const USER_SOURCES_CONFLICT = 'user_id,platform,identifier';
export const SOURCES_OWNER_KEY = 'rh-sources-owner-user-id';
export const SYNCED_ONCE_PREFIX = 'rh-cloud-synced-once-';

export type CloudLog = Pick<Console, 'log' | 'warn'>;

export type { CloudSourcesResult, UserSourceRow };

export interface CloudSources {
  /** Writes the source's row (reviving a tombstone) and answers the row's id. */
  upsertUserSourceByIdent(userId: string, source: Source, network: Network, position: number): Promise<{ id: string }>;
  /** Leaves a tombstone on the row. */
  deleteUserSource(id: string): Promise<void>;
  setUserSourceVisible(id: string, visible: boolean): Promise<void>;
  /** Sets or clears the row's alias for the signed-in user; never rejects. */
  pushSourceAlias(network: Network, identity: string, alias: string): Promise<void>;
}

export interface CloudSourcesReader {
  /** Every row of the user (tombstones too) ordered by position; rejects with the backend's error. */
  readUserSourceRows(userId: string): Promise<UserSourceRow[]>;
}

/** A row as answered, or null when its fields cannot be used. */
export function readUserSourceRow(raw: unknown): UserSourceRow | null {
  if (!isPlainObject(raw)) return null;
  const { id, platform, identifier, visible, position, alias, updated_at, deleted_at } = raw;
  if (typeof id !== 'string' || id === '' || typeof platform !== 'string' || typeof identifier !== 'string') {
    return null;
  }
  return {
    id,
    platform,
    identifier,
    visible: visible !== false,
    position: typeof position === 'number' && Number.isFinite(position) ? position : 0,
    alias: typeof alias === 'string' ? alias : null,
    updated_at: typeof updated_at === 'string' ? updated_at : '',
    deleted_at: typeof deleted_at === 'string' ? deleted_at : null,
  };
}

function notSignedIn(): Error {
  return new Error('not signed in');
}

export function createCloudSources(
  client: SupabaseClient,
  currentUserId: () => string | null,
  log: CloudLog,
): CloudSources & CloudSourcesReader {
  const table = () => client.from(USER_SOURCES_TABLE);

  return {
    async readUserSourceRows(userId) {
      const { data, error } = await table()
        .select(USER_SOURCES_SELECT)
        .eq('user_id', userId)
        .order('position', { ascending: true });
      if (error) throw error;
      const rows: unknown[] = Array.isArray(data) ? data : [];
      return rows.map(readUserSourceRow).filter((r): r is UserSourceRow => r !== null);
    },

    async upsertUserSourceByIdent(userId, source, network, position) {
      try {
        const { data, error } = await table()
          .upsert(
            {
              user_id: userId,
              platform: networkKey(network),
              identifier: sourceIdentity(source),
              visible: true,
              position,
              deleted_at: null,
            },
            { onConflict: USER_SOURCES_CONFLICT },
          )
          .select('id')
          .single();
        if (error) throw error;
        const id: unknown = isPlainObject(data) ? data.id : undefined;
        if (typeof id !== 'string' || id === '') throw new Error('the upsert answered no row id');
        const adopted = id !== source.id ? `, canonical id adopted ${source.id} → ${id}` : '';
        log.log(`[RH] source upsert ok (${network}/${source.nazov}, pos=${position}${adopted})`);
        return { id };
      } catch (error) {
        log.warn(`[RH] source upsert FAILED (${network}/${source.nazov}):`, error);
        throw error;
      }
    },

    async deleteUserSource(id) {
      try {
        const userId = currentUserId();
        if (!userId) throw notSignedIn();
        const { error } = await table()
          .update({ deleted_at: new Date().toISOString() })
          .eq('id', id)
          .eq('user_id', userId);
        if (error) throw error;
        log.log(`[RH] source soft-delete ok (${id})`);
      } catch (error) {
        log.warn(`[RH] source soft-delete FAILED (${id}):`, error);
        throw error;
      }
    },

    async setUserSourceVisible(id, visible) {
      try {
        const userId = currentUserId();
        if (!userId) throw notSignedIn();
        const { error } = await table().update({ visible }).eq('id', id).eq('user_id', userId);
        if (error) throw error;
        log.log(`[RH] source visible=${visible} ok (${id})`);
      } catch (error) {
        log.warn(`[RH] source visible=${visible} FAILED (${id}):`, error);
        throw error;
      }
    },

    async pushSourceAlias(network, identity, alias) {
      const userId = currentUserId();
      if (!userId) return;
      try {
        const trimmed = alias.trim();
        const { error } = await table()
          .update({ alias: trimmed === '' ? null : trimmed })
          .eq('user_id', userId)
          .eq('platform', networkKey(network))
          .eq('identifier', identity);
        if (error) log.warn('[RH] alias push failed:', error.message);
      } catch (error) {
        log.warn('[RH] alias push failed:', error);
      }
    },
  };
}

// ---------------------------------------------------------------------------
// Reads and the merge

export interface SyncContext {
  readonly cloud: CloudSources & CloudSourcesReader;
  readonly log: CloudLog;
}

/** The cloud's aliases win where it has one; a local alias the cloud lacks is written back. */
export function pullSourceAliases(ctx: SyncContext, rows: readonly UserSourceRow[]): void {
  const taken: Record<string, string> = {};
  for (const row of rows) {
    if (row.deleted_at) continue;
    const net = networkOfRow(row);
    if (!net) continue;
    if (row.alias !== null && row.alias.trim() !== '') {
      taken[aliasKey(net.wire, row.identifier)] = row.alias;
      continue;
    }
    const local = getSourceAlias(net.wire, row.identifier);
    if (local !== undefined) void ctx.cloud.pushSourceAlias(net.wire, row.identifier, local).catch(() => {});
  }
  mergeSourceAliases(taken);
}

/** The pull-only read: the cloud's lists as they are, tombstones left out. */
export async function fetchUserSources(ctx: SyncContext, userId: string): Promise<CloudSourcesResult> {
  const rows = await ctx.cloud.readUserSourceRows(userId);
  pullSourceAliases(ctx, rows);
  const { sources, hiddenKeys, skipped } = pulledSources(rows);
  for (const row of skipped) ctx.log.warn('[RH] user_sources: unknown platform, skipping row', row);
  return { sources, hiddenKeys };
}

const counts = (l: SourceLists, keys: readonly [string, NetworkKey][]): string =>
  keys.map(([label, key]) => `${label}=${l[key].length}`).join(' ');

const MERGE_COUNTS: readonly [string, NetworkKey][] = [
  ['fb', 'facebook'],
  ['ig', 'instagram'],
  ['yt', 'youtube'],
  ['bsky', 'bluesky'],
  ['tt', 'tiktok'],
  ['pin', 'pinterest'],
  ['th', 'threads'],
];
const SYNC_COUNTS: readonly [string, NetworkKey][] = [
  ['fb', 'facebook'],
  ['ig', 'instagram'],
  ['yt', 'youtube'],
];

/**
 * Merges the device's lists with the cloud's (see `mergeSources`) and writes the local
 * winners back, all at once; a source takes the id the backend answers for it.
 */
export async function mergeAndSync(ctx: SyncContext, userId: string, local: SourceLists): Promise<CloudSourcesResult> {
  const { log } = ctx;
  const rows = await ctx.cloud.readUserSourceRows(userId);
  pullSourceAliases(ctx, rows);
  const merged = mergeSources(local, rows);

  let answers: (string | null)[] = [];
  if (merged.uploads.length > 0) {
    log.log(`[RH] mergeAndSync pushing ${merged.uploads.length} local-favored rows to cloud`);
    answers = await Promise.all(
      merged.uploads.map(async ({ network, index }) => {
        const source = merged.sources[network.key][index] as Source;
        try {
          return (await ctx.cloud.upsertUserSourceByIdent(userId, source, network.wire, index)).id;
        } catch (error) {
          log.warn(`[RH] mergeAndSync push failed for ${source.nazov}:`, error);
          return null;
        }
      }),
    );
  }
  const { sources, renames } = adoptUploadedIds(merged.sources, merged.uploads, answers);
  const pushed = answers.filter((id) => id !== null).length;

  const total = networkTable.reduce((n, net) => n + sources[net.key].length, 0);
  log.log(
    `[RH] mergeAndSync done: merged=${total} (${counts(sources, MERGE_COUNTS)}), hidden=${merged.hiddenKeys.length}, ` +
      `pushed=${pushed}, renames=${renames}`,
  );
  return { sources, hiddenKeys: merged.hiddenKeys };
}

// ---------------------------------------------------------------------------
// The sign-in sync

export interface SyncUser {
  readonly id: string;
  readonly email: string | undefined;
}

export interface SignInSyncDeps extends SyncContext {
  readonly store: SourcesStore;
  now(): number;
}

export type SignInSyncOutcome = 'synced' | 'dropped' | 'failed';

/**
 * Brings the device's lists in line with the cloud's for the signed-in user. The first
 * sync of a user on this device, and the first after another user's lists were stored,
 * only pulls; later ones merge. `isCurrent` tells whether this run is still the latest;
 * an overtaken run changes nothing.
 */
export async function syncSourcesOnSignIn(
  deps: SignInSyncDeps,
  user: SyncUser,
  isCurrent: () => boolean,
): Promise<SignInSyncOutcome> {
  const { store, log } = deps;
  store.setSynced(false);
  const syncedOnceKey = SYNCED_ONCE_PREFIX + user.id;
  const marks: SyncMarks = { syncedOnce: webGet(syncedOnceKey) !== null, owner: webGet(SOURCES_OWNER_KEY) || null };
  const { pullOnly, otherOwner } = syncMode(marks, user.id);
  const startedAt = deps.now();
  const before = store.get().lists;
  try {
    const result = pullOnly ? await fetchUserSources(deps, user.id) : await mergeAndSync(deps, user.id, before);
    if (!isCurrent()) return 'dropped';
    const hidden = result.hiddenKeys;
    log.log(
      `[RH] user_sources ${pullOnly ? 'pull-only' : 'merged'} for ${user.email ?? ''} ` +
        `(hasFlag=${marks.syncedOnce}, owner=${marks.owner ?? 'none'}${otherOwner ? ' MISMATCH' : ''}): ` +
        `${counts(result.sources, SYNC_COUNTS)} hidden=${hidden.length}`,
    );
    let lists = result.sources;
    const current = store.get().lists;
    if (current !== before) {
      const { sources, added } = salvageLocalExtras(lists, before, current, startedAt);
      lists = sources;
      if (networkTable.some((net) => added[net.key] > 0)) {
        log.log(
          `[RH] cloud-sync salvage: appended local extras (fb=${added.facebook} ig=${added.instagram} yt=${added.youtube})`,
        );
      }
    }
    store.setLists(lists);
    store.setHidden(new Set(hidden));
    store.setSynced(true);
    webSet(syncedOnceKey, new Date(deps.now()).toISOString());
    webSet(SOURCES_OWNER_KEY, user.id);
    return 'synced';
  } catch (error) {
    log.warn('[RH] user_sources sync failed (keeping local cache):', error);
    return 'failed';
  }
}
