// The custom feeds' three backend tables, read and written through the backend
// client as the signed-in user. Every call names the owning user as well: the
// access rules confine a user to its own rows, and the filters say the same thing
// on the request, so a call never depends on the rules alone to pick its rows.
// Calls fail with the backend's error; logging belongs to the callers.

import type { SupabaseClient } from '@supabase/supabase-js';
import { isPlainObject } from '../engine/text';
import { feedsFromRows, readFeedRow, readRhovexName, type CustomFeed } from './feedModel';

export const USER_FEEDS_TABLE = 'user_feeds';
export const USER_FEED_SOURCES_TABLE = 'user_feed_sources';
export const USER_FEED_SETTINGS_TABLE = 'user_feed_settings';
/** A source has one placement per user: the key of the placement upsert. */
export const PLACEMENT_CONFLICT = 'user_id,source_id';

export interface FetchedFeeds {
  readonly feeds: CustomFeed[];
  readonly rhovexName: string | null;
}

export interface FeedsCloud {
  /** The feeds in tab order with their placements, and the settings row's name. */
  fetchFeeds(userId: string): Promise<FetchedFeeds>;
  /** Inserts a feed and answers it as stored (no sources yet). */
  insertFeed(userId: string, name: string, position: number): Promise<CustomFeed>;
  updateFeedName(userId: string, feedId: string, name: string): Promise<void>;
  updateFeedPosition(userId: string, feedId: string, position: number): Promise<void>;
  deleteFeed(userId: string, feedId: string): Promise<void>;
  /** Places the source into the feed, replacing its earlier placement. */
  placeSource(userId: string, sourceId: string, feedId: string): Promise<void>;
  /** Takes the source out of whatever feed holds it. */
  unplaceSource(userId: string, sourceId: string): Promise<void>;
}

/** An update that reached no row (the feed is gone) fails like any other write. */
function oneRow(data: unknown, what: string): void {
  if (!Array.isArray(data) || data.length === 0) throw new Error(`${what}: no such feed`);
}

export function createFeedsCloud(client: SupabaseClient): FeedsCloud {
  const feeds = () => client.from(USER_FEEDS_TABLE);
  const placements = () => client.from(USER_FEED_SOURCES_TABLE);

  return {
    async fetchFeeds(userId) {
      const [f, p, s] = await Promise.all([
        feeds().select('id, name, position').eq('user_id', userId).order('position', { ascending: true }),
        placements().select('source_id, feed_id').eq('user_id', userId),
        client.from(USER_FEED_SETTINGS_TABLE).select('rhovex_name').eq('user_id', userId).maybeSingle(),
      ]);
      if (f.error) throw f.error;
      if (p.error) throw p.error;
      if (s.error) throw s.error;
      return { feeds: feedsFromRows(f.data, p.data), rhovexName: readRhovexName(s.data) };
    },

    async insertFeed(userId, name, position) {
      const { data, error } = await feeds()
        .insert({ user_id: userId, name, position })
        .select('id, name, position')
        .single();
      if (error) throw error;
      const row = readFeedRow(data);
      if (!row) throw new Error('the insert answered no feed');
      return { ...row, sourceIds: [] };
    },

    async updateFeedName(userId, feedId, name) {
      const { data, error } = await feeds().update({ name }).eq('id', feedId).eq('user_id', userId).select('id');
      if (error) throw error;
      oneRow(data, 'rename');
    },

    async updateFeedPosition(userId, feedId, position) {
      const { data, error } = await feeds().update({ position }).eq('id', feedId).eq('user_id', userId).select('id');
      if (error) throw error;
      oneRow(data, 'reorder');
    },

    async deleteFeed(userId, feedId) {
      const { error } = await feeds().delete().eq('id', feedId).eq('user_id', userId);
      if (error) throw error;
    },

    async placeSource(userId, sourceId, feedId) {
      const { data, error } = await placements()
        .upsert({ source_id: sourceId, feed_id: feedId, user_id: userId }, { onConflict: PLACEMENT_CONFLICT })
        .select('feed_id');
      if (error) throw error;
      const row: unknown = Array.isArray(data) ? data[0] : undefined;
      if (!isPlainObject(row) || row.feed_id !== feedId) throw new Error('the placement was not stored');
    },

    async unplaceSource(userId, sourceId) {
      const { error } = await placements().delete().eq('source_id', sourceId).eq('user_id', userId);
      if (error) throw error;
    },
  };
}
