import { RaceBadge, SetupChecklistCard, useCapabilities } from "../../campaigns";
import { useDashboardFeed } from "../useDashboardFeed";
import { DashboardScreen } from "./DashboardScreen";
import type { DashboardFeedView } from "./DashboardScreen";

function useRaceFeed(campaignId: string, raceId?: string): DashboardFeedView {
  return useDashboardFeed(campaignId, { raceId });
}

/** The dashboard inside the campaign shell: the live feed and the user's capabilities. */
export function ConnectedDashboard() {
  const { has } = useCapabilities();
  return (
    <DashboardScreen
      useFeed={useRaceFeed}
      can={has}
      raceBadge={(campaign) => <RaceBadge raceType={campaign?.race_type} />}
      checklistCard={<SetupChecklistCard />}
    />
  );
}
