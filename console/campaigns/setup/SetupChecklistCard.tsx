import { useParams } from "react-router";
import { useCampaign, useCapabilities } from "../contexts";
import { SetupChecklistPanel } from "./SetupChecklistPanel";

/**
 * The "Get your campaign ready" card for the campaign of the current route;
 * the campaign and the capabilities are the shell's.
 */
export function SetupChecklistCard() {
  const { campaignId = "" } = useParams();
  const { campaign, loaded: campaignLoaded } = useCampaign();
  const { has, loaded: capabilitiesLoaded } = useCapabilities();
  return (
    <SetupChecklistPanel
      key={campaignId}
      campaignId={campaignId}
      fieldModule={campaign?.field_module}
      campaignLoaded={campaignLoaded}
      has={has}
      capabilitiesLoaded={capabilitiesLoaded}
    />
  );
}
