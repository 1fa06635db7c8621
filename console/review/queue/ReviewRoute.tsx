import { useParams } from "react-router";
import { useCampaign, useCapabilities } from "../../campaigns";
import { ReviewScreen } from "./ReviewScreen";

/** The review queue and form reviewer inside the campaign shell. */
export function ReviewRoute() {
  const { campaignId = "" } = useParams();
  const { campaign } = useCampaign();
  const { has, loaded } = useCapabilities();
  return (
    <ReviewScreen
      key={campaignId}
      campaignId={campaignId}
      campaignName={campaign?.name}
      // Until the membership is known the list shows; the service refuses what is not allowed.
      canReview={!loaded || has("results.review")}
    />
  );
}
