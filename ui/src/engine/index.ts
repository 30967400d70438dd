// The refresh engine: planning, runs and lanes, result handling, the posts cache and
// feed composition, as plain modules without view code. The feed page creates one
// engine, feeds it the sources, starts it with the triggers and reads `engine.store`.

export { browserEngineDeps, browserPageSignals } from './browser';
export {
  blocksSummary,
  composeFeed,
  filterRecentWindow,
  interleaveByNetwork,
  mixFirstScreen,
  splitIntoBatches,
  type ComposeInput,
} from './compose';
export {
  decodeCooldowns,
  decodePostsEnvelope,
  encodeCooldowns,
  encodePostsEnvelope,
  KvQueue,
  type PostsEnvelope,
} from './cache';
export * from './constants';
export {
  buildPrefetchSources,
  createRefreshEngine,
  RefreshEngine,
  refreshMark,
  sequentialLane,
  type EngineOptions,
  type PrefetchSource,
  type RefreshMark,
} from './engine';
export { firstLoadLookup, hasRecentFirstLoad, markActive, markFirstLoad, timeSinceActive } from './marks';
export {
  emptySourceLists,
  findSource,
  hiddenKey,
  isIgLike,
  isNetwork,
  isPacedNetwork,
  isPodcastKey,
  isPodcastShowId,
  isRssNetwork,
  keepCount,
  networkKey,
  networkRow,
  NETWORKS,
  networkTable,
  permalinkHosts,
  rowByKey,
  type Network,
  type NetworkKey,
  type NetworkRow,
  type PermalinkHosts,
  type Source,
  type SourceLists,
  type WatchSyncSource,
} from './networks';
export { planScrapes, type PlanInput, type PlanResult } from './plan';
export {
  bodyHash,
  dedupeByBody,
  feedName,
  isValidPermalink,
  processResult,
  readScrapedPayload,
  sortPostsNewestFirst,
  type ResultOutcome,
} from './results';
export { engineSettings, type EngineSettings } from './settings';
export { createEngineStore, initialEngineState, type EngineState, type EngineStore, type NetworkStatus, type SourceStatus } from './store';
export { startTriggers, type PageSignals, type Triggers } from './triggers';
export type {
  DiagEvent,
  EngineDeps,
  FeedFilter,
  FeedPost,
  LogEntry,
  LogLevel,
  PlanItem,
  RefreshOptions,
  ScrapedPost,
  ScrapedPostsPayload,
  ScrapeStatus,
  WebStorage,
} from './types';
