import { useParams } from "react-router";
import { SubmissionsScreen } from "./SubmissionsScreen";

/** The submissions register inside the campaign shell. */
export function SubmissionsRoute() {
  const { campaignId = "" } = useParams();
  return <SubmissionsScreen key={campaignId} campaignId={campaignId} />;
}
