import { useMemo } from "react";
import type { ReactNode } from "react";
import { useParams } from "react-router";

import { CampaignFeedContext } from "./campaignFeedContext";
import { useDashboardFeed } from "./useDashboardFeed";

/** Runs the open campaign's feed (no race filter) and offers it to everything inside. */
export function CampaignFeedProvider({ children }: { children: ReactNode }) {
  const { campaignId = "" } = useParams();
  const feed = useDashboardFeed(campaignId, { enabled: campaignId !== "" });
  const value = useMemo(() => ({ campaignId, feed }), [campaignId, feed]);
  return <CampaignFeedContext.Provider value={value}>{children}</CampaignFeedContext.Provider>;
}
