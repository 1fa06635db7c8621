// The campaign's own live feed (no race filter), shared by everything drawn
// inside one open campaign: the shell's review badge and critical banner, and
// the dashboard whenever it needs no race filter. One stream per campaign.
import { createContext, useContext } from "react";

import type { ShellSnapshot } from "../campaigns";
import type { DashboardFeedResult } from "./useDashboardFeed";

export interface CampaignFeed {
  campaignId: string;
  feed: DashboardFeedResult;
}

export const CampaignFeedContext = createContext<CampaignFeed | null>(null);

/** The shared feed of this campaign, or null outside its provider (or for another campaign). */
export function useCampaignFeed(campaignId: string): DashboardFeedResult | null {
  const shared = useContext(CampaignFeedContext);
  return shared !== null && shared.campaignId === campaignId ? shared.feed : null;
}

/** The shell's reading of the shared feed: the latest snapshot, or null before the first. */
export function useShellSnapshot(campaignId: string): ShellSnapshot | null {
  return useCampaignFeed(campaignId)?.data ?? null;
}
