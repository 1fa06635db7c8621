// Live results: the dashboard snapshot and its live feed.
import { lazyScreen } from "../shared";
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
export { useCampaignFeed, useShellSnapshot } from "./campaignFeedContext";

/** Runs the open campaign's shared live feed for the shell and its screens (its own chunk). */
export const CampaignFeedProvider = lazyScreen(
  async () => (await import("./CampaignFeedProvider")).CampaignFeedProvider,
);

// The campaign's first section, drawn from its own chunk.
export const DashboardScreen = lazyScreen(
  async () => (await import("./dashboard/ConnectedDashboard")).ConnectedDashboard,
);

// The Results section (drilldown, heatmap and reporting coverage), its own chunk.
export const ResultsSectionScreen = lazyScreen(
  async () => (await import("./section/ResultsSection")).ResultsSection,
);
