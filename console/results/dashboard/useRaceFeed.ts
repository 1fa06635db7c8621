import { useCampaignFeed } from "../campaignFeedContext";
import { useDashboardFeed } from "../useDashboardFeed";
import type { DashboardFeedView } from "./DashboardScreen";

/**
 * The dashboard's feed. Without a race filter it is the campaign's shared feed
 * (the shell's); a chosen race, or no shared feed, runs a feed of its own.
 */
export function useRaceFeed(campaignId: string, raceId?: string): DashboardFeedView {
  const shared = useCampaignFeed(campaignId);
  const ownNeeded = shared === null || raceId !== undefined;
  const own = useDashboardFeed(campaignId, { raceId, enabled: ownNeeded });
  return ownNeeded ? own : shared;
}
