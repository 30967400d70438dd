// The refresh engine's constants (milliseconds unless stated). Per-network values
// live in the network table (networks.ts).

// Planning and triggers
export const REFRESH_INTERVAL_MS = 3_600_000;
export const DEBOUNCE_MS = 2_000;
export const BATCH_CAP = 7;
export const SCRAPE_WINDOW_MS = 900_000;
export const WINDOW_BUDGET = 10;
export const WINDOW_MARGIN_MS = 5_000;
export const LONG_PAUSE_MS = 28_800_000;
export const RESUME_THRESHOLD_MS = 60_000;
export const ACTIVITY_TICK_MS = 60_000;
export const SLEEP_GAP_MS = 180_000;
export const SOURCE_SHOWN_DELAY_MS = 50;
export const SILENT_PLAN_INTERVAL_MS = 60_000;
export const PREFETCH_LIST_DELAY_MS = 2_000;

// Runs, lanes and cooldowns
export const SCRAPE_TIMEOUT_MS = 90_000;
export const FB_GAP_BASE_MS = 3_000;
export const FB_GAP_RANDOM_MS = 4_000;
export const IG_GAP_EARLY_BASE_MS = 4_000;
export const IG_GAP_EARLY_RANDOM_MS = 6_000;
export const IG_GAP_LATE_BASE_MS = 10_000;
export const IG_GAP_LATE_RANDOM_MS = 10_000;
export const IG_LATE_THRESHOLD = 4;
export const PARALLEL_WORKERS = 6;
export const RETRY_DELAY_MS = 600_000;
export const BATCH_REUSE_MS = 120_000;
export const COOLDOWN_MS = 3_600_000;
export const WAKE_MARGIN_MS = 5_000;
export const WINDOW_TIMER_FLOOR_MS = 1_000;
/** The add-profile flow stops its spinner after this if no result came. */
export const ADDED_SOURCE_SPINNER_MS = 30_000;

// Result handling and the posts cache
export const RECENT_48H_MS = 172_800_000;
export const RECENT_48H_MIN_POSTS = 3;
export const FIRST_LOAD_MS = 86_400_000;
export const DEDUPE_KEY_CHARS = 80;
export const BODY_HASH_CHARS = 200;
/** Results carrying more posts than this are cut to their first this many. */
export const MAX_RESULT_POSTS = 500;

// Feed composition
export const RECENT_WINDOW_MS = 604_800_000;
export const STALE_DISTANCE_MS = 43_200_000;
export const FIRST_SCREEN_ORDER = ['Instagram', 'GoogleNews', 'Facebook', 'Instagram'] as const;
export const BLOCKS_SUMMARY_BATCHES = 4;

// Storage keys
/** Native key-value store: one posts envelope per source. */
export const POSTS_KEY_PREFIX = 'rh-posts-';
/** Native key-value store: the cooldown envelope. */
export const COOLDOWN_KEY = 'rh-platform-cooldown-v1';
/** Web local storage. */
export const LAST_ACTIVE_KEY = 'rh-last-active-v1';
export const FIRST_LOAD_KEY = 'rh-first-load-v1';
export const BLOCKS_RESET_KEY = 'rh-blocks-reset-v1';
export const RSS_NOTIFY_KEY = 'rh-rss-notify-v1';

// Native commands and events
export const CMD_SCRAPE = 'rh_scrape_profile';
export const CMD_KV_GET = 'rh_kv_get';
export const CMD_KV_SET = 'rh_kv_set';
export const CMD_KV_REMOVE = 'rh_kv_remove';
export const CMD_TAKE_PREFETCH = 'rh_take_prefetch';
export const CMD_PREFETCH_SAVE_SOURCES = 'rh_prefetch_save_sources';
export const CMD_SET_RSS_NOTIFICATIONS = 'rh_set_rss_notifications';
export const EVENT_SCRAPED_POSTS = 'rh-scraped-posts';

export function postsKey(sourceId: string): string {
  return POSTS_KEY_PREFIX + sourceId;
}
