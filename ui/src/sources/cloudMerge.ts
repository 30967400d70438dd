// The sign-in merge as plain functions of its inputs (the device's lists, the user's
// cloud rows and the device's marks): which mode the sync runs in, what the lists
// become, which hidden keys come with them and which sources must be written back.
// The reads, the writes and the log lines stay in cloud.ts, so all of this can be
// checked without a backend.

import {
  emptySourceLists,
  hiddenKey,
  networkTable,
  rowByKey,
  type NetworkKey,
  type NetworkRow,
  type Source,
  type SourceLists,
} from '../engine/networks';
import { parseTime } from '../engine/text';
import { sourceIdentity } from './storage';

/** One row of user_sources as the interface reads it. */
export interface UserSourceRow {
  readonly id: string;
  /** The network key; compared in lower case. */
  readonly platform: string;
  /** The source's identity; compared case-sensitively. */
  readonly identifier: string;
  readonly visible: boolean;
  readonly position: number;
  readonly alias: string | null;
  readonly updated_at: string;
  readonly deleted_at: string | null;
}

/** The lists a sync ends with and the hidden keys of the rows they came from. */
export interface CloudSourcesResult {
  readonly sources: SourceLists;
  readonly hiddenKeys: string[];
}

type MutableLists = Record<NetworkKey, Source[]>;

function mutableLists(): MutableLists {
  return emptySourceLists() as MutableLists;
}

/** The table row of a row's platform (compared in lower case), or undefined. */
export function networkOfRow(row: UserSourceRow): NetworkRow | undefined {
  return rowByKey(row.platform.toLowerCase());
}

export function sourceFromRow(row: UserSourceRow): Source {
  return {
    id: row.id,
    nazov: row.identifier,
    url: '',
    scrapeQuery: row.identifier,
    updatedAt: row.updated_at,
    deletedAt: row.deleted_at,
  };
}

/** The epoch for a missing or unreadable time, so such a local source never wins. */
const timeOf = (text: string | undefined): number => (text ? (parseTime(text) ?? 0) : 0);

// ---------------------------------------------------------------------------
// The mode

export interface SyncMarks {
  /** This user completed a sync on this device before. */
  readonly syncedOnce: boolean;
  /** The user whose lists the device stores, or null when none is recorded. */
  readonly owner: string | null;
}

export interface SyncMode {
  /** Only the cloud's lists count: nothing of the device is kept or uploaded. */
  readonly pullOnly: boolean;
  /** The stored lists belong to another user. */
  readonly otherOwner: boolean;
}

/**
 * A user's first sync on a device, and any sync while the stored lists are another
 * user's, only pulls: the device's lists are not this user's to upload.
 */
export function syncMode(marks: SyncMarks, userId: string): SyncMode {
  const otherOwner = marks.owner !== null && marks.owner !== userId;
  return { pullOnly: !marks.syncedOnce || otherOwner, otherOwner };
}

// ---------------------------------------------------------------------------
// The pull-only read

export interface PulledSources extends CloudSourcesResult {
  /** Rows whose platform is not a known network, in row order. */
  readonly skipped: readonly UserSourceRow[];
}

/**
 * The cloud's lists as they are (rows in the order given), tombstones left out; a
 * profile with rows under several cases of its platform name is listed once.
 */
export function pulledSources(rows: readonly UserSourceRow[]): PulledSources {
  const lists = mutableLists();
  const hiddenKeys: string[] = [];
  const skipped: UserSourceRow[] = [];
  const listed = new Set<string>();
  for (const row of rows) {
    if (row.deleted_at) continue;
    const net = networkOfRow(row);
    if (!net) {
      skipped.push(row);
      continue;
    }
    if (listed.has(`${net.key}:${row.identifier}`)) continue;
    listed.add(`${net.key}:${row.identifier}`);
    lists[net.key].push(sourceFromRow(row));
    if (!row.visible) hiddenKeys.push(hiddenKey(net.wire, row.id));
  }
  return { sources: lists, hiddenKeys, skipped };
}

// ---------------------------------------------------------------------------
// The merge

/** A merged source that must be written back: its network and its index in that list. */
export interface MergeUpload {
  readonly network: NetworkRow;
  readonly index: number;
}

export interface MergedSources extends CloudSourcesResult {
  /** In network-table order, then list order. */
  readonly uploads: readonly MergeUpload[];
}

/**
 * Merges the device's lists with the cloud's rows: per source the later change wins
 * (the row at equal times), a newer tombstone removes the source, and cloud-only rows
 * follow the device's sources of their network. Local winners are to be uploaded.
 */
export function mergeSources(local: SourceLists, rows: readonly UserSourceRow[]): MergedSources {
  const byId = new Map<string, UserSourceRow>();
  const byIdent = new Map<string, UserSourceRow>();
  for (const row of rows) {
    if (!byId.has(row.id)) byId.set(row.id, row);
    const k = `${row.platform.toLowerCase()}:${row.identifier}`;
    if (!byIdent.has(k)) byIdent.set(k, row);
  }

  const merged = mutableLists();
  const hiddenKeys: string[] = [];
  const matched = new Set<string>();
  const uploads: MergeUpload[] = [];

  for (const net of networkTable) {
    const list = merged[net.key];
    for (const s of local[net.key]) {
      if (s.deletedAt) continue;
      const row = byId.get(s.id) ?? byIdent.get(`${net.key}:${sourceIdentity(s)}`);
      if (!row) {
        list.push(s);
        uploads.push({ network: net, index: list.length - 1 });
        continue;
      }
      matched.add(row.id);
      if (timeOf(s.updatedAt) > timeOf(row.updated_at)) {
        list.push({ ...s, id: row.id });
        uploads.push({ network: net, index: list.length - 1 });
      } else if (!row.deleted_at) {
        list.push(sourceFromRow(row));
        if (!row.visible) hiddenKeys.push(hiddenKey(net.wire, row.id));
      }
    }
  }

  // Rows written under another case of the platform name are the same profile; the
  // write-back keys on the lower-case name, so such a row would otherwise come back
  // beside the one the upload made.
  const listed = new Set(networkTable.flatMap((net) => merged[net.key].map((s) => `${net.key}:${sourceIdentity(s)}`)));
  for (const row of rows) {
    if (matched.has(row.id) || row.deleted_at) continue;
    const net = networkOfRow(row);
    if (!net || listed.has(`${net.key}:${row.identifier}`)) continue;
    listed.add(`${net.key}:${row.identifier}`);
    merged[net.key].push(sourceFromRow(row));
    if (!row.visible) hiddenKeys.push(hiddenKey(net.wire, row.id));
  }

  return { sources: merged, hiddenKeys, uploads };
}

/**
 * The merged lists once the uploads have answered: `answers[i]` is the row id the
 * backend gave `uploads[i]`, or null when that upload failed (its source keeps its id).
 */
export function adoptUploadedIds(
  sources: SourceLists,
  uploads: readonly MergeUpload[],
  answers: readonly (string | null)[],
): { sources: SourceLists; renames: number } {
  const lists = mutableLists();
  for (const net of networkTable) lists[net.key] = [...sources[net.key]];
  let renames = 0;
  uploads.forEach(({ network, index }, i) => {
    const id = answers[i];
    const source = lists[network.key][index];
    if (id == null || source === undefined || id === source.id) return;
    lists[network.key][index] = { ...source, id };
    renames += 1;
  });
  return { sources: lists, renames };
}

// ---------------------------------------------------------------------------
// Sources added while the sync ran

/**
 * Appends to the sync's result the sources added on the device while it ran: in the
 * current lists, not in the lists the sync started from, created since it started, not
 * marked deleted, and not already in the result (by identity, ignoring case). Nothing
 * the device held when the sync started comes back this way: that is what the sync
 * decided about (a tombstone won, or the lists were another user's).
 */
export function salvageLocalExtras(
  result: SourceLists,
  before: SourceLists,
  current: SourceLists,
  since: number,
): { sources: SourceLists; added: Record<NetworkKey, number> } {
  const lists = mutableLists();
  const added = {} as Record<NetworkKey, number>;
  for (const net of networkTable) {
    const list = [...result[net.key]];
    const known = new Set(list.map((s) => sourceIdentity(s).toLowerCase()));
    const earlier = new Set(before[net.key].map((s) => s.id));
    added[net.key] = 0;
    for (const s of current[net.key]) {
      const identity = sourceIdentity(s).toLowerCase();
      if (s.deletedAt || known.has(identity) || earlier.has(s.id) || timeOf(s.updatedAt) < since) continue;
      known.add(identity);
      list.push(s);
      added[net.key] += 1;
    }
    lists[net.key] = list;
  }
  return { sources: lists, added };
}
