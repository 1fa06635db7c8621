import { useParams } from "react-router";
import { useCampaign, useCapabilities } from "../../campaigns";
import { ReviewScreen } from "./ReviewScreen";

/** The review inbox inside the campaign shell. */
export function ReviewRoute() {
  const { campaignId = "" } = useParams();
  const { campaign } = useCampaign();
  const { has, loaded } = useCapabilities();
  return (
    <ReviewScreen
      key={campaignId}
      campaignId={campaignId}
      campaignName={campaign?.name}
      has={has}
      capabilitiesLoaded={loaded}
    />
  );
}
