import { useParams } from "react-router";
import { useCapabilities } from "../../campaigns";
import { IncidentsScreen } from "./IncidentsScreen";

/** The incidents screen inside the campaign shell, with the capabilities the shell loaded. */
export function IncidentsRoute() {
  const { campaignId = "" } = useParams();
  const { has } = useCapabilities();
  return (
    <IncidentsScreen key={campaignId} campaignId={campaignId} canTriage={has("anomalies.triage")} />
  );
}
