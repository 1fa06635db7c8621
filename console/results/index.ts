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

// The campaign's first section, drawn from its own chunk.
export const DashboardScreen = lazyScreen(
  async () => (await import("./dashboard/ConnectedDashboard")).ConnectedDashboard,
);

// The Results section (drilldown, heatmap and reporting coverage), its own chunk.
export const ResultsSectionScreen = lazyScreen(
  async () => (await import("./section/ResultsSection")).ResultsSection,
);

// Maps: the coverage map and the location map, each loaded on first show.
export { DrillMap, LocationMap } from "./maps/lazyMaps";
export type { DrillMapArea, DrillMapPalette, DrillMapProps, DrillMapValue } from "./maps/DrillMap";
export type { LocationMapProps, MapPoint } from "./maps/LocationMapPanel";
export { boundariesExist, boundaryPath, type BoundaryLevel } from "./maps/boundaryFiles";
