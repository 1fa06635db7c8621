import { useParams } from "react-router";
import { useCampaignAccess } from "../campaignAccess";
import { SetupChecklistPanel } from "./SetupChecklistPanel";

/** The "Get your campaign ready" card for the campaign of the current route. */
export function SetupChecklistCard() {
  const { campaignId = "" } = useParams();
  const { campaign, campaignLoaded, has, capabilitiesLoaded } = useCampaignAccess(campaignId);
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
