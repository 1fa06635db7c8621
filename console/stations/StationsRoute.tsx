import { useParams } from "react-router";
import { useCapabilities } from "../campaigns";
import { StationsScreen } from "./StationsScreen";

/** The stations screen inside the campaign shell, with the capabilities the shell loaded. */
export function StationsRoute() {
  const { campaignId = "" } = useParams();
  const { has } = useCapabilities();
  return <StationsScreen key={campaignId} campaignId={campaignId} can={has} />;
}
