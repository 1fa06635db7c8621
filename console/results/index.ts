// Live results: the dashboard snapshot and its live feed.
export {
  BALLOT_COUNT_KEYS,
  candidateVotes,
  dashboardPath,
  demoCountyTallies,
  demoNationalTally,
  demoSnapshot,
  fetchDashboardSnapshot,
  isBallotCountKey,
  normaliseAreaTally,
  normaliseSnapshot,
  type AreaLevel,
  type AreaTally,
  type DashboardSnapshot,
  type SnapshotAlert,
} from "./snapshot";
export {
  DashboardFeed,
  DEFAULT_POLL_INTERVAL_MS,
  FETCH_FAILED_MESSAGE,
  streamUrl,
  type ChangeSubscriber,
  type DashboardFeedDeps,
  type DashboardFeedOptions,
  type DashboardFeedState,
  type FeedEventSource,
} from "./feed";
export { useDashboardFeed, type DashboardFeedResult } from "./useDashboardFeed";
