import { RaceBadge, SetupChecklistCard, useCapabilities } from "../../campaigns";
import { DashboardScreen } from "./DashboardScreen";
import { useRaceFeed } from "./useRaceFeed";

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
