import { useCallback, useEffect, useState } from "react";
import { useParams } from "react-router";
import { apiFetch, apiPath, isDemoCampaign } from "../api";
import { StationsScreen } from "./StationsScreen";

// Capabilities of the demonstration campaign's membership.
const DEMO_CAPABILITIES = [
  "campaign.read",
  "dashboard.view",
  "results.review",
  "field.read",
  "anomalies.triage",
  "conflicts.resolve",
  "export",
];

// Interim: the campaign shell's capability context replaces this read.
function useCapabilities(campaignId: string): (capability: string) => boolean {
  const [capabilities, setCapabilities] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => {
    let open = true;
    if (isDemoCampaign(campaignId)) {
      setCapabilities(new Set(DEMO_CAPABILITIES));
      return;
    }
    apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/me`)
      .then((answer) => (answer.ok ? answer.json() : {}))
      .then(
        (body: { capabilities?: unknown }) => {
          const list = Array.isArray(body.capabilities)
            ? body.capabilities.filter((c) => typeof c === "string")
            : [];
          if (open) setCapabilities(new Set(list as string[]));
        },
        () => undefined,
      );
    return () => {
      open = false;
    };
  }, [campaignId]);
  return useCallback((capability: string) => capabilities.has(capability), [capabilities]);
}

export function StationsRoute() {
  const { campaignId = "" } = useParams();
  const can = useCapabilities(campaignId);
  return <StationsScreen key={campaignId} campaignId={campaignId} can={can} />;
}
